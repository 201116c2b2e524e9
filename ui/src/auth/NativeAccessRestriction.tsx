import { useEffect, type ReactNode } from "react";
import { useAccount } from "../account/AccountProvider";
import { isSignedIn } from "../account/User";
import { login } from "../shell/windowFlow";

/** Shows signed-in pages only to a signed-in user; anyone else is sent to the sign-in window. */
export function NativeAccessRestriction({ children }: { children: ReactNode }) {
  const { currentUser } = useAccount();
  const allowed = isSignedIn(currentUser);

  useEffect(() => {
    if (allowed) return;
    console.info("NativeAccessRestriction: Unauthorized access detected. Redirecting to login window.");
    login();
  }, [allowed]);

  return allowed ? <>{children}</> : null;
}
