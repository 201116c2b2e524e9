/**
 * Pages shown without a signed-in user; every other page is behind the sign-in
 * guard. The not-found page is among them, so a signed-out user who reaches an
 * address that names no page is told so.
 */
export function isPublicRoute(pathname: string): boolean {
  return pathname === "/splash" || pathname === "/login" || pathname === "/404" || pathname.startsWith("/auth");
}
