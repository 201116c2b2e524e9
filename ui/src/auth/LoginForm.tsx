import { useState, type FormEvent } from "react";
import Link from "next/link";
import { useAccount } from "../account/AccountProvider";
import { finalizeLogin } from "../shell/windowFlow";
import { useSignInRegistry } from "./SignInRegistry";

/** Password sign-in. It opens a local session only: no user-pool back-end is reached. */
export function LoginForm() {
  const registry = useSignInRegistry();
  const { reloadCurrentUser } = useAccount();
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [error, setError] = useState<string | null>(null);
  const [signingIn, setSigningIn] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!registry.signInWithPassword(email, password)) {
      setError("Enter your e-mail address and your password.");
      return;
    }
    setError(null);
    setSigningIn(true);
    await reloadCurrentUser();
    finalizeLogin();
  };

  return (
    <form className="form" onSubmit={submit} noValidate>
      <label className="field">
        <span className="field__label">E-mail</span>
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
      <label className="field">
        <span className="field__label">Password</span>
        <input
          className="field__input"
          type="password"
          name="password"
          autoComplete="current-password"
          value={password}
          onChange={(event) => setPassword(event.target.value)}
        />
      </label>
      {error && (
        <p className="form__error" role="alert">
          {error}
        </p>
      )}
      <button type="submit" className="button button--wide" disabled={signingIn}>
        {signingIn ? "Signing in..." : "Sign in"}
      </button>
      <Link className="link form__alternative" href={{ pathname: "/auth/oidc/login", query: email ? { email } : {} }}>
        Sign in with single sign-on
      </Link>
    </form>
  );
}
