import { useEffect, useState, type ReactNode } from "react";
import { useDeepLinkRouting } from "../bridge/useDeepLinkRouting";
import { useNoSleep } from "../bridge/useNoSleep";
import type { EnvironmentProfile } from "../environment/EnvironmentProfile";
import { EnvironmentProvider } from "../environment/EnvironmentProvider";
import { loadEnvironmentConfig } from "../environment/loadEnvironmentConfig";

/**
 * The interface's entry. Until the host has said which back-end this run uses,
 * nothing is rendered; if it never says (a bad argument), the window stays blank.
 */
export function AppRoot({ children }: { children: ReactNode }) {
  useNoSleep();
  useDeepLinkRouting();
  const [profile, setProfile] = useState<EnvironmentProfile | null>(null);

  useEffect(() => {
    // Not caught on purpose: without a profile there is nothing sensible to show.
    void loadEnvironmentConfig().then(setProfile);
  }, []);

  return profile ? <EnvironmentProvider profile={profile}>{children}</EnvironmentProvider> : null;
}
