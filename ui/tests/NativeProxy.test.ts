import { describe, expect, it, vi } from "vitest";
import { NativeProxy } from "../src/bridge/NativeProxy";
import { installFakeHost, refuse, settle } from "./fakeHost";

describe("NativeProxy outside the host", () => {
  it("sends nothing and resolves with no value", async () => {
    await expect(NativeProxy.invoke("login")).resolves.toBeUndefined();
    await expect(NativeProxy.invoke("plugin:process|exit", { code: 0 })).resolves.toBeUndefined();
  });

  it("subscribes nothing, and its unsubscribe is harmless", async () => {
    const handler = vi.fn();
    const unlisten = await NativeProxy.listen("zumra://replace", handler);
    expect(() => unlisten()).not.toThrow();
    expect(handler).not.toHaveBeenCalled();
  });
});

describe("NativeProxy inside the host", () => {
  it("sends the command with its arguments and hands back the host's answer", async () => {
    const host = installFakeHost({ "plugin:window|is_visible": () => true });
    await expect(NativeProxy.invoke("plugin:window|is_visible")).resolves.toBe(true);
    await expect(NativeProxy.invoke("plugin:shell|open", { path: "https://x.example" })).resolves.toBeNull();
    expect(host.calls).toEqual([
      { cmd: "plugin:window|is_visible", args: undefined },
      { cmd: "plugin:shell|open", args: { path: "https://x.example" } },
    ]);
  });

  it("logs each call, cutting long arguments while sending them whole", async () => {
    const host = installFakeHost();
    const info = vi.spyOn(console, "info").mockImplementation(() => undefined);
    const values = Array.from({ length: 1000 }, (_, i) => `value-${i}`);
    await NativeProxy.invoke("plugin:sql|execute", { db: "sqlite:zumra_v1.db", query: "INSERT", values });
    expect(host.calls[0].args).toEqual({ db: "sqlite:zumra_v1.db", query: "INSERT", values });
    const logged = String(info.mock.calls[0][3]);
    expect(logged.startsWith('{"db":"sqlite:zumra_v1.db","query":"INSERT","values":["value-0",')).toBe(true);
    expect(logged).toMatch(/\.\.\. \(\d+ more characters\)$/);
    expect(logged.length).toBeLessThan(2100);
  });

  it("rejects with the host's error text unchanged", async () => {
    installFakeHost({ "plugin:nosleep|unblock": refuse("Command plugin:nosleep|unblock not allowed by ACL") });
    await expect(NativeProxy.invoke("plugin:nosleep|unblock")).rejects.toBe(
      "Command plugin:nosleep|unblock not allowed by ACL",
    );
  });

  it("swallows a synchronous throw of the bridge and resolves with no value", async () => {
    const host = installFakeHost();
    host.internals.invoke.mockImplementationOnce(() => {
      throw new TypeError("cyclic object value");
    });
    const error = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await expect(NativeProxy.invoke("login")).resolves.toBeUndefined();
    expect(error).toHaveBeenCalled();
  });
});

describe("NativeProxy.listen inside the host", () => {
  it("subscribes a registered callback and delivers the event object with its payload", async () => {
    const host = installFakeHost();
    const handler = vi.fn();
    await NativeProxy.listen("zumra://replace", handler);

    const [listen] = host.callsOf("plugin:event|listen");
    expect(listen.args).toEqual({ event: "zumra://replace", handler: expect.any(Number) });
    expect(host.callbacks.has(listen.args?.handler as number)).toBe(true);

    host.emit("zumra://replace", { route: "/login" });
    expect(handler).toHaveBeenCalledWith(expect.objectContaining({ event: "zumra://replace", payload: { route: "/login" } }));
  });

  it("unsubscribes with the listener id and drops the callback", async () => {
    const host = installFakeHost();
    const handler = vi.fn();
    const unlisten = await NativeProxy.listen("zumra://authorized", handler);
    const handlerId = host.callsOf("plugin:event|listen")[0].args?.handler as number;

    unlisten();
    await settle();

    const [unlistenCall] = host.callsOf("plugin:event|unlisten");
    expect(unlistenCall.args).toEqual({ event: "zumra://authorized", eventId: expect.any(Number) });
    expect(host.internals.unregisterCallback).toHaveBeenCalledWith(handlerId);
    expect(host.listenerCount("zumra://authorized")).toBe(0);
    host.emit("zumra://authorized", null);
    expect(handler).not.toHaveBeenCalled();
  });

  it("rejects a refused subscription and leaves no callback behind", async () => {
    const host = installFakeHost();
    host.internals.invoke.mockImplementationOnce(() => Promise.reject("Command plugin:event|listen not allowed by ACL"));
    await expect(NativeProxy.listen("zumra://replace", vi.fn())).rejects.toBe(
      "Command plugin:event|listen not allowed by ACL",
    );
    expect(host.callbacks.size).toBe(0);
  });

  it("hands a channel's callback the message inside each envelope, until it is closed", () => {
    const host = installFakeHost();
    const received = vi.fn();
    const channel = NativeProxy.channel(received);
    host.send(channel.id as number, { event: "Progress", data: { chunkLength: 5 } });
    channel.close();
    host.send(channel.id as number, { event: "Finished" });
    expect(received.mock.calls).toEqual([[{ event: "Progress", data: { chunkLength: 5 } }]]);
  });
});
