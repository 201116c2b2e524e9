// An OpenID Connect provider on loopback that the single-sign-on round test
// signs in against: one native client (the program), one user, the provider
// package's own login and consent pages. Prints "ready" once it listens.
//
//   node provider.mjs <port> <client id>
import Provider from "oidc-provider";

const [port, clientId] = process.argv.slice(2);
const issuer = `http://127.0.0.1:${port}`;

const user = { sub: "user-ada", email: "ada@zelk.example", email_verified: true, name: "Ada Lovelace" };

const provider = new Provider(issuer, {
  clients: [
    {
      client_id: clientId,
      application_type: "native",
      token_endpoint_auth_method: "none",
      grant_types: ["authorization_code"],
      response_types: ["code"],
      redirect_uris: ["zelk-zumra://auth/oidc/login-callback"],
      post_logout_redirect_uris: ["zelk-zumra://auth/oidc/logout-callback"],
    },
  ],
  // The program's pages call the token endpoint from their own origin.
  clientBasedCORS: (_ctx, origin) => origin === "kiln://localhost",
  claims: { openid: ["sub"], email: ["email", "email_verified"], profile: ["name"] },
  findAccount: async (_ctx, id) => (id === user.sub ? { accountId: id, claims: () => user } : undefined),
  features: { devInteractions: { enabled: true } },
});
provider.proxy = false;
provider.on("server_error", (_ctx, error) => console.error(error));

provider.listen(Number(port), "127.0.0.1", () => console.log("ready"));
