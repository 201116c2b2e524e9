import { defineConfig } from "vitest/config";
import { readDeployment } from "./deployment.mjs";

export default defineConfig({
  test: {
    environment: "jsdom",
    include: ["tests/**/*.test.{ts,tsx}"],
    restoreMocks: true,
    setupFiles: ["tests/setup.ts"],
    env: {
      ZT_DEPLOYMENT: JSON.stringify(readDeployment({})),
      ZT_APP_VERSION: "0.0.0-test",
    },
  },
});
