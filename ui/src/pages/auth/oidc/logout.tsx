import { useEffect } from "react";
import { endSingleSignOn } from "../../../auth/singleSignOn";
import { useSignOut } from "../../../auth/useSignOut";
import { useEnvironment } from "../../../environment/EnvironmentProvider";
import { StatusScreen } from "../../../shell/StatusScreen";

/** Single-sign-on sign-out: the local session ends here, the provider's in the system browser. */
export default function SingleSignOnLogoutPage() {
  const profile = useEnvironment();
  useEffect(() => {
    // The local sign-out below does not wait for the provider.
    endSingleSignOn(profile).catch(() => {});
  }, [profile]);
  useSignOut();
  return <StatusScreen>Signing out...</StatusScreen>;
}
