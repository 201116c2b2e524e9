import type { ReactNode } from "react";
import background from "../../assets/generated/background.png";
import logo from "../../assets/generated/logo.png";
import { useEnvironment } from "../environment/EnvironmentProvider";
import { ExternalLink } from "./ExternalLink";

/** The frame of the sign-in and sign-out pages: the card over the background artwork. */
export function SignInLayout({ title, children }: { title: string; children: ReactNode }) {
  const profile = useEnvironment();
  return (
    <main className="sign-in" style={{ backgroundImage: `url(${background.src})` }}>
      <section className="sign-in__card">
        <div className="sign-in__brand">
          <img src={logo.src} width={40} height={40} alt="" />
          <span>Zelk Trelvo</span>
          {profile.name !== "prod" && <span className="env-badge">{profile.name.toUpperCase()}</span>}
        </div>
        <h1 className="sign-in__title">{title}</h1>
        {children}
        <footer className="sign-in__footer">
          <ExternalLink href={profile.termsUrl}>Terms of service</ExternalLink>
          <span aria-hidden="true">·</span>
          <ExternalLink href={profile.remotePath("/privacy-policy")}>Privacy policy</ExternalLink>
        </footer>
      </section>
    </main>
  );
}
