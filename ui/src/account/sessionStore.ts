/** The sign-in service a session was opened with. */
export type SignInService = "oidc" | "user-pool";

export interface StoredSession {
  user: { id: string; email: string; name: string };
  service: SignInService;
}

/** The one local-storage key of the session; tests sign in by writing it. */
export const SESSION_KEY = "zelk-trelvo.session";

function isStoredSession(value: unknown): value is StoredSession {
  if (typeof value !== "object" || value === null) return false;
  const { user, service } = value as Partial<StoredSession>;
  return (
    (service === "oidc" || service === "user-pool") &&
    typeof user === "object" &&
    user !== null &&
    typeof user.id === "string" &&
    typeof user.email === "string" &&
    typeof user.name === "string"
  );
}

/** A damaged or foreign entry counts as no session at all. */
export function readSession(): StoredSession | null {
  try {
    const text = window.localStorage.getItem(SESSION_KEY);
    if (text === null) return null;
    const value: unknown = JSON.parse(text);
    return isStoredSession(value) ? value : null;
  } catch {
    return null;
  }
}

export function writeSession(session: StoredSession): void {
  window.localStorage.setItem(SESSION_KEY, JSON.stringify(session));
}

export function clearSession(): void {
  window.localStorage.removeItem(SESSION_KEY);
}
