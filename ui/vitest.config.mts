import { defineConfig } from "vitest/config";
import { readDeployment } from "./deployment.mjs";

export default defineConfig({
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    // On a loaded machine a first render in jsdom can take several seconds; the
    // limit is only there to end a test that hangs.
    testTimeout: 60_000,
    // Each worker starts a jsdom of its own; a few at a time start in time on a busy machine.
    maxWorkers: 2,
    setupFiles: ["tests/setup.ts"],
    env: {
      ZT_DEPLOYMENT: JSON.stringify(readDeployment({})),
      ZT_APP_VERSION: "0.0.0-test",
    },
  },
});
