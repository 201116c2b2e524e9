import { UserManager, WebStorageStateStore, type INavigator, type IWindow, type User } from "oidc-client-ts";
import type { EnvironmentProfile } from "../environment/EnvironmentProfile";
import { systemBrowserNavigator } from "./SystemBrowserNavigator";

/** The sign-in client keeps its requests and its user under this prefix of local storage. */
export const SIGN_IN_STORE_PREFIX = "zelk-zumra:";

/** Who signed in, as the provider's ID token names them. */
export interface SingleSignOnIdentity {
  subject: string;
  email: string;
  name: string;
}

// Told once the provider's page is about to open, so the page can show the wait.
let announceOpening: (() => void) | null = null;

// The provider's pages open in the system browser, never in this window;
// its answer comes back as a deep link to the callback page.
const browserNavigator: INavigator = {
  prepare: async (): Promise<IWindow> => ({
    navigate: async ({ url }) => {
      announceOpening?.();
      announceOpening = null;
      await systemBrowserNavigator.navigate(url);
      return { url };
    },
    close: () => systemBrowserNavigator.close(),
  }),
  callback: async () => {},
};

const managers = new Map<string, UserManager>();

/** One sign-in client per environment: authorization code flow with PKCE. */
export function singleSignOnClient(profile: EnvironmentProfile): UserManager {
  const key = `${profile.oidc.authority} ${profile.oidc.clientId}`;
  let manager = managers.get(key);
  if (!manager) {
    const store = new WebStorageStateStore({ prefix: SIGN_IN_STORE_PREFIX, store: window.localStorage });
    manager = new UserManager(
      {
        authority: profile.oidc.authority,
        client_id: profile.oidc.clientId,
        redirect_uri: profile.oidc.redirectUri,
        post_logout_redirect_uri: profile.oidc.postLogoutRedirectUri,
        response_type: "code",
        scope: "openid email profile",
        userStore: store,
        stateStore: store,
        loadUserInfo: false,
        automaticSilentRenew: false,
        monitorSession: false,
      },
      browserNavigator,
    );
    managers.set(key, manager);
  }
  return manager;
}

/**
 * Opens the provider's sign-in page in the system browser: `onOpening` runs
 * as it opens. Rejects if the provider cannot be reached first; otherwise
 * settles only when the wait is cancelled.
 */
export function beginSingleSignOn(profile: EnvironmentProfile, email: string, onOpening: () => void): Promise<void> {
  const hint = email.trim();
  announceOpening = onOpening;
  return singleSignOnClient(profile).signinRedirect(hint ? { login_hint: hint } : {});
}

function identityOf(user: User): SingleSignOnIdentity {
  const claims = user.profile;
  const email = typeof claims.email === "string" ? claims.email : "";
  const name = typeof claims.name === "string" && claims.name ? claims.name : email;
  return { subject: claims.sub, email, name };
}

/**
 * Completes a sign-in from the page address the deep link was routed to
 * ("/auth/oidc/login-callback?code=...&state=..."): checks the state against the
 * stored request and exchanges the code, with its PKCE verifier, for tokens.
 */
export async function completeSingleSignOn(profile: EnvironmentProfile, search: string): Promise<SingleSignOnIdentity> {
  const user = await singleSignOnClient(profile).signinRedirectCallback(profile.oidc.redirectUri + search);
  return identityOf(user);
}

/** Forgets the signed-in user and ends the provider's session in the system browser. */
export async function endSingleSignOn(profile: EnvironmentProfile): Promise<void> {
  const client = singleSignOnClient(profile);
  const user = await client.getUser();
  await client.removeUser();
  // The provider's page is only opened, not awaited: signing out here does not depend on it.
  if (user) void client.signoutRedirect({ id_token_hint: user.id_token });
}

/** Drops the requests of sign-ins that will not come back. */
export function forgetPendingSingleSignOn(profile: EnvironmentProfile): Promise<void> {
  return singleSignOnClient(profile).clearStaleState();
}
