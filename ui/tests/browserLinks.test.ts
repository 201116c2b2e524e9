import { describe, expect, it } from "vitest";
import { SystemBrowserNavigator } from "../src/auth/SystemBrowserNavigator";
import { environmentProfiles } from "../src/environment/profiles";
import { legalLinks } from "../src/layout/LegalLinks";
import { installFakeHost, settle } from "./fakeHost";

describe("SystemBrowserNavigator", () => {
  it("opens the address in the system browser and waits until it is closed", async () => {
    const host = installFakeHost();
    const navigator = new SystemBrowserNavigator();
    let done = false;
    void navigator.navigate("https://auth.zelk-cloud.example/authorize?x=1").then(() => (done = true));
    await settle();
    expect(host.calls).toEqual([{ cmd: "plugin:shell|open", args: { path: "https://auth.zelk-cloud.example/authorize?x=1" } }]);
    expect(done).toBe(false);
    navigator.close();
    await settle();
    expect(done).toBe(true);
  });
});

describe("legalLinks", () => {
  it("points at the platform's pages of the chosen environment and the two configured pages", () => {
    expect(legalLinks(environmentProfiles.stg).map((link) => link.address)).toEqual([
      "https://app.stg.zelk-cloud.example/imprint",
      "https://app.stg.zelk-cloud.example/contact-support",
      "https://app.stg.zelk-cloud.example/privacy-policy",
      "https://app.stg.zelk-cloud.example/acceptable-use-policy",
      "https://zelk-cloud.example/terms-of-service",
      "https://zelk-cloud.example/release-notes/zelk-trelvo",
    ]);
  });
});
