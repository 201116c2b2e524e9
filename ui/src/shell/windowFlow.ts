import { NativeProxy } from "../bridge/NativeProxy";

// The host answers each of these with an event, not with a value worth waiting
// for; a refusal is left unhandled on purpose, the window simply stays as it is.

/** Asks the host to turn the window into the sign-in window. */
export function login(): void {
  void NativeProxy.invoke("login");
}

/** Asks the host to start signing the user out. */
export function logout(): void {
  void NativeProxy.invoke("logout");
}

/** Tells the host that a user is signed in and the main window may open. */
export function finalizeLogin(): void {
  void NativeProxy.invoke("finalize_login");
}
