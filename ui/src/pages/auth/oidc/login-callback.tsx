import { useEffect, useRef, useState } from "react";
import Link from "next/link";
import { useRouter } from "next/router";
import { useAccount } from "../../../account/AccountProvider";
import { isSignedIn } from "../../../account/User";
import { useSignInRegistry } from "../../../auth/SignInRegistry";
import { completeSingleSignOn } from "../../../auth/singleSignOn";
import { systemBrowserNavigator } from "../../../auth/SystemBrowserNavigator";
import { useEnvironment } from "../../../environment/EnvironmentProvider";
import { SignInLayout } from "../../../layout/SignInLayout";
import { StatusScreen } from "../../../shell/StatusScreen";
import { finalizeLogin } from "../../../shell/windowFlow";

function text(value: string | string[] | undefined): string | undefined {
  return typeof value === "string" ? value : undefined;
}

/**
 * The end of single sign-on: the provider's redirect, routed here from a deep
 * link, is checked against this window's own request and its code exchanged
 * for the user's tokens.
 */
export default function SingleSignOnCallbackPage() {
  const router = useRouter();
  const registry = useSignInRegistry();
  const { reloadCurrentUser } = useAccount();
  const profile = useEnvironment();
  const [failure, setFailure] = useState<string | null>(null);
  const handled = useRef(false);

  useEffect(() => {
    if (!router.isReady || handled.current) return;
    handled.current = true;
    systemBrowserNavigator.close();
    const { error } = router.query;
    if (text(error)) {
      setFailure(`The sign-in was not completed (${text(error)}).`);
      return;
    }
    completeSingleSignOn(profile, window.location.search)
      .then(async (identity) => {
        registry.completeSingleSignOn(identity);
        const user = await reloadCurrentUser();
        if (isSignedIn(user)) finalizeLogin();
      })
      .catch((reason: unknown) =>
        setFailure(`The sign-in could not be completed: ${reason instanceof Error ? reason.message : String(reason)}`),
      );
  }, [router.isReady, router.query, registry, reloadCurrentUser, profile]);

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
