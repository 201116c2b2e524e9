import { useRouter } from "next/router";
import { forgetPendingSingleSignOn } from "../../../auth/singleSignOn";
import { systemBrowserNavigator } from "../../../auth/SystemBrowserNavigator";
import { useEnvironment } from "../../../environment/EnvironmentProvider";
import { SignInLayout } from "../../../layout/SignInLayout";

/** Waits for the browser's redirect, which arrives as a deep link while this page is shown. */
export default function SingleSignOnAwaitPage() {
  const router = useRouter();
  const profile = useEnvironment();
  const cancel = () => {
    systemBrowserNavigator.close();
    void forgetPendingSingleSignOn(profile);
    void router.replace("/login");
  };
  return (
    <SignInLayout title="Continue in your browser">
      <div className="form">
        <div className="await">
          <span className="spinner" aria-hidden="true" />
          <p>Finish signing in on the page that opened in your browser. Zelk Trelvo continues by itself.</p>
        </div>
        <button type="button" className="button button--ghost button--wide" onClick={cancel}>
          Cancel
        </button>
      </div>
    </SignInLayout>
  );
}
