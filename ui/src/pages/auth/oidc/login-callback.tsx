import { useEffect, useRef, useState } from "react";
import Link from "next/link";
import { useRouter } from "next/router";
import { useAccount } from "../../../account/AccountProvider";
import { isSignedIn } from "../../../account/User";
import { useSignInRegistry } from "../../../auth/SignInRegistry";
import { takePendingSingleSignOn } from "../../../auth/singleSignOnRequest";
import { systemBrowserNavigator } from "../../../auth/SystemBrowserNavigator";
import { SignInLayout } from "../../../layout/SignInLayout";
import { StatusScreen } from "../../../shell/StatusScreen";
import { finalizeLogin } from "../../../shell/windowFlow";

function text(value: string | string[] | undefined): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/**
 * The end of single sign-on. The code is not exchanged with the provider in
 * this build: a redirect that answers this window's own request opens a local session.
 */
export default function SingleSignOnCallbackPage() {
  const router = useRouter();
  const registry = useSignInRegistry();
  const { reloadCurrentUser } = useAccount();
  const [failure, setFailure] = useState<string | null>(null);
  const handled = useRef(false);

  useEffect(() => {
    if (!router.isReady || handled.current) return;
    handled.current = true;
    systemBrowserNavigator.close();
    const { code, state, error } = router.query;
    if (text(error)) {
      setFailure(`The sign-in was not completed (${text(error)}).`);
      return;
    }
    const pending = text(code) ? takePendingSingleSignOn(text(state)) : null;
    if (!pending) {
      setFailure("This sign-in link does not belong to a sign-in started in this window.");
      return;
    }
    registry.completeSingleSignOn(pending.email);
    void reloadCurrentUser().then((user) => {
      if (isSignedIn(user)) finalizeLogin();
    });
  }, [router.isReady, router.query, registry, reloadCurrentUser]);

  if (!failure) return <StatusScreen>Completing sign-in...</StatusScreen>;
  return (
    <SignInLayout title="Sign-in failed">
      <div className="form">
        <p className="form__error" role="alert">
          {failure}
        </p>
        <Link className="button button--wide" href="/login">
          Back to sign-in
        </Link>
      </div>
    </SignInLayout>
  );
}
