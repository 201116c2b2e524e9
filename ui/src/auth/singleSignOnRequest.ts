import type { EnvironmentProfile } from "../environment/EnvironmentProfile";

/** What the sign-in page remembers until the browser's redirect comes back. */
export interface PendingSingleSignOn {
  state: string;
  email: string;
}

const PENDING_KEY = "zelk-zumra:pending-sign-in";

function randomState(): string {
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

/** Starts a sign-in: remembers its state and returns the provider's authorisation address. */
export function beginSingleSignOn(profile: EnvironmentProfile, email: string): string {
  const pending: PendingSingleSignOn = { state: randomState(), email: email.trim() };
  window.sessionStorage.setItem(PENDING_KEY, JSON.stringify(pending));
  const address = new URL("/authorize", profile.oidc.authority);
  address.search = new URLSearchParams({
    client_id: profile.oidc.clientId,
    redirect_uri: profile.oidc.redirectUri,
    response_type: "code",
    scope: "openid email profile",
    state: pending.state,
    login_hint: pending.email,
  }).toString();
  return address.toString();
}

/** The pending sign-in that the callback's state belongs to, consumed once. */
export function takePendingSingleSignOn(state: string | undefined): PendingSingleSignOn | null {
  const text = window.sessionStorage.getItem(PENDING_KEY);
  if (text === null) return null;
  try {
    const pending = JSON.parse(text) as PendingSingleSignOn;
    if (pending.state !== state) return null;
    window.sessionStorage.removeItem(PENDING_KEY);
    return pending;
  } catch {
    return null;
  }
}

export function forgetPendingSingleSignOn(): void {
  window.sessionStorage.removeItem(PENDING_KEY);
}
