import { useEffect, useRef, type KeyboardEvent } from "react";
import type { SignedInUser } from "../account/User";
import { useEnvironment } from "../environment/EnvironmentProvider";
import { logout } from "../shell/windowFlow";
import { LegalLinks } from "./LegalLinks";

function initials(user: SignedInUser): string {
  const source = user.name.trim() || user.email;
  return source
    .split(/\s+/)
    .slice(0, 2)
    .map((part) => part[0]?.toUpperCase() ?? "")
    .join("");
}

/** The user's initials, and the name a screen reader gives the button around them. */
export function Avatar({ user, label }: { user: SignedInUser; label: string }) {
  return (
    <>
      <span className="avatar">{initials(user)}</span>
      <span className="visually-hidden">{label}</span>
    </>
  );
}

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), [tabindex]:not([tabindex="-1"])';

/**
 * A modal panel: it takes the focus when it opens, keeps Tab inside, closes on
 * Escape; whoever opened it gets the focus back through `onClose`.
 */
export function AccountDrawer({ user, onClose }: { user: SignedInUser; onClose: () => void }) {
  const environment = useEnvironment();
  const panel = useRef<HTMLElement>(null);

  useEffect(() => {
    panel.current?.querySelector<HTMLElement>(FOCUSABLE)?.focus();
  }, []);

  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Escape") {
      event.preventDefault();
      onClose();
      return;
    }
    if (event.key !== "Tab" || !panel.current) return;
    const focusable = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE));
    if (focusable.length === 0) return;
    const at = focusable.indexOf(document.activeElement as HTMLElement);
    const next = event.shiftKey ? (at <= 0 ? focusable.length - 1 : at - 1) : (at + 1) % focusable.length;
    event.preventDefault();
    focusable[next]?.focus();
  };

  return (
    <div className="drawer" role="presentation" onKeyDown={onKeyDown}>
      <div className="drawer__scrim" onClick={onClose} />
      <aside ref={panel} className="drawer__panel" role="dialog" aria-modal="true" aria-label="Account">
        <div className="drawer__user">
          <span className="avatar" aria-hidden="true">
            {initials(user)}
          </span>
          <div>
            <div className="drawer__name">{user.name || user.email}</div>
            <div className="drawer__email">{user.email}</div>
          </div>
        </div>
        <button type="button" className="drawer__item" onClick={logout}>
          Logout
        </button>
        <div className="drawer__spacer" />
        <LegalLinks />
        <div className="drawer__version">
          Zelk Trelvo {environment.appVersion}
          {environment.name !== "prod" && <span className="env-badge">{environment.name.toUpperCase()}</span>}
        </div>
      </aside>
    </div>
  );
}
