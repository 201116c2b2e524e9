// Deployment values of the four back-end environments. They are fixed when the
// interface is built (read here from NEXT_PUBLIC_ZT_* variables, with the
// defaults below) and end up in the exported scripts; nothing is read at run time.
const ENVIRONMENTS = {
  prod: { host: "zelk-cloud.example", runtimeEnv: "production", region: "eu-central-1" },
  uat: { host: "uat.zelk-cloud.example", runtimeEnv: "uat", region: "eu-central-1" },
  stg: { host: "stg.zelk-cloud.example", runtimeEnv: "staging", region: "eu-central-1" },
  qa: { host: "qa.zelk-cloud.example", runtimeEnv: "qa", region: "eu-central-1" },
};

function environment(name, { host, runtimeEnv, region }, env) {
  const key = (setting) => `NEXT_PUBLIC_ZT_${name.toUpperCase()}_${setting}`;
  const read = (setting, fallback) => env[key(setting)] || fallback;
  return {
    runtimeEnv,
    apiUrl: read("API_URL", `https://api.${host}/graphql`),
    webUrl: read("WEB_URL", `https://app.${host}`),
    userPool: {
      region: read("USER_POOL_REGION", region),
      userPoolId: read("USER_POOL_ID", `${region}_Zt${name}Pool`),
      clientId: read("USER_POOL_CLIENT_ID", `zt-${name}-user-pool-client`),
    },
    oidc: {
      authority: read("OIDC_AUTHORITY", `https://auth.${host}`),
      clientId: read("OIDC_CLIENT_ID", `zt-${name}-desktop`),
    },
  };
}

/** The settings the interface is built with, as one JSON-ready value. */
export function readDeployment(env = process.env) {
  return {
    appSlug: env.NEXT_PUBLIC_ZT_APP_SLUG || "zelk-trelvo",
    environments: Object.fromEntries(
      Object.entries(ENVIRONMENTS).map(([name, defaults]) => [name, environment(name, defaults, env)]),
    ),
    termsUrl: env.NEXT_PUBLIC_ZT_TERMS_URL || "https://zelk-cloud.example/terms-of-service",
    releaseNotesUrl: env.NEXT_PUBLIC_ZT_RELEASE_NOTES_URL || "https://zelk-cloud.example/release-notes/zelk-trelvo",
  };
}
