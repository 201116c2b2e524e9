import { useEffect, useState, type ReactNode } from "react";
import { useDeepLinkRouting } from "../bridge/useDeepLinkRouting";
import { useNoSleep } from "../bridge/useNoSleep";
import type { EnvironmentProfile } from "../environment/EnvironmentProfile";
import { EnvironmentProvider } from "../environment/EnvironmentProvider";
import { environmentFailure, loadEnvironmentConfig } from "../environment/loadEnvironmentConfig";
import { ServerErrorPage } from "../errors/ServerErrorPage";

type Start = { profile: EnvironmentProfile } | { failure: { message: string; hint: string } };

/**
 * The interface's entry. Until the host has said which back-end this run uses,
 * nothing is rendered; if it cannot say (a bad argument), the window tells why
 * and offers Close: a relaunch would start with the same arguments.
 */
export function AppRoot({ children }: { children: ReactNode }) {
  useNoSleep();
  useDeepLinkRouting();
  const [start, setStart] = useState<Start | null>(null);

  useEffect(() => {
    loadEnvironmentConfig().then(
      (profile) => setStart({ profile }),
      (reason: unknown) => {
        console.error("[config]: no environment:", reason);
        setStart({ failure: environmentFailure(reason) });
      },
    );
  }, []);

  if (start === null) return null;
  if ("failure" in start)
    return (
      <ServerErrorPage
        title="Zelk Trelvo cannot start"
        message={start.failure.message}
        hint={start.failure.hint}
        relaunch={false}
      />
    );
  return <EnvironmentProvider profile={start.profile}>{children}</EnvironmentProvider>;
}
