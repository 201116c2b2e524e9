import { useCallback, useRef, useState, type ReactNode } from "react";
import Link from "next/link";
import { useRouter } from "next/router";
import logo from "../../assets/generated/logo.png";
import { useAccount } from "../account/AccountProvider";
import { isSignedIn } from "../account/User";
import { AccountDrawer, Avatar } from "./AccountDrawer";

const NAVIGATION = [
  { href: "/", label: "Uploads" },
  { href: "/projects", label: "Projects" },
];

/** The frame of every signed-in page: navigation, account drawer, content. */
export function AppLayout({ title, children }: { title: string; children: ReactNode }) {
  const { currentUser } = useAccount();
  const { pathname } = useRouter();
  const [drawerOpen, setDrawerOpen] = useState(false);
  const accountButton = useRef<HTMLButtonElement>(null);
  const closeDrawer = useCallback(() => {
    setDrawerOpen(false);
    accountButton.current?.focus();
  }, []);

  return (
    <div className="app-layout">
      <header className="top-bar">
        <div className="top-bar__brand">
          <img src={logo.src} width={28} height={28} alt="" />
          <span>Zelk Trelvo</span>
        </div>
        <nav className="top-bar__nav">
          {NAVIGATION.map(({ href, label }) => {
            const active = href === "/" ? pathname === "/" : pathname.startsWith(href);
            return (
              <Link key={href} href={href} className={active ? "nav-link nav-link--active" : "nav-link"}>
                {label}
              </Link>
            );
          })}
        </nav>
        {isSignedIn(currentUser) && (
          <button
            ref={accountButton}
            type="button"
            className="top-bar__account"
            onClick={() => setDrawerOpen(true)}
            aria-haspopup="dialog"
            aria-expanded={drawerOpen}
          >
            <Avatar user={currentUser} label="Account" />
          </button>
        )}
      </header>
      <main className="content">
        <h1 className="content__title">{title}</h1>
        {children}
      </main>
      {drawerOpen && isSignedIn(currentUser) && <AccountDrawer user={currentUser} onClose={closeDrawer} />}
    </div>
  );
}
