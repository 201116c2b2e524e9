import { vi } from "vitest";
import type { KilnInternals } from "../src/bridge/kilnInternals";

type Answer = (args: Record<string, unknown> | undefined) => unknown;

/** Makes a command fail the way the host refuses it: the promise rejects with the error text. */
export function refuse(text: string): Answer {
  return () => {
    throw text;
  };
}

/**
 * A stand-in for the host's page bridge, installed as window.__KILN_INTERNALS__.
 * It keeps the event subscriptions like the host does, so tests can emit events.
 */
export function installFakeHost(answers: Record<string, Answer> = {}) {
  const callbacks = new Map<number, (message: unknown) => void>();
  const listeners: Array<{ event: string; handler: number; eventId: number }> = [];
  const calls: Array<{ cmd: string; args: Record<string, unknown> | undefined }> = [];
  let next = 1;

  const answer = (cmd: string, args: Record<string, unknown> | undefined): unknown => {
    if (cmd === "plugin:event|listen") {
      const eventId = next++;
      listeners.push({ event: String(args?.event), handler: Number(args?.handler), eventId });
      return eventId;
    }
    if (cmd === "plugin:event|unlisten") {
      const at = listeners.findIndex((l) => l.event === args?.event && l.eventId === args?.eventId);
      if (at >= 0) listeners.splice(at, 1);
      return null;
    }
    return answers[cmd] ? answers[cmd](args) : null;
  };

  const internals = {
    invoke: vi.fn((cmd: string, args?: object) => {
      calls.push({ cmd, args: args as Record<string, unknown> | undefined });
      try {
        return Promise.resolve(answer(cmd, args as Record<string, unknown> | undefined));
      } catch (error) {
        return Promise.reject(error);
      }
    }),
    transformCallback: vi.fn((callback: (message: unknown) => void) => {
      const id = next++;
      callbacks.set(id, callback);
      return id;
    }),
    unregisterCallback: vi.fn((id: number) => {
      callbacks.delete(id);
    }),
  } satisfies KilnInternals;
  window.__KILN_INTERNALS__ = internals;

  return {
    internals,
    calls,
    callbacks,
    commands: () => calls.map((call) => call.cmd),
    callsOf: (cmd: string) => calls.filter((call) => call.cmd === cmd),
    listenerCount: (event: string) => listeners.filter((l) => l.event === event).length,
    /** Sends one message to a page channel, wrapped as the host wraps it. */
    send(handler: number, message: unknown) {
      callbacks.get(handler)?.({ payload: message });
    },
    /** Delivers an event to every page callback subscribed to it, as the host does. */
    emit(event: string, payload: unknown) {
      for (const listener of listeners.filter((l) => l.event === event))
        callbacks.get(listener.handler)?.({ event, id: listener.eventId, payload });
    },
  };
}

export type FakeHost = ReturnType<typeof installFakeHost>;

/** Lets pending promise callbacks run. */
export async function settle(): Promise<void> {
  for (let i = 0; i < 5; i++) await Promise.resolve();
}

/**
 * Collects promise rejections that the interface leaves unhandled on purpose,
 * so they are checked instead of failing the run.
 */
export function captureUnhandledRejections() {
  const reasons: unknown[] = [];
  const record = (reason: unknown) => reasons.push(reason);
  process.on("unhandledRejection", record);
  return {
    reasons,
    async stop() {
      await new Promise((resolve) => setTimeout(resolve, 0));
      process.off("unhandledRejection", record);
    },
  };
}
