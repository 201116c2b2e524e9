import { useEffect, useRef, type ReactNode } from "react";
import { useRouter } from "next/router";
import { useAccount } from "../account/AccountProvider";
import { HostEvent, type RoutePayload } from "./hostEvents";
import { subscribeWhileMounted } from "./subscribe";

/** Gives the reloaded user time to reach every provider before the first signed-in page mounts. */
export const AUTHORIZED_REDIRECT_DELAY_MS = 500;

/** Follows the host's window-flow events for as long as pages are shown. */
export function NativeEventListener({ children }: { children: ReactNode }) {
  const router = useRouter();
  const { reloadCurrentUser } = useAccount();
  const latest = useRef({ router, reloadCurrentUser });
  latest.current = { router, reloadCurrentUser };

  useEffect(() => {
    const timers = new Set<ReturnType<typeof setTimeout>>();
    const stopAuthorized = subscribeWhileMounted<null>(HostEvent.authorized, () => {
      console.info("NativeAccessRestriction: Received authorization event.");
      void latest.current.reloadCurrentUser();
      const timer = setTimeout(() => {
        timers.delete(timer);
        void latest.current.router.replace("/");
      }, AUTHORIZED_REDIRECT_DELAY_MS);
      timers.add(timer);
    });
    const stopReplace = subscribeWhileMounted<RoutePayload>(HostEvent.replace, ({ payload }) => {
      console.info("NativeEventListener: Received route replacement:", payload.route);
      void latest.current.router.replace(payload.route);
    });
    return () => {
      stopAuthorized();
      stopReplace();
      timers.forEach(clearTimeout);
    };
  }, []);

  return <>{children}</>;
}
