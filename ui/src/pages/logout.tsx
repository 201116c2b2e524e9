import { useEffect } from "react";
import { useRouter } from "next/router";
import { useSignInRegistry } from "../auth/SignInRegistry";
import { StatusScreen } from "../shell/StatusScreen";
import { login } from "../shell/windowFlow";

const SIGN_OUT_ROUTES = { oidc: "/auth/oidc/logout", "user-pool": "/auth/legacy/logout" } as const;

/** Hands signing out to the service the session was opened with. */
export default function LogoutPage() {
  const router = useRouter();
  const registry = useSignInRegistry();

  useEffect(() => {
    const service = registry.activeService();
    if (service) void router.replace(SIGN_OUT_ROUTES[service]);
    else login();
    // Once per visit: the page only dispatches.
  }, []);

  return <StatusScreen>Signing out...</StatusScreen>;
}
