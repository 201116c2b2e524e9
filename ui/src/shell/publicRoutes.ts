/** Pages shown without a signed-in user; every other page is behind the sign-in guard. */
export function isPublicRoute(pathname: string): boolean {
  return pathname === "/splash" || pathname === "/login" || pathname.startsWith("/auth");
}
