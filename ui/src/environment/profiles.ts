import type { EnvironmentName, EnvironmentProfile, RuntimeEnv } from "./EnvironmentProfile";

interface DeployedEnvironment {
  runtimeEnv: RuntimeEnv;
  apiUrl: string;
  webUrl: string;
  userPool: EnvironmentProfile["userPool"];
  oidc: { authority: string; clientId: string };
}

interface Deployment {
  appSlug: string;
  environments: Record<EnvironmentName, DeployedEnvironment>;
  termsUrl: string;
  releaseNotesUrl: string;
}

// Both values are written into the bundle by the build (next.config.mjs); JSON.parse only reads data.
const deployment: Deployment = JSON.parse(process.env.ZT_DEPLOYMENT ?? "null");
const appVersion = process.env.ZT_APP_VERSION ?? "0.0.0";

export const SIGN_IN_CALLBACK_URI = "zelk-zumra://auth/oidc/login-callback";
export const SIGN_OUT_CALLBACK_URI = "zelk-zumra://auth/oidc/logout-callback";

function profile(name: EnvironmentName): EnvironmentProfile {
  const deployed = deployment.environments[name];
  const webUrl = deployed.webUrl.replace(/\/+$/, "");
  return {
    name,
    runtimeEnv: deployed.runtimeEnv,
    apiUrl: deployed.apiUrl,
    webUrl,
    appSlug: deployment.appSlug,
    appVersion,
    userPool: deployed.userPool,
    oidc: { ...deployed.oidc, redirectUri: SIGN_IN_CALLBACK_URI, postLogoutRedirectUri: SIGN_OUT_CALLBACK_URI },
    termsUrl: deployment.termsUrl,
    releaseNotesUrl: deployment.releaseNotesUrl,
    remotePath: (path) => webUrl + (path.startsWith("/") ? path : `/${path}`),
  };
}

export const environmentProfiles: Record<EnvironmentName, EnvironmentProfile> = {
  prod: profile("prod"),
  uat: profile("uat"),
  stg: profile("stg"),
  qa: profile("qa"),
};
