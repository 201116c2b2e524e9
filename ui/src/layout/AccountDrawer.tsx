import { useEffect } from "react";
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

export function Avatar({ user }: { user: SignedInUser }) {
  return (
    <span className="avatar" aria-hidden="true">
      {initials(user)}
    </span>
  );
}

export function AccountDrawer({ user, onClose }: { user: SignedInUser; onClose: () => void }) {
  const environment = useEnvironment();
  useEffect(() => {
    const closeOnEscape = (event: KeyboardEvent) => event.key === "Escape" && onClose();
    window.addEventListener("keydown", closeOnEscape);
    return () => window.removeEventListener("keydown", closeOnEscape);
  }, [onClose]);

  return (
    <div className="drawer" role="presentation">
      <div className="drawer__scrim" onClick={onClose} />
      <aside className="drawer__panel" role="dialog" aria-label="Account">
        <div className="drawer__user">
          <Avatar user={user} />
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
