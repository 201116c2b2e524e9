import { cleanup } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";

beforeEach(() => {
  // The bridge logs every call; tests that care spy on it themselves.
  vi.spyOn(console, "info").mockImplementation(() => undefined);
});

afterEach(() => {
  cleanup();
  delete window.__KILN_INTERNALS__;
  window.localStorage.clear();
  window.sessionStorage.clear();
  vi.useRealTimers();
});
