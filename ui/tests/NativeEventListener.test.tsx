import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AccountContext, type AccountService } from "../src/account/AccountProvider";
import { ANONYMOUS_USER } from "../src/account/User";
import { captureUnhandledRejections, installFakeHost, settle, type FakeHost } from "./fakeHost";

const router = vi.hoisted(() => ({ asPath: "/login", pathname: "/login", push: vi.fn(), replace: vi.fn() }));
vi.mock("next/router", () => ({ useRouter: () => router }));

const { NativeEventListener } = await import("../src/bridge/NativeEventListener");
const { useDeepLinkRouting } = await import("../src/bridge/useDeepLinkRouting");

function renderListener(account: AccountService) {
  return render(
    <AccountContext.Provider value={account}>
      <NativeEventListener>
        <p>page</p>
      </NativeEventListener>
    </AccountContext.Provider>,
  );
}

describe("NativeEventListener", () => {
  let host: FakeHost;
  let account: AccountService;

  beforeEach(async () => {
    vi.useFakeTimers();
    router.replace.mockReset();
    router.push.mockReset();
    host = installFakeHost();
    account = { currentUser: ANONYMOUS_USER, reloadCurrentUser: vi.fn(async () => ANONYMOUS_USER) };
  });

  it("subscribes to both window-flow events while mounted, and unsubscribes after", async () => {
    const view = renderListener(account);
    await act(settle);
    expect(host.listenerCount("zumra://authorized")).toBe(1);
    expect(host.listenerCount("zumra://replace")).toBe(1);
    view.unmount();
    await settle();
    expect(host.listenerCount("zumra://authorized")).toBe(0);
    expect(host.listenerCount("zumra://replace")).toBe(0);
  });

  it("reloads the user on authorization and replaces the route with / a moment later", async () => {
    renderListener(account);
    await act(settle);

    host.emit("zumra://authorized", null);
    expect(account.reloadCurrentUser).toHaveBeenCalledTimes(1);
    expect(router.replace).not.toHaveBeenCalled();
    await vi.runOnlyPendingTimersAsync();
    expect(router.replace.mock.calls).toEqual([["/"]]);
    expect(router.push).not.toHaveBeenCalled();
  });

  it.each(["/login", "/logout"])("replaces the route with the payload's route %s", async (route) => {
    renderListener(account);
    await act(settle);
    host.emit("zumra://replace", { route });
    expect(router.replace.mock.calls).toEqual([[route]]);
    expect(account.reloadCurrentUser).not.toHaveBeenCalled();
  });

  it("does not redirect after it is gone", async () => {
    const view = renderListener(account);
    await act(settle);
    host.emit("zumra://authorized", null);
    view.unmount();
    await vi.advanceTimersByTimeAsync(1000);
    expect(router.replace).not.toHaveBeenCalled();
  });

  it("leaves a refused subscription unhandled and keeps showing the page", async () => {
    host.internals.invoke.mockImplementation(() => Promise.reject("Command plugin:event|listen not allowed by ACL"));
    const rejections = captureUnhandledRejections();
    const view = renderListener(account);
    vi.useRealTimers();
    await rejections.stop();
    expect(rejections.reasons).toEqual([
      "Command plugin:event|listen not allowed by ACL",
      "Command plugin:event|listen not allowed by ACL",
    ]);
    expect(view.getByText("page")).toBeTruthy();
  });
});

describe("useDeepLinkRouting", () => {
  function Probe() {
    useDeepLinkRouting();
    return null;
  }

  beforeEach(() => {
    router.push.mockReset();
  });

  it("pushes the sign-in callback route from a deep-link event on a sign-in page", async () => {
    const host = installFakeHost({ "plugin:window|is_visible": () => true });
    router.asPath = "/auth/oidc/login-await";
    render(<Probe />);
    await act(settle);
    host.emit("deep-link://new-url", ["zelk-zumra://auth/oidc/login-callback?code=1&state=2"]);
    await act(settle);
    expect(host.callsOf("plugin:window|is_visible")).toHaveLength(1);
    expect(router.push.mock.calls).toEqual([["/auth/oidc/login-callback?code=1&state=2"]]);
  });

  it("reads the current page when the answer arrives, not when the link did", async () => {
    const host = installFakeHost({ "plugin:window|is_visible": () => true });
    router.asPath = "/auth/oidc/login-await";
    render(<Probe />);
    await act(settle);
    host.emit("deep-link://new-url", ["zelk-zumra://auth/oidc/login-callback?code=1"]);
    router.asPath = "/";
    await act(settle);
    expect(router.push).not.toHaveBeenCalled();
  });
});
