import { useSignOut } from "../../../auth/useSignOut";
import { StatusScreen } from "../../../shell/StatusScreen";

/** User-pool sign-out. */
export default function UserPoolLogoutPage() {
  useSignOut();
  return <StatusScreen>Signing out...</StatusScreen>;
}
