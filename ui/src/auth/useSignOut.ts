import { useEffect, useRef } from "react";
import { useAccount } from "../account/AccountProvider";
import { login } from "../shell/windowFlow";
import { useSignInRegistry } from "./SignInRegistry";

/** Ends the local session, then asks the host for the sign-in window. */
export function useSignOut(): void {
  const registry = useSignInRegistry();
  const { reloadCurrentUser } = useAccount();
  const started = useRef(false);

  useEffect(() => {
    if (started.current) return;
    started.current = true;
    registry.signOut();
    void reloadCurrentUser().then(() => login());
  }, [registry, reloadCurrentUser]);
}
