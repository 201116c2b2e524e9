import { act, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AccountProvider } from "../src/account/AccountProvider";
import { writeSession } from "../src/account/sessionStore";
import { SplashAccessGuard } from "../src/splash/SplashAccessGuard";
import { closeSplashScreen } from "../src/splash/closeSplashScreen";
import { SplashProgressProvider, useSplashProgress } from "../src/splash/SplashProgress";
import { UpdateGate, UPDATE_CHECK_FAILED_STAGE } from "../src/splash/UpdateGate";
import { installFakeHost, refuse, type FakeHost } from "./fakeHost";

function SplashProbe() {
  const { state } = useSplashProgress();
  return (
    <output data-testid="splash">
      {state.stage}|{state.progress}
    </output>
  );
}

function renderGate() {
  const view = render(
    <SplashProgressProvider>
      <SplashProbe />
      <UpdateGate>
        <p>after the gate</p>
      </UpdateGate>
    </SplashProgressProvider>,
  );
  return {
    splash: () => view.getByTestId("splash").textContent,
    opened: () => view.queryByText("after the gate") !== null,
  };
}

const advance = (ms: number) => act(() => vi.advanceTimersByTimeAsync(ms));
// The timers set so far run, and nothing later.
const runTimers = () => act(() => vi.runOnlyPendingTimersAsync());

describe("closeSplashScreen", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("shows 95 % at once, then 100 % and finalize_login after the delay", async () => {
    const host = installFakeHost();
    const splash = { setStage: vi.fn(), setProgress: vi.fn() };

    closeSplashScreen(splash, 1000);
    expect(splash.setStage).toHaveBeenCalledWith("Getting things ready...");
    expect(splash.setProgress.mock.calls).toEqual([[95]]);

    await vi.advanceTimersByTimeAsync(999);
    expect(splash.setProgress.mock.calls).toEqual([[95]]);
    expect(host.commands()).toEqual([]);

    await vi.advanceTimersByTimeAsync(1);
    expect(splash.setProgress.mock.calls).toEqual([[95], [100]]);
    expect(host.calls).toEqual([{ cmd: "finalize_login", args: undefined }]);
  });

  it("sends nothing once cancelled", async () => {
    const host = installFakeHost();
    const cancel = closeSplashScreen({ setStage: vi.fn(), setProgress: vi.fn() }, 1000);
    cancel();
    await vi.advanceTimersByTimeAsync(5000);
    expect(host.commands()).toEqual([]);
  });
});

describe("UpdateGate", () => {
  let host: FakeHost;
  beforeEach(() => {
    vi.useFakeTimers();
  });

  it("shows its children a moment after a check that found no update", async () => {
    host = installFakeHost({ "plugin:updater|check": () => null });
    const gate = renderGate();
    await advance(0);
    expect(host.calls).toEqual([{ cmd: "plugin:updater|check", args: undefined }]);
    expect(gate.opened()).toBe(false);
    await runTimers();
    expect(gate.opened()).toBe(true);
    expect(gate.splash()).toBe("Checking your session...|50");
  });

  it.each([
    ["the check is refused", { "plugin:updater|check": refuse("Command plugin:updater|check not allowed by ACL") }],
    [
      "the download fails",
      {
        "plugin:updater|check": () => ({ rid: 7, version: "2.6.0" }),
        "plugin:updater|download_and_install": refuse("signature mismatch"),
      },
    ],
    [
      "the restart is refused",
      {
        "plugin:updater|check": () => ({ rid: 7, version: "2.6.0" }),
        "plugin:process|restart": refuse("Command plugin:process|restart not allowed by ACL"),
      },
    ],
  ])("reports the failure and still opens a moment later when %s", async (_case, answers) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    host = installFakeHost(answers);
    const gate = renderGate();
    await advance(0);
    expect(gate.splash()).toContain(UPDATE_CHECK_FAILED_STAGE);
    expect(gate.opened()).toBe(false);
    await runTimers();
    expect(gate.opened()).toBe(true);
  });

  it("installs an available update with a progress channel, then restarts", async () => {
    host = installFakeHost({
      "plugin:updater|check": () => ({ rid: 42, version: "2.6.0" }),
      "plugin:updater|download_and_install": (args) => {
        host.send(args?.onEvent as number, { event: "Started", data: { contentLength: 1000 } });
        host.send(args?.onEvent as number, { event: "Progress", data: { chunkLength: 500 } });
        return null;
      },
    });
    const gate = renderGate();
    await advance(0);
    expect(host.commands()).toEqual([
      "plugin:updater|check",
      "plugin:updater|download_and_install",
      "plugin:process|restart",
    ]);
    const install = host.callsOf("plugin:updater|download_and_install")[0];
    expect(install.args).toEqual({ onEvent: expect.any(Number), rid: 42 });
    expect(host.callsOf("plugin:process|restart")[0].args).toBeUndefined();
    expect(host.callbacks.size).toBe(0);
    expect(gate.splash()).toBe("Restarting...|50");
  });
});

describe("the splash after the update check", () => {
  beforeEach(() => {
    vi.useFakeTimers();
  });

  async function renderSplashFlow() {
    const view = render(
      <AccountProvider>
        <SplashProgressProvider>
          <SplashProbe />
          <UpdateGate>
            <SplashAccessGuard />
          </UpdateGate>
        </SplashProgressProvider>
      </AccountProvider>,
    );
    await advance(0);
    return () => view.getByTestId("splash").textContent;
  }

  it("asks for the sign-in window when nobody is signed in", async () => {
    const host = installFakeHost({ "plugin:updater|check": () => null });
    await renderSplashFlow();
    expect(host.commands()).toEqual(["plugin:updater|check"]);
    await runTimers();
    expect(host.commands()).toEqual(["plugin:updater|check", "login"]);
    await advance(5000);
    expect(host.commands()).not.toContain("finalize_login");
  });

  it("closes the splash for a kept session: 95 %, and a moment later 100 % and finalize_login", async () => {
    writeSession({ user: { id: "u1", email: "ada@zelk.example", name: "Ada" }, service: "user-pool" });
    const host = installFakeHost({ "plugin:updater|check": () => null });
    const splash = await renderSplashFlow();
    await runTimers();
    expect(splash()).toBe("Getting things ready...|95");
    expect(host.commands()).not.toContain("finalize_login");
    await runTimers();
    expect(splash()).toBe("Getting things ready...|100");
    expect(host.commands()).toEqual(["plugin:updater|check", "finalize_login"]);
  });
});
