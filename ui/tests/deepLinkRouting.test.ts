import { describe, expect, it, vi } from "vitest";
import { createDeepLinkHandler, deepLinkRoute } from "../src/bridge/useDeepLinkRouting";
import { settle } from "./fakeHost";

const CALLBACK = "zelk-zumra://auth/oidc/login-callback?code=abc&state=xyz";

function handlerWith(visible: boolean | undefined | Error, path = "/auth/oidc/login-await") {
  const push = vi.fn();
  const isWindowVisible = vi.fn(() => (visible instanceof Error ? Promise.reject(visible) : Promise.resolve(visible)));
  const handle = createDeepLinkHandler({ isWindowVisible, currentPath: () => path, push });
  return { handle, push, isWindowVisible };
}

describe("deepLinkRoute", () => {
  it.each([
    [CALLBACK, "/auth/oidc/login-callback?code=abc&state=xyz"],
    ["zelk-zumra://auth/oidc/logout-callback", "/auth/oidc/logout-callback"],
    ["zelk-zumra://auth/oidcx", "/auth/oidcx"],
    ["zelk-zumra://projects/1", null],
    ["zelk-zumra://auth/legacy/logout", null],
    ["ZELK-ZUMRA://auth/oidc/login-callback", null],
    ["https://auth/oidc/login-callback", null],
    [" zelk-zumra://auth/oidc/login-callback", null],
  ])("%s -> %s", (url, route) => {
    expect(deepLinkRoute(url)).toBe(route);
  });
});

describe("deep-link handling", () => {
  it.each([
    ["visible window on a sign-in page", true, "/auth/oidc/login-await", true],
    ["visible window on the sign-in start page", true, "/auth/oidc/login?email=a%40b.example", true],
    ["hidden window", false, "/auth/oidc/login-await", false],
    ["no visibility answer (outside the host)", undefined, "/auth/oidc/login-await", false],
    ["another page shown", true, "/login", false],
    ["a signed-in page shown", true, "/", false],
  ])("%s", async (_case, visible, path, pushed) => {
    const { handle, push } = handlerWith(visible, path);
    handle([CALLBACK]);
    await settle();
    expect(push.mock.calls).toEqual(pushed ? [["/auth/oidc/login-callback?code=abc&state=xyz"]] : []);
  });

  it("asks for visibility only for sign-in links, once per link", async () => {
    const { handle, push, isWindowVisible } = handlerWith(true);
    handle(["zelk-zumra://projects/1", CALLBACK, "https://example.com", 42, "zelk-zumra://auth/oidc/logout-callback"]);
    await settle();
    expect(isWindowVisible).toHaveBeenCalledTimes(2);
    expect(push.mock.calls).toEqual([["/auth/oidc/login-callback?code=abc&state=xyz"], ["/auth/oidc/logout-callback"]]);
  });

  it("drops the link when the visibility check fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    const { handle, push } = handlerWith(new Error("refused"));
    handle([CALLBACK]);
    await settle();
    expect(push).not.toHaveBeenCalled();
  });

  it("ignores a payload that is not a list of links", async () => {
    const { handle, isWindowVisible } = handlerWith(true);
    handle(CALLBACK);
    handle(null);
    await settle();
    expect(isWindowVisible).not.toHaveBeenCalled();
  });
});
