export interface SignedInUser {
  kind: "signed-in";
  id: string;
  email: string;
  name: string;
}

export interface AnonymousUser {
  kind: "anonymous";
}

export type User = SignedInUser | AnonymousUser;

export const ANONYMOUS_USER: AnonymousUser = { kind: "anonymous" };

export function isSignedIn(user: User): user is SignedInUser {
  return user.kind === "signed-in";
}
