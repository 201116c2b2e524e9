import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { beginSingleSignOn, completeSingleSignOn, SIGN_IN_STORE_PREFIX } from "../src/auth/singleSignOn";
import { systemBrowserNavigator } from "../src/auth/SystemBrowserNavigator";
import { environmentProfiles } from "../src/environment/profiles";
import { installFakeHost, settle, type FakeHost } from "./fakeHost";

const profile = {
  ...environmentProfiles.qa,
  oidc: { ...environmentProfiles.qa.oidc, authority: "https://idp.test.example", clientId: "zt-desktop" },
};

function base64url(value: object): string {
  return Buffer.from(JSON.stringify(value)).toString("base64url");
}

const idToken = [
  base64url({ alg: "RS256", typ: "JWT" }),
  base64url({
    iss: "https://idp.test.example",
    aud: "zt-desktop",
    sub: "user-42",
    email: "ada@zelk.example",
    name: "Ada Lovelace",
    iat: Math.floor(Date.now() / 1000),
    exp: Math.floor(Date.now() / 1000) + 3600,
  }),
  "signature",
].join(".");

// The provider's discovery document and token endpoint, as fetch sees them.
function fakeProvider() {
  const tokenRequests: URLSearchParams[] = [];
  const fetch = vi.fn(async (input: RequestInfo | URL, init?: RequestInit) => {
    const url = String(input instanceof Request ? input.url : input);
    if (url.endsWith("/.well-known/openid-configuration")) {
      return Response.json({
        issuer: "https://idp.test.example",
        authorization_endpoint: "https://idp.test.example/auth",
        token_endpoint: "https://idp.test.example/token",
        end_session_endpoint: "https://idp.test.example/session/end",
        jwks_uri: "https://idp.test.example/jwks",
      });
    }
    if (url === "https://idp.test.example/token") {
      const body = new URLSearchParams(String(init?.body));
      tokenRequests.push(body);
      // Nonces are sent only when asked for; this request carries none.
      return Response.json({ access_token: "at", token_type: "Bearer", expires_in: 3600, id_token: idToken });
    }
    return new Response("not found", { status: 404 });
  });
  vi.stubGlobal("fetch", fetch);
  return { tokenRequests };
}

let host: FakeHost;

beforeEach(() => {
  host = installFakeHost();
});

afterEach(() => {
  systemBrowserNavigator.close();
  vi.unstubAllGlobals();
});

async function openSignIn(email = "ada@zelk.example") {
  const opening = vi.fn();
  void beginSingleSignOn(profile, email, opening);
  await vi.waitFor(() => expect(host.callsOf("plugin:shell|open")).toHaveLength(1));
  return { opening, address: new URL(String(host.callsOf("plugin:shell|open")[0]?.args?.path)) };
}

describe("single sign-on", () => {
  it("opens the provider's page in the system browser with an authorization-code request and PKCE", async () => {
    fakeProvider();
    const { opening, address } = await openSignIn();
    expect(opening).toHaveBeenCalledOnce();
    expect(address.origin + address.pathname).toBe("https://idp.test.example/auth");
    expect(Object.fromEntries(address.searchParams)).toMatchObject({
      client_id: "zt-desktop",
      redirect_uri: "zelk-zumra://auth/oidc/login-callback",
      response_type: "code",
      scope: "openid email profile",
      code_challenge_method: "S256",
      login_hint: "ada@zelk.example",
    });
    expect(address.searchParams.get("code_challenge")).toMatch(/^[A-Za-z0-9_-]{43}$/);
    // The request waits in local storage under the sign-in store's prefix.
    const state = address.searchParams.get("state");
    expect(window.localStorage.getItem(`${SIGN_IN_STORE_PREFIX}${state}`)).not.toBeNull();
  });

  it("exchanges the returned code with its verifier and names the user", async () => {
    const provider = fakeProvider();
    const { address } = await openSignIn();
    const state = address.searchParams.get("state");

    const identity = await completeSingleSignOn(profile, `?code=c-1&state=${state}`);

    expect(identity).toEqual({ subject: "user-42", email: "ada@zelk.example", name: "Ada Lovelace" });
    const [request] = provider.tokenRequests;
    expect(request?.get("grant_type")).toBe("authorization_code");
    expect(request?.get("code")).toBe("c-1");
    expect(request?.get("redirect_uri")).toBe("zelk-zumra://auth/oidc/login-callback");
    expect(request?.get("code_verifier")).toMatch(/^[A-Za-z0-9_-]{43,128}$/);
    // A request is answered once: the same link again finds nothing to complete.
    await expect(completeSingleSignOn(profile, `?code=c-1&state=${state}`)).rejects.toThrow();
  });

  it("refuses a redirect that answers no request of this window", async () => {
    const provider = fakeProvider();
    await openSignIn();
    await expect(completeSingleSignOn(profile, "?code=c-1&state=forged")).rejects.toThrow();
    await settle();
    expect(provider.tokenRequests).toHaveLength(0);
  });
});
