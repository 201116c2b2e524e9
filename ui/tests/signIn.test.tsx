import { act, fireEvent, render } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import { AccountProvider, useAccount } from "../src/account/AccountProvider";
import { readSession, SESSION_KEY, writeSession, type SignInService } from "../src/account/sessionStore";
import { NativeAccessRestriction } from "../src/auth/NativeAccessRestriction";
import { SignInRegistryProvider } from "../src/auth/SignInRegistry";
import { isPublicRoute } from "../src/shell/publicRoutes";
import { installFakeHost, settle } from "./fakeHost";

const router = vi.hoisted(() => ({ asPath: "/", pathname: "/", isReady: true, query: {}, push: vi.fn(), replace: vi.fn() }));
vi.mock("next/router", () => ({ useRouter: () => router }));
vi.mock("next/link", () => ({ default: ({ children }: { children: unknown }) => children }));

const { default: LogoutPage } = await import("../src/pages/logout");
const { default: UserPoolLogoutPage } = await import("../src/pages/auth/legacy/logout");
const { LoginForm } = await import("../src/auth/LoginForm");

const ADA = { id: "u1", email: "ada@zelk.example", name: "Ada Lovelace" };

function signIn(service: SignInService) {
  writeSession({ user: ADA, service });
}

function withServices(children: React.ReactNode) {
  return (
    <AccountProvider>
      <SignInRegistryProvider>{children}</SignInRegistryProvider>
    </AccountProvider>
  );
}

beforeEach(() => {
  router.replace.mockReset();
});

describe("isPublicRoute", () => {
  it.each([
    ["/splash", true],
    ["/login", true],
    ["/auth/oidc/login-callback", true],
    ["/auth/legacy/logout", true],
    ["/", false],
    ["/logout", false],
    ["/projects", false],
    ["/projects/[project-id]/assets/[folder-id]", false],
    ["/404", true],
    ["/splash/extra", false],
  ])("%s -> %s", (path, expected) => {
    expect(isPublicRoute(path)).toBe(expected);
  });
});

describe("the stored session", () => {
  it.each([
    ["not JSON", "{"],
    ["no service", JSON.stringify({ user: ADA })],
    ["an unknown service", JSON.stringify({ user: ADA, service: "saml" })],
    ["a user without e-mail", JSON.stringify({ user: { id: "u1", name: "Ada" }, service: "oidc" })],
  ])("counts %s as no session", (_case, text) => {
    window.localStorage.setItem(SESSION_KEY, text);
    expect(readSession()).toBeNull();
  });
});

describe("NativeAccessRestriction", () => {
  it("sends an anonymous user to the sign-in window and shows nothing", async () => {
    const host = installFakeHost();
    const view = render(withServices(<NativeAccessRestriction>secret page</NativeAccessRestriction>));
    await act(settle);
    expect(view.queryByText("secret page")).toBeNull();
    expect(host.calls).toEqual([{ cmd: "login", args: undefined }]);
  });

  it("shows the page to a signed-in user", async () => {
    signIn("user-pool");
    const host = installFakeHost();
    const view = render(withServices(<NativeAccessRestriction>secret page</NativeAccessRestriction>));
    await act(settle);
    expect(view.getByText("secret page")).toBeTruthy();
    expect(host.commands()).toEqual([]);
  });
});

describe("signing out", () => {
  it.each([
    ["oidc", "/auth/oidc/logout"],
    ["user-pool", "/auth/legacy/logout"],
  ] as const)("/logout hands a %s session to %s", async (service, route) => {
    signIn(service);
    const host = installFakeHost();
    render(withServices(<LogoutPage />));
    await act(settle);
    expect(router.replace.mock.calls).toEqual([[route]]);
    expect(host.commands()).toEqual([]);
  });

  it("/logout without a session asks for the sign-in window", async () => {
    const host = installFakeHost();
    render(withServices(<LogoutPage />));
    await act(settle);
    expect(router.replace).not.toHaveBeenCalled();
    expect(host.commands()).toEqual(["login"]);
  });

  it("/auth/legacy/logout ends the session, then asks for the sign-in window", async () => {
    signIn("user-pool");
    const host = installFakeHost();
    let user: unknown;
    function UserProbe() {
      user = useAccount().currentUser;
      return null;
    }
    render(
      withServices(
        <>
          <UserProbe />
          <UserPoolLogoutPage />
        </>,
      ),
    );
    await act(settle);
    expect(readSession()).toBeNull();
    expect(user).toEqual({ kind: "anonymous" });
    expect(host.commands()).toEqual(["login"]);
  });
});

describe("the password form", () => {
  function fill(view: ReturnType<typeof render>, email: string, password: string) {
    fireEvent.change(view.getByLabelText("E-mail"), { target: { value: email } });
    fireEvent.change(view.getByLabelText("Password"), { target: { value: password } });
    fireEvent.click(view.getByRole("button", { name: "Sign in" }));
  }

  it.each([
    ["", "secret"],
    ["   ", "secret"],
    ["ada@zelk.example", ""],
  ])("refuses e-mail %j with password %j", async (email, password) => {
    const host = installFakeHost();
    const view = render(withServices(<LoginForm />));
    fill(view, email, password);
    await act(settle);
    expect(view.getByRole("alert").textContent).toBe("Enter your e-mail address and your password.");
    expect(readSession()).toBeNull();
    expect(host.commands()).toEqual([]);
  });

  it("opens a user-pool session and tells the host the sign-in is done", async () => {
    const host = installFakeHost();
    const view = render(withServices(<LoginForm />));
    fill(view, " ada.lovelace@zelk.example ", "secret");
    await act(settle);
    expect(readSession()).toEqual({
      user: { id: "local:ada.lovelace@zelk.example", email: "ada.lovelace@zelk.example", name: "Ada Lovelace" },
      service: "user-pool",
    });
    expect(host.calls).toEqual([{ cmd: "finalize_login", args: undefined }]);
  });
});
