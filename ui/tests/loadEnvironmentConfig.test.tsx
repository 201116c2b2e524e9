import { fireEvent, render } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { loadEnvironmentConfig, profileForEndpoint } from "../src/environment/loadEnvironmentConfig";
import { environmentProfiles } from "../src/environment/profiles";
import { installFakeHost, refuse } from "./fakeHost";

vi.mock("next/router", () => ({ useRouter: () => ({ asPath: "/splash", push: vi.fn(), replace: vi.fn() }) }));

const { AppRoot } = await import("../src/shell/AppRoot");

const cliAnswer = (value: string | null) => () => ({
  args: { endpoint: { value, occurrences: value === null ? 0 : 1 } },
  subcommand: null,
});

describe("loadEnvironmentConfig", () => {
  it.each([
    ["prod", "production", "https://api.zelk-cloud.example/graphql"],
    ["uat", "uat", "https://api.uat.zelk-cloud.example/graphql"],
    ["stg", "staging", "https://api.stg.zelk-cloud.example/graphql"],
    ["qa", "qa", "https://api.qa.zelk-cloud.example/graphql"],
    [null, "production", "https://api.zelk-cloud.example/graphql"],
  ])("endpoint %s selects the %s back-end", async (value, runtimeEnv, apiUrl) => {
    const host = installFakeHost({ "plugin:cli|cli_matches": cliAnswer(value) });
    const profile = await loadEnvironmentConfig();
    expect(profile.runtimeEnv).toBe(runtimeEnv);
    expect(profile.apiUrl).toBe(apiUrl);
    expect(host.calls).toEqual([{ cmd: "plugin:cli|cli_matches", args: undefined }]);
  });

  it("chooses production outside the host", async () => {
    await expect(loadEnvironmentConfig()).resolves.toBe(environmentProfiles.prod);
  });

  it("passes a refusal on to the caller", async () => {
    installFakeHost({ "plugin:cli|cli_matches": refuse("invalid value 'dev' for '[endpoint]'") });
    await expect(loadEnvironmentConfig()).rejects.toBe("invalid value 'dev' for '[endpoint]'");
  });

  it("refuses an endpoint it has no profile for", () => {
    expect(() => profileForEndpoint("dev")).toThrow(/unknown endpoint "dev"/);
    expect(() => profileForEndpoint("constructor")).toThrow();
  });
});

describe("EnvironmentProfile", () => {
  it("builds the platform's page addresses under its own web address", () => {
    expect(environmentProfiles.uat.remotePath("/imprint")).toBe("https://app.uat.zelk-cloud.example/imprint");
    expect(environmentProfiles.prod.remotePath("privacy-policy")).toBe("https://app.zelk-cloud.example/privacy-policy");
  });

  it("returns sign-in callbacks through the program's own scheme", () => {
    expect(environmentProfiles.qa.oidc.redirectUri).toBe("zelk-zumra://auth/oidc/login-callback");
    expect(environmentProfiles.qa.oidc.postLogoutRedirectUri).toBe("zelk-zumra://auth/oidc/logout-callback");
  });
});

describe("AppRoot", () => {
  it("renders its children once the profile is chosen", async () => {
    installFakeHost({ "plugin:cli|cli_matches": cliAnswer("stg") });
    const view = render(
      <AppRoot>
        <p>page</p>
      </AppRoot>,
    );
    expect(view.queryByText("page")).toBeNull();
    expect(await view.findByText("page")).toBeTruthy();
  });

  it.each([
    ["invalid value 'PROD' for '<endpoint>' [possible values: prod, uat, stg, qa]"],
    ["unexpected argument '--help' found"],
    ["invalid value '\uFFFD' for '<endpoint>' [possible values: prod, uat, stg, qa]"],
  ])("shows why the command line was refused, the accepted values and Close: %s", async (reason) => {
    const host = installFakeHost({ "plugin:cli|cli_matches": refuse(reason) });
    const view = render(
      <AppRoot>
        <p>page</p>
      </AppRoot>,
    );
    expect(await view.findByText(reason)).toBeTruthy();
    expect(view.getByText("The first argument may be one of: prod, uat, stg, qa.")).toBeTruthy();
    expect(view.queryByText("page")).toBeNull();
    expect(view.queryByText(/Relaunch/)).toBeNull();
    fireEvent.click(view.getByRole("button", { name: "Close" }));
    expect(host.callsOf("plugin:process|exit")).toEqual([{ cmd: "plugin:process|exit", args: { code: 0 } }]);
  });

  it("says so when the host answers with an endpoint it has no profile for", async () => {
    installFakeHost({ "plugin:cli|cli_matches": cliAnswer("dev") });
    const view = render(<AppRoot>page</AppRoot>);
    expect(await view.findByText('[config]: unknown endpoint "dev"')).toBeTruthy();
  });

  it("blocks sleep when it mounts and asks to unblock when it unmounts", async () => {
    const host = installFakeHost({ "plugin:cli|cli_matches": cliAnswer(null) });
    const view = render(<AppRoot>page</AppRoot>);
    expect(host.callsOf("plugin:nosleep|block")).toEqual([
      { cmd: "plugin:nosleep|block", args: { noSleepType: "PreventUserIdleSystemSleep" } },
    ]);
    expect(host.callsOf("plugin:nosleep|unblock")).toEqual([]);
    view.unmount();
    expect(host.callsOf("plugin:nosleep|unblock")).toEqual([{ cmd: "plugin:nosleep|unblock", args: undefined }]);
  });
});
