// Who is calling: the key the program is built with (apikey header) and,
// when signed in, the access token. Every route module asks here first.
import type { IncomingMessage } from "node:http";
import type pg from "pg";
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

const UUID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i;

// The database role a request runs as. No token, or the publishable key as
// bearer, means nobody is signed in (anon). A token that fails its checks is
// refused outright rather than downgraded to anon, so an expired session
// shows up as such instead of as an empty answer. A member's token also
// needs its session to be alive: signing out, or a refresh token's reuse,
// ends it before the token expires.
export async function resolveCaller(
  req: IncomingMessage,
  config: Config,
  pool: pg.Pool,
  nowSeconds: number,
): Promise<Caller> {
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
  if (role === "authenticated" && !(await sessionIsAlive(pool, claims))) {
    throw new HttpError(401, "session_not_found", "JWT session has ended (signed out or revoked)");
  }
  return { role: role as DatabaseRole, claims };
}

async function sessionIsAlive(pool: pg.Pool, claims: Claims): Promise<boolean> {
  const sessionId = claims.session_id;
  if (typeof sessionId !== "string" || !UUID.test(sessionId) || !UUID.test(claims.sub ?? "")) return false;
  const { rows } = await pool.query<{ alive: boolean }>(
    "select exists (select 1 from auth.sessions where id = $1::uuid and user_id = $2::uuid) as alive",
    [sessionId, claims.sub],
  );
  return rows[0]?.alive === true;
}
