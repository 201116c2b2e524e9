import { readFileSync } from "node:fs";
import { readDeployment } from "./deployment.mjs";

const { version } = JSON.parse(readFileSync(new URL("./package.json", import.meta.url), "utf8"));

/** @type {import('next').NextConfig} */
const nextConfig = {
  output: "export",
  distDir: ".next",
  // The host serves "/login" from "login.html"; folders with index files would not match.
  trailingSlash: false,
  // Effects that talk to the host (sleep blocking, the update check) must run once per mount, in dev too.
  reactStrictMode: false,
  images: { unoptimized: true },
  poweredByHeader: false,
  // Keep next dev from writing assistant instruction files into the tree.
  agentRules: false,
  experimental: { agentUpgrade: false },
  env: {
    ZT_DEPLOYMENT: JSON.stringify(readDeployment()),
    ZT_APP_VERSION: version,
  },
};

export default nextConfig;
