export type EnvironmentName = "prod" | "uat" | "stg" | "qa";
export type RuntimeEnv = "production" | "uat" | "staging" | "qa";

export interface UserPoolSettings {
  region: string;
  userPoolId: string;
  clientId: string;
}

export interface OidcSettings {
  authority: string;
  clientId: string;
  redirectUri: string;
  postLogoutRedirectUri: string;
}

/** The back-end one run of the program talks to. */
export interface EnvironmentProfile {
  name: EnvironmentName;
  runtimeEnv: RuntimeEnv;
  apiUrl: string;
  webUrl: string;
  appSlug: string;
  appVersion: string;
  userPool: UserPoolSettings;
  oidc: OidcSettings;
  /** Pages that the platform's web application publishes beside this environment. */
  termsUrl: string;
  releaseNotesUrl: string;
  /** The address of one of the platform's web pages, e.g. remotePath("/imprint"). */
  remotePath(path: string): string;
}
