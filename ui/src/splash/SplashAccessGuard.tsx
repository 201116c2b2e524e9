import { useEffect } from "react";
import { useAccount } from "../account/AccountProvider";
import { isSignedIn } from "../account/User";
import { login } from "../shell/windowFlow";
import { SplashCloser } from "./SplashCloser";

/** After the update check: a kept session opens the main window, anyone else gets the sign-in window. */
export function SplashAccessGuard() {
  const { currentUser } = useAccount();
  const signedIn = isSignedIn(currentUser);

  useEffect(() => {
    if (!signedIn) login();
  }, [signedIn]);

  return signedIn ? <SplashCloser /> : null;
}
