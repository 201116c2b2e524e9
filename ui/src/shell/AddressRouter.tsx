import { useEffect, useState, type ReactNode } from "react";
import { useRouter } from "next/router";
import { routeForAddress } from "./addressRoute";

/**
 * Shows the page the window's address names. Until a misrouted start page has
 * been replaced, nothing renders, so its guards never act on the wrong page.
 */
export function AddressRouter({ children }: { children: ReactNode }) {
  const router = useRouter();
  const [settled, setSettled] = useState(false);

  useEffect(() => {
    if (!router.isReady) return;
    const { pathname, search, hash } = window.location;
    const route = routeForAddress(router.pathname, pathname);
    if (!route) {
      setSettled(true);
      return;
    }
    void router.replace(route, pathname + search + hash).finally(() => setSettled(true));
    // Only the first page of a load can be misrouted.
  }, [router.isReady]);

  return settled ? <>{children}</> : null;
}
