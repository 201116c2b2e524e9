import { useEffect, useRef } from "react";
import { useRouter } from "next/router";
import { NativeProxy } from "./NativeProxy";
import { HostEvent } from "./hostEvents";
import { subscribeWhileMounted } from "./subscribe";

const SCHEME_PREFIX = "zelk-zumra://";
const SIGN_IN_LINK_PREFIX = "zelk-zumra://auth/oidc";
const SIGN_IN_ROUTE_PREFIX = "/auth/oidc";

export interface DeepLinkContext {
  isWindowVisible(): Promise<boolean | undefined>;
  currentPath(): string;
  push(route: string): void;
}

/** The route a deep link stands for, or null for links the interface does not follow. */
export function deepLinkRoute(url: string): string | null {
  return url.startsWith(SIGN_IN_LINK_PREFIX) ? url.replace(SCHEME_PREFIX, "/") : null;
}

/**
 * Sign-in links are followed only while the user is looking at a sign-in page
 * in a visible window, so a stale or stray link cannot move the interface.
 */
export function createDeepLinkHandler(context: DeepLinkContext): (urls: unknown) => void {
  return (urls) => {
    if (!Array.isArray(urls)) return;
    for (const url of urls) {
      if (typeof url !== "string") continue;
      const route = deepLinkRoute(url);
      if (route === null) continue;
      context.isWindowVisible().then(
        (visible) => {
          if (visible === true && context.currentPath().startsWith(SIGN_IN_ROUTE_PREFIX)) context.push(route);
          else console.info("[deep-link]: ignored", url);
        },
        (error: unknown) => console.warn("[deep-link]: visibility check failed, dropping", url, error),
      );
    }
  };
}

/** Turns sign-in callbacks that reach the running program into routes. */
export function useDeepLinkRouting(): void {
  const router = useRouter();
  const latest = useRef(router);
  latest.current = router;

  useEffect(() => {
    const handle = createDeepLinkHandler({
      isWindowVisible: () => NativeProxy.invoke<boolean>("plugin:window|is_visible"),
      currentPath: () => latest.current.asPath,
      push: (route) => void latest.current.push(route),
    });
    return subscribeWhileMounted<unknown>(HostEvent.deepLink, ({ payload }) => handle(payload));
  }, []);
}
