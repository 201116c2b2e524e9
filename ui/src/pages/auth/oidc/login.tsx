import { useState, type FormEvent } from "react";
import Link from "next/link";
import { useRouter } from "next/router";
import { beginSingleSignOn } from "../../../auth/singleSignOn";
import { useEnvironment } from "../../../environment/EnvironmentProvider";
import { SignInLayout } from "../../../layout/SignInLayout";

/** Starts single sign-on: the provider's page opens in the system browser. */
export default function SingleSignOnPage() {
  const router = useRouter();
  const profile = useEnvironment();
  const initial = typeof router.query.email === "string" ? router.query.email : "";
  const [email, setEmail] = useState(initial);
  const [error, setError] = useState<string | null>(null);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (email.trim() === "") {
      setError("Enter your work e-mail address.");
      return;
    }
    setError(null);
    beginSingleSignOn(profile, email, () => void router.replace("/auth/oidc/login-await")).catch((reason: unknown) =>
      setError(`The sign-in page could not be opened: ${reason instanceof Error ? reason.message : String(reason)}`),
    );
  };

  return (
    <SignInLayout title="Single sign-on">
      <form className="form" onSubmit={submit} noValidate>
        <p className="form__intro">Your organisation&apos;s sign-in page opens in your browser.</p>
        <label className="field">
          <span className="field__label">Work e-mail</span>
          <input
            className="field__input"
            type="email"
            name="email"
            autoComplete="username"
            value={email}
            onChange={(event) => setEmail(event.target.value)}
            autoFocus
          />
        </label>
        {error && (
          <p className="form__error" role="alert">
            {error}
          </p>
        )}
        <button type="submit" className="button button--wide">
          Continue in browser
        </button>
        <Link className="link form__alternative" href="/login">
          Sign in with a password instead
        </Link>
      </form>
    </SignInLayout>
  );
}
