import { createContext, useContext, type ReactNode } from "react";
import type { EnvironmentProfile } from "./EnvironmentProfile";

const EnvironmentContext = createContext<EnvironmentProfile | null>(null);

export function EnvironmentProvider({ profile, children }: { profile: EnvironmentProfile; children: ReactNode }) {
  return <EnvironmentContext.Provider value={profile}>{children}</EnvironmentContext.Provider>;
}

export function useEnvironment(): EnvironmentProfile {
  const profile = useContext(EnvironmentContext);
  if (!profile) throw new Error("useEnvironment must be used within EnvironmentProvider");
  return profile;
}
