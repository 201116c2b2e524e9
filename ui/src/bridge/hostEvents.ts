/** Events the host sends to the page. */
export const HostEvent = {
  authorized: "zumra://authorized",
  replace: "zumra://replace",
  deepLink: "deep-link://new-url",
} as const;

/** The payload of "zumra://replace". */
export interface RoutePayload {
  route: string;
}
