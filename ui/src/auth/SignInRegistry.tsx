import { createContext, useContext, useMemo, type ReactNode } from "react";
import { clearSession, readSession, writeSession, type SignInService } from "../account/sessionStore";
import type { SingleSignOnIdentity } from "./singleSignOn";

export interface SignInRegistry {
  /** The service the current session was opened with, or null when nobody is signed in. */
  activeService(): SignInService | null;
  /**
   * Local stand-in for the user-pool sign-in: no back-end is reached, any
   * non-empty e-mail and password open a session.
   */
  signInWithPassword(email: string, password: string): boolean;
  /** Opens the session of a user whom the single-sign-on provider has signed in. */
  completeSingleSignOn(identity: SingleSignOnIdentity): void;
  signOut(): void;
}

function nameFromEmail(email: string): string {
  const local = email.split("@")[0] ?? email;
  return local
    .split(/[._-]+/)
    .filter(Boolean)
    .map((part) => part[0].toUpperCase() + part.slice(1))
    .join(" ");
}

function openLocalSession(email: string, service: SignInService): void {
  const trimmed = email.trim();
  writeSession({ user: { id: `local:${trimmed.toLowerCase()}`, email: trimmed, name: nameFromEmail(trimmed) }, service });
}

export const localSignInRegistry: SignInRegistry = {
  activeService: () => readSession()?.service ?? null,
  signInWithPassword(email, password) {
    if (email.trim() === "" || password === "") return false;
    openLocalSession(email, "user-pool");
    return true;
  },
  completeSingleSignOn: ({ subject, email, name }) =>
    writeSession({ user: { id: `oidc:${subject}`, email, name: name || nameFromEmail(email) }, service: "oidc" }),
  signOut: clearSession,
};

const SignInRegistryContext = createContext<SignInRegistry | null>(null);

export function SignInRegistryProvider({ children, registry }: { children: ReactNode; registry?: SignInRegistry }) {
  const value = useMemo(() => registry ?? localSignInRegistry, [registry]);
  return <SignInRegistryContext.Provider value={value}>{children}</SignInRegistryContext.Provider>;
}

export function useSignInRegistry(): SignInRegistry {
  const registry = useContext(SignInRegistryContext);
  if (!registry) throw new Error("useSignInRegistry must be used within SignInRegistryProvider");
  return registry;
}
