import type { MouseEvent, ReactNode } from "react";
import { openInBrowser } from "../shell/openInBrowser";

/** A link to a page outside the interface, opened in the system browser. */
export function ExternalLink({ href, children, className }: { href: string; children: ReactNode; className?: string }) {
  const open = (event: MouseEvent<HTMLAnchorElement>) => {
    event.preventDefault();
    openInBrowser(href);
  };
  return (
    <a href={href} onClick={open} className={className ?? "link"} rel="noreferrer">
      {children}
    </a>
  );
}
