/** What the desktop host injects into every page at document start. */
export interface KilnInternals {
  invoke(cmd: string, args?: object): Promise<unknown>;
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    __KILN_INTERNALS__?: KilnInternals;
  }
}

/** The host's bridge, or nothing in a plain browser (next dev) and during the static export. */
export function kilnInternals(): KilnInternals | undefined {
  return typeof window === "undefined" ? undefined : window.__KILN_INTERNALS__;
}
