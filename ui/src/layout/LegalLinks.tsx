import { useEnvironment } from "../environment/EnvironmentProvider";
import type { EnvironmentProfile } from "../environment/EnvironmentProfile";
import { ExternalLink } from "./ExternalLink";

export interface LegalLink {
  label: string;
  address: string;
}

export function legalLinks(profile: EnvironmentProfile): LegalLink[] {
  return [
    { label: "Imprint", address: profile.remotePath("/imprint") },
    { label: "Contact support", address: profile.remotePath("/contact-support") },
    { label: "Privacy policy", address: profile.remotePath("/privacy-policy") },
    { label: "Acceptable use policy", address: profile.remotePath("/acceptable-use-policy") },
    { label: "Terms of service", address: profile.termsUrl },
    { label: "Release notes", address: profile.releaseNotesUrl },
  ];
}

export function LegalLinks() {
  const profile = useEnvironment();
  return (
    <nav className="legal-links" aria-label="Legal">
      {legalLinks(profile).map(({ label, address }) => (
        <ExternalLink key={label} href={address} className="legal-links__item">
          {label}
        </ExternalLink>
      ))}
    </nav>
  );
}
