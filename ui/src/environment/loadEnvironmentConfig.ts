import { NativeProxy } from "../bridge/NativeProxy";
import type { EnvironmentName, EnvironmentProfile } from "./EnvironmentProfile";
import { environmentProfiles } from "./profiles";

/** The command-line service's answer, as far as the interface reads it. */
export interface CliMatches {
  args?: { endpoint?: { value?: string | null; occurrences?: number } };
  subcommand?: unknown;
}

function isEnvironmentName(value: string): value is EnvironmentName {
  return Object.hasOwn(environmentProfiles, value);
}

/** No argument, or "prod", means production. */
export function profileForEndpoint(value: string | null | undefined): EnvironmentProfile {
  if (value === null || value === undefined) return environmentProfiles.prod;
  if (!isEnvironmentName(value)) throw new Error(`[config]: unknown endpoint "${value}"`);
  return environmentProfiles[value];
}

/**
 * Picks the back-end from the program's first argument. A refused or failed
 * read rejects, with the host's reason: the caller says so rather than guess.
 */
export async function loadEnvironmentConfig(): Promise<EnvironmentProfile> {
  const matches = await NativeProxy.invoke<CliMatches>("plugin:cli|cli_matches");
  const selected = profileForEndpoint(matches?.args?.endpoint?.value);
  console.info("[config]: environment", selected.name, selected.apiUrl);
  return selected;
}

/** What the user is told when no environment could be chosen: the reason, and the way out. */
export function environmentFailure(reason: unknown): { message: string; hint: string } {
  const message = reason instanceof Error ? reason.message : String(reason);
  const names = Object.keys(environmentProfiles).join(", ");
  return { message, hint: `The first argument may be one of: ${names}.` };
}
