import { useSignOut } from "../../../auth/useSignOut";
import { StatusScreen } from "../../../shell/StatusScreen";

/** Single-sign-on sign-out. The provider's own session is not ended in this build. */
export default function SingleSignOnLogoutPage() {
  useSignOut();
  return <StatusScreen>Signing out...</StatusScreen>;
}
