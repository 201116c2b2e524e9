import { kilnInternals } from "./kilnInternals";

/** An event as the host delivers it to a listener. */
export interface NativeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

/** A callback the host can call many times, e.g. with download progress. */
export interface NativeChannel {
  /** The id to pass to the host; null outside the host, where nothing will ever call it. */
  id: number | null;
  close(): void;
}

const TAG = "[native]:";

// Arguments are JSON by contract; written as text they stay readable in the host's log.
function describe(args: object | undefined): string {
  if (args === undefined) return "";
  try {
    return JSON.stringify(args);
  } catch {
    return String(args);
  }
}

/**
 * The interface's one way to the host. Answers and refusals are handed back
 * unchanged, so every caller decides for itself whether a failure matters.
 */
export const NativeProxy = {
  invoke<T = unknown>(cmd: string, args?: object): Promise<T | undefined> {
    console.info(TAG, "invoke", cmd, describe(args));
    const internals = kilnInternals();
    if (!internals) return Promise.resolve(undefined);
    try {
      return internals.invoke(cmd, args) as Promise<T>;
    } catch (error) {
      console.error(TAG, "invoke", cmd, "threw", error);
      return Promise.resolve(undefined);
    }
  },

  async listen<T = unknown>(event: string, handler: (event: NativeEvent<T>) => void): Promise<UnlistenFn> {
    console.info(TAG, "listen", event);
    const internals = kilnInternals();
    if (!internals) return () => undefined;
    const handlerId = internals.transformCallback((message) => handler(message as NativeEvent<T>));
    let eventId: number;
    try {
      eventId = (await internals.invoke("plugin:event|listen", { event, handler: handlerId })) as number;
    } catch (error) {
      internals.unregisterCallback(handlerId);
      throw error;
    }
    return () => {
      internals.unregisterCallback(handlerId);
      internals.invoke("plugin:event|unlisten", { event, eventId }).catch((error: unknown) => {
        console.warn(TAG, "unlisten", event, "failed:", error);
      });
    };
  },

  channel<T = unknown>(onMessage: (message: T) => void): NativeChannel {
    const internals = kilnInternals();
    if (!internals) return { id: null, close: () => undefined };
    // The host wraps each message as the payload of an envelope, as it does events.
    const id = internals.transformCallback((envelope) => onMessage((envelope as { payload: T }).payload));
    return { id, close: () => internals.unregisterCallback(id) };
  },
};
