// Who is calling: the key the program is built with (apikey header) and,
// when signed in, the access token. Every route module asks here first.
import type { IncomingMessage } from "node:http";
import type { Config } from "./config.ts";
import { bearerToken, HttpError } from "./http.ts";
import { JwtError, looksLikeJwt, verifyJwt, type Claims } from "./jwt.ts";

export type DatabaseRole = "anon" | "authenticated" | "service_role";

export interface Caller {
  role: DatabaseRole;
  claims: Claims;
}

const ROLES: ReadonlySet<string> = new Set(["anon", "authenticated", "service_role"]);

// The apikey header must be the publishable key, or a token signed with our
// secret (server-side tools use a service_role token in both headers).
export function requireApiKey(req: IncomingMessage, config: Config, nowSeconds: number): void {
  const key = req.headers.apikey;
  if (typeof key !== "string" || key === "") {
    throw new HttpError(401, "no_api_key", "No API key found in request");
  }
  if (key === config.publishableKey) return;
  if (looksLikeJwt(key)) {
    try {
      verifyJwt(key, config.jwtSecret, nowSeconds);
      return;
    } catch (error) {
      if (!(error instanceof JwtError)) throw error;
    }
  }
  throw new HttpError(401, "invalid_api_key", "Invalid API key");
}

// The database role a request runs as. No token, or the publishable key as
// bearer, means nobody is signed in (anon). A token that fails its checks is
// refused outright rather than downgraded to anon, so an expired session
// shows up as such instead of as an empty answer.
export function resolveCaller(req: IncomingMessage, config: Config, nowSeconds: number): Caller {
  requireApiKey(req, config, nowSeconds);
  const token = bearerToken(req);
  if (token === undefined || token === config.publishableKey) return { role: "anon", claims: { role: "anon" } };
  let claims: Claims;
  try {
    claims = verifyJwt(token, config.jwtSecret, nowSeconds);
  } catch (error) {
    if (!(error instanceof JwtError)) throw error;
    throw new HttpError(401, error.reason === "expired" ? "PGRST303" : "PGRST301", error.reason === "expired" ? "JWT expired" : `JWT invalid: ${error.message}`);
  }
  const role = claims.role;
  if (typeof role !== "string" || !ROLES.has(role)) {
    throw new HttpError(401, "PGRST301", "JWT role is not one this backend knows");
  }
  if (role === "authenticated" && typeof claims.sub !== "string") {
    throw new HttpError(401, "PGRST301", "JWT of a signed-in user has no sub claim");
  }
  return { role: role as DatabaseRole, claims };
}
