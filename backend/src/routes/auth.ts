// /auth/v1: accounts, password sign-in, sessions with rotating refresh
// tokens, e-mail links (kept in auth.outbox instead of being mailed).
// Answers carry x-supabase-api-version so the program's auth client reads the
// error `code` of the body; without that header it would ignore it.
import { createHash, randomBytes } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import bcrypt from "bcryptjs";
import type pg from "pg";
import { ALLOWED_ORIGINS } from "../cors.ts";
import { bearerToken, HttpError, readBody, sendJson, unstorableTextError } from "../http.ts";
import { JwtError, signJwt, verifyJwt, type Claims } from "../jwt.ts";
import type { RequestContext, Route, RouteModule } from "../router.ts";
import { requireApiKey } from "../caller.ts";

export const API_VERSION = "2024-01-01";
const VERSION_HEADER = { "x-supabase-api-version": API_VERSION };

// Cost 10: about 50-100 ms per hash here, the usual trade-off for interactive sign-in.
export const BCRYPT_COST = 10;
const MIN_PASSWORD_LENGTH = 6;
// One e-mail of a kind per account per minute, so the outbox cannot be flooded.
const EMAIL_INTERVAL_SECONDS = 60;
// Failed password sign-ins allowed per address in a window, against guessing.
export const SIGN_IN_FAILURES_ALLOWED = 10;
const SIGN_IN_WINDOW_SECONDS = 300;
const LINK_LIFETIME_SECONDS: Record<LinkKind, number> = { signup: 86_400, email_change: 86_400, recovery: 3600 };

type LinkKind = "signup" | "recovery" | "email_change";

class AuthError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
  ) {
    super(message);
  }
}

const invalidCredentials = () => new AuthError(400, "invalid_credentials", "Invalid login credentials");

interface UserRow {
  id: string;
  email: string;
  encrypted_password: string;
  email_confirmed_at: Date | null;
  last_sign_in_at: Date | null;
  raw_app_meta_data: Record<string, unknown>;
  raw_user_meta_data: Record<string, unknown>;
  created_at: Date;
  updated_at: Date;
}

export function hashPassword(password: string): Promise<string> {
  return bcrypt.hash(password, BCRYPT_COST);
}

function sha256(text: string): string {
  return createHash("sha256").update(text).digest("hex");
}

function newToken(): string {
  return randomBytes(32).toString("base64url");
}

function validEmail(email: string): boolean {
  return email.length <= 254 && /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(email);
}

function iso(date: Date | null | undefined): string | null {
  return date ? date.toISOString() : null;
}

function userJson(user: UserRow, extra: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    id: user.id,
    aud: "authenticated",
    role: "authenticated",
    email: user.email,
    phone: "",
    email_confirmed_at: iso(user.email_confirmed_at),
    confirmed_at: iso(user.email_confirmed_at),
    last_sign_in_at: iso(user.last_sign_in_at),
    app_metadata: user.raw_app_meta_data,
    user_metadata: user.raw_user_meta_data,
    identities: [],
    created_at: iso(user.created_at),
    updated_at: iso(user.updated_at),
    is_anonymous: false,
    ...extra,
  };
}

async function readJsonObject(req: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = await readBody(req, 64 * 1024);
  if (raw.length === 0) return {};
  let body: unknown;
  try {
    body = JSON.parse(raw.toString("utf8"));
  } catch {
    throw new AuthError(400, "bad_json", "Could not parse request body as JSON");
  }
  if (typeof body !== "object" || body === null || Array.isArray(body)) {
    throw new AuthError(400, "bad_json", "Request body must be a JSON object");
  }
  return body as Record<string, unknown>;
}

function text(body: Record<string, unknown>, key: string): string | undefined {
  const value = body[key];
  if (value === undefined || value === null) return undefined;
  if (typeof value !== "string") throw new AuthError(400, "validation_failed", `${key} must be a string`);
  return value;
}

function checkPassword(password: string | undefined): string {
  if (password === undefined || password === "") {
    throw new AuthError(422, "validation_failed", "Password is required");
  }
  if ([...password].length < MIN_PASSWORD_LENGTH) {
    throw new AuthError(422, "weak_password", `Password should be at least ${MIN_PASSWORD_LENGTH} characters.`);
  }
  // bcrypt reads 72 bytes only: a longer password would be partly ignored.
  if (Buffer.byteLength(password) > 72) {
    throw new AuthError(422, "validation_failed", "Password cannot be longer than 72 bytes");
  }
  return password;
}

function checkEmail(email: string | undefined): string {
  const trimmed = (email ?? "").trim();
  if (!validEmail(trimmed)) throw new AuthError(400, "email_address_invalid", "Unable to validate email address: invalid format");
  return trimmed;
}

export const authRoutes: RouteModule = (deps) => {
  const { pool, config } = deps;
  const nowSeconds = () => Math.floor(deps.now() / 1000);
  // Compared against when the address is unknown, so a wrong address takes
  // as long as a wrong password and does not reveal which accounts exist.
  let dummyHash: Promise<string> | undefined;
  // Failed sign-ins per address as the database folds it: {count, window start}. In memory:
  // a restart forgets them, which is acceptable for a local backend.
  const failures = new Map<string, { count: number; since: number }>();

  function recentFailures(email: string): { count: number; since: number } {
    const now = nowSeconds();
    if (failures.size > 10_000) {
      for (const [key, entry] of failures) if (now - entry.since >= SIGN_IN_WINDOW_SECONDS) failures.delete(key);
    }
    const entry = failures.get(email);
    if (!entry || now - entry.since >= SIGN_IN_WINDOW_SECONDS) {
      const fresh = { count: 0, since: now };
      failures.set(email, fresh);
      return fresh;
    }
    return entry;
  }

  // Where a followed link may send the browser (with tokens in the fragment):
  // only the program's own origins, never an address picked by whoever asked.
  function redirectTarget(requested: string | null): string {
    if (requested) {
      try {
        const url = new URL(requested);
        const origin = url.protocol === "app:" ? `app://${url.host}` : url.origin;
        if (ALLOWED_ORIGINS.has(origin) || origin === new URL(config.siteUrl).origin) return requested;
      } catch {
        // Unparsable: fall back to the site.
      }
    }
    return config.siteUrl;
  }

  async function issueSession(client: pg.ClientBase | pg.Pool, user: { id: string }, method: string) {
    const refreshToken = newToken();
    const { rows } = await client.query<UserRow & { session_id: string }>(
      `with s as (insert into auth.sessions (user_id) values ($1) returning id),
            r as (insert into auth.refresh_tokens (token_hash, session_id, user_id)
                  select $2, s.id, $1 from s returning session_id),
            u as (update auth.users set last_sign_in_at = now() where id = $1 returning *)
       select r.session_id, u.* from r, u`,
      [user.id, sha256(refreshToken)],
    );
    return sessionJson(rows[0]!, rows[0]!.session_id, refreshToken, method);
  }

  function sessionJson(user: UserRow, sessionId: string, refreshToken: string, method: string) {
    const iat = nowSeconds();
    const exp = iat + config.jwtExpirySeconds;
    const claims: Claims = {
      aud: "authenticated",
      exp,
      iat,
      sub: user.id,
      email: user.email,
      phone: "",
      role: "authenticated",
      app_metadata: user.raw_app_meta_data,
      user_metadata: user.raw_user_meta_data,
      aal: "aal1",
      amr: [{ method, timestamp: iat }],
      session_id: sessionId,
      is_anonymous: false,
    };
    return {
      access_token: signJwt(claims, config.jwtSecret),
      token_type: "bearer",
      expires_in: config.jwtExpirySeconds,
      expires_at: exp,
      refresh_token: refreshToken,
      user: userJson(user),
    };
  }

  // The caller's account and session from the access token. A token whose
  // session was ended (sign-out elsewhere) no longer opens /user.
  async function authenticate(req: IncomingMessage): Promise<{ user: UserRow; sessionId: string; claims: Claims }> {
    const token = bearerToken(req);
    if (!token) throw new AuthError(401, "no_authorization", "This endpoint requires a valid Bearer token");
    let claims: Claims;
    try {
      claims = verifyJwt(token, config.jwtSecret, nowSeconds());
    } catch (error) {
      if (error instanceof JwtError) throw new AuthError(401, "bad_jwt", `invalid JWT: ${error.message}`);
      throw error;
    }
    if (claims.role !== "authenticated" || typeof claims.sub !== "string" || typeof claims.session_id !== "string") {
      throw new AuthError(401, "bad_jwt", "invalid JWT: not a user's access token");
    }
    const { rows } = await pool.query<UserRow & { session_found: boolean }>(
      `select u.*, exists (select 1 from auth.sessions s where s.id = $2::uuid and s.user_id = u.id) as session_found
         from auth.users u where u.id = $1::uuid`,
      [claims.sub, claims.session_id],
    );
    const row = rows[0];
    if (!row) throw new AuthError(403, "user_not_found", "User from sub claim in JWT does not exist");
    if (!row.session_found) {
      throw new AuthError(403, "session_not_found", "Session from session_id claim in JWT does not exist");
    }
    return { user: row, sessionId: claims.session_id, claims };
  }

  // Writes a link token and its e-mail in one go; refuses when one of the
  // same kind went to this account less than a minute ago.
  async function sendLink(
    user: { id: string },
    kind: LinkKind,
    recipient: string,
    redirectTo: string | null,
    newEmail: string | null = null,
  ): Promise<void> {
    const token = newToken();
    const linkPath =
      `/auth/v1/verify?token=${token}&type=${kind}` + `&redirect_to=${encodeURIComponent(redirectTarget(redirectTo))}`;
    const subject = { signup: "Confirm your signup", recovery: "Reset your password", email_change: "Confirm email change" }[kind];
    const { rowCount } = await pool.query(
      `with recent as (
         select 1 from auth.one_time_tokens
          where user_id = $1 and kind = $2 and created_at > now() - make_interval(secs => $7)
       ), t as (
         insert into auth.one_time_tokens (user_id, kind, token_hash, new_email)
         select $1, $2, $3, $4 where not exists (select 1 from recent)
         returning id
       )
       insert into auth.outbox (recipient, kind, subject, link_path)
       select $5, $2, $8, $6 from t`,
      [user.id, kind, sha256(token), newEmail, recipient, linkPath, EMAIL_INTERVAL_SECONDS, subject],
    );
    if (rowCount === 0) {
      throw new AuthError(
        429,
        "over_email_send_rate_limit",
        `For security purposes, you can only request this after ${EMAIL_INTERVAL_SECONDS} seconds.`,
      );
    }
  }

  async function passwordGrant(body: Record<string, unknown>) {
    const email = (text(body, "email") ?? "").trim();
    const password = text(body, "password") ?? "";
    if (email === "" || password === "") throw invalidCredentials();
    // Failures are counted under the address as the database folds it for the
    // lookup, so no variant of its letters opens a fresh counter for one account.
    const { rows } = await pool.query<UserRow & { folded: string }>(
      `select lower($1::text) as folded, u.*
         from (select 1) as one left join auth.users u on lower(u.email) = lower($1::text)`,
      [email],
    );
    const attempts = recentFailures(rows[0]!.folded);
    // Checked before the password, so a guess past the limit learns nothing.
    if (attempts.count >= SIGN_IN_FAILURES_ALLOWED) {
      throw new AuthError(429, "over_request_rate_limit", "Request rate limit reached");
    }
    const user = rows[0]!.id === null ? undefined : rows[0];
    dummyHash ??= hashPassword(newToken());
    const matches = await bcrypt.compare(password, user?.encrypted_password ?? (await dummyHash));
    if (!user || !matches) {
      attempts.count += 1;
      throw invalidCredentials();
    }
    if (!user.email_confirmed_at) throw new AuthError(400, "email_not_confirmed", "Email not confirmed");
    return issueSession(pool, user, "password");
  }

  // Each refresh token works once: it is swapped for a new one in the same
  // statement, so two racing refreshes cannot both succeed. A token used a
  // second time means it leaked or was copied, so its whole session ends.
  async function refreshGrant(body: Record<string, unknown>) {
    const token = text(body, "refresh_token") ?? "";
    if (token === "") throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    const next = newToken();
    const { rows } = await pool.query<UserRow & { session_id: string }>(
      `with old as (
         update auth.refresh_tokens set revoked = true
          where token_hash = $1 and not revoked
          returning session_id, user_id
       ), fresh as (
         insert into auth.refresh_tokens (token_hash, session_id, user_id)
         select $2, session_id, user_id from old returning session_id, user_id
       ), touched as (
         update auth.sessions set refreshed_at = now() where id in (select session_id from fresh) returning id
       )
       select fresh.session_id, u.* from fresh join auth.users u on u.id = fresh.user_id`,
      [sha256(token), sha256(next)],
    );
    const row = rows[0];
    if (row) return sessionJson(row, row.session_id, next, "token_refresh");
    const reused = await pool.query(
      "delete from auth.sessions where id in (select session_id from auth.refresh_tokens where token_hash = $1)",
      [sha256(token)],
    );
    if ((reused.rowCount ?? 0) > 0) {
      throw new AuthError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    }
    throw new AuthError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
  }

  async function signUp(body: Record<string, unknown>, redirectTo: string | null) {
    const email = checkEmail(text(body, "email"));
    const password = checkPassword(text(body, "password"));
    const data = body.data ?? {};
    if (typeof data !== "object" || data === null || Array.isArray(data)) {
      throw new AuthError(400, "validation_failed", "data must be an object");
    }
    const hash = await hashPassword(password);
    const { rows } = await pool.query<UserRow>(
      `insert into auth.users (email, encrypted_password, raw_user_meta_data, email_confirmed_at)
       values ($1, $2, $3, case when $4 then null else now() end)
       on conflict ((lower(email))) do nothing
       returning *`,
      [email, hash, JSON.stringify(data), config.emailConfirmation],
    );
    const created = rows[0];
    if (!config.emailConfirmation) {
      if (!created) throw new AuthError(422, "user_already_exists", "User already registered");
      return issueSession(pool, created, "password");
    }
    if (created) {
      await sendLink(created, "signup", email, redirectTo);
      return userJson(created, { confirmation_sent_at: new Date(deps.now()).toISOString() });
    }
    // With confirmation on, a taken address answers like a new one, so sign-up
    // cannot be used to learn who has an account; an unconfirmed owner gets the link again.
    const existing = await pool.query<UserRow>("select * from auth.users where lower(email) = lower($1)", [email]);
    const owner = existing.rows[0]!;
    if (!owner.email_confirmed_at) await sendLink(owner, "signup", owner.email, redirectTo).catch(ignoreRateLimit);
    // Nothing of the real account (id, dates, metadata) goes into this answer.
    const now = new Date(deps.now());
    return userJson({
      id: randomUuid(),
      email,
      encrypted_password: "",
      email_confirmed_at: null,
      last_sign_in_at: null,
      raw_app_meta_data: { provider: "email", providers: ["email"] },
      raw_user_meta_data: {},
      created_at: now,
      updated_at: now,
    }, { confirmation_sent_at: now.toISOString() });
  }

  async function recover(body: Record<string, unknown>, redirectTo: string | null) {
    const email = checkEmail(text(body, "email"));
    const { rows } = await pool.query<UserRow>("select * from auth.users where lower(email) = lower($1)", [email]);
    // A second request within the minute answers like any other, so recovery
    // cannot be used to learn who has an account; only the mail is held back.
    if (rows[0]) await sendLink(rows[0], "recovery", rows[0].email, redirectTo).catch(ignoreRateLimit);
    return {};
  }

  async function updateUser(req: IncomingMessage, body: Record<string, unknown>, redirectTo: string | null) {
    const { user } = await authenticate(req);
    let current = user;
    const extra: Record<string, unknown> = {};
    const password = text(body, "password");
    if (password !== undefined) {
      checkPassword(password);
      if (await bcrypt.compare(password, current.encrypted_password)) {
        throw new AuthError(422, "same_password", "New password should be different from the old password.");
      }
      const { rows } = await pool.query<UserRow>(
        "update auth.users set encrypted_password = $2, updated_at = now() where id = $1 returning *",
        [current.id, await hashPassword(password)],
      );
      current = rows[0]!;
    }
    const data = body.data;
    if (data !== undefined && data !== null) {
      if (typeof data !== "object" || Array.isArray(data)) throw new AuthError(400, "validation_failed", "data must be an object");
      const { rows } = await pool.query<UserRow>(
        "update auth.users set raw_user_meta_data = raw_user_meta_data || $2::jsonb, updated_at = now() where id = $1 returning *",
        [current.id, JSON.stringify(data)],
      );
      current = rows[0]!;
    }
    const emailField = text(body, "email");
    if (emailField !== undefined) {
      const email = checkEmail(emailField);
      if (email.toLowerCase() !== current.email.toLowerCase()) {
        const taken = await pool.query("select 1 from auth.users where lower(email) = lower($1) and id <> $2", [email, current.id]);
        if ((taken.rowCount ?? 0) > 0) {
          throw new AuthError(422, "email_exists", "A user with this email address has already been registered");
        }
        if (config.emailConfirmation) {
          // The address changes only when the link sent to it is followed.
          await sendLink(current, "email_change", email, redirectTo, email);
          extra.new_email = email;
          extra.email_change_sent_at = new Date(deps.now()).toISOString();
        } else {
          current = (await changeEmail(current.id, email)) ?? current;
        }
      }
    }
    return userJson(current, extra);
  }

  async function changeEmail(userId: string, email: string): Promise<UserRow | undefined> {
    try {
      const { rows } = await pool.query<UserRow>(
        "update auth.users set email = $2, updated_at = now() where id = $1 returning *",
        [userId, email],
      );
      return rows[0];
    } catch (error) {
      if ((error as { code?: string }).code === "23505") {
        throw new AuthError(422, "email_exists", "A user with this email address has already been registered");
      }
      throw error;
    }
  }

  // Spends a mailed token once (and applies what it confirms), giving a
  // session; an unknown, spent or expired one is refused the same way.
  async function useLinkToken(type: string, token: string) {
    if (!["signup", "recovery", "email_change"].includes(type) || token === "") {
      throw new AuthError(403, "otp_expired", "Email link is invalid or has expired");
    }
    const kind = type as LinkKind;
    const { rows } = await pool.query<{ user_id: string; new_email: string | null }>(
      `update auth.one_time_tokens set used_at = now()
        where token_hash = $1 and kind = $2 and used_at is null
          and created_at > now() - make_interval(secs => $3)
        returning user_id, new_email`,
      [sha256(token), kind, LINK_LIFETIME_SECONDS[kind]],
    );
    const link = rows[0];
    if (!link) throw new AuthError(403, "otp_expired", "Email link is invalid or has expired");
    if (kind === "email_change") await changeEmail(link.user_id, link.new_email!);
    // Following any link proves the address works.
    await pool.query(
      "update auth.users set email_confirmed_at = coalesce(email_confirmed_at, now()) where id = $1",
      [link.user_id],
    );
    return { kind, session: await issueSession(pool, { id: link.user_id }, kind === "recovery" ? "recovery" : "otp") };
  }

  // A followed e-mail link: use the token once, then hand the browser a
  // session in the URL fragment (never in the query, which servers log).
  async function verifyLink(url: URL, res: ServerResponse): Promise<void> {
    const target = redirectTarget(url.searchParams.get("redirect_to"));
    let used;
    try {
      used = await useLinkToken(url.searchParams.get("type") ?? "", url.searchParams.get("token") ?? "");
    } catch (error) {
      if (!(error instanceof AuthError)) throw error;
      const fragment = new URLSearchParams({ error: "access_denied", error_code: error.code, error_description: error.message });
      res.writeHead(303, { location: `${target}#${fragment.toString()}`, ...VERSION_HEADER });
      res.end();
      return;
    }
    const { kind, session } = used;
    const fragment = new URLSearchParams({
      access_token: session.access_token,
      expires_at: String(session.expires_at),
      expires_in: String(session.expires_in),
      refresh_token: session.refresh_token,
      token_type: "bearer",
      type: kind,
    });
    res.writeHead(303, { location: `${target}#${fragment.toString()}`, ...VERSION_HEADER });
    res.end();
  }

  // The same token sent by a program (`verifyOtp({ token_hash, type })`), as
  // the link's `token` value: the answer is the session itself. Mailed links
  // carry no six-digit code here, so an address with a code is refused.
  async function verifyToken(body: Record<string, unknown>) {
    const tokenHash = text(body, "token_hash");
    if (tokenHash === undefined) {
      throw new AuthError(403, "otp_expired", "Token has expired or is invalid");
    }
    return (await useLinkToken(text(body, "type") ?? "", tokenHash)).session;
  }

  // Every auth answer, error or not, carries the API version header and the
  // body the auth client parses ({code, msg} for errors).
  // `open`: reached from a link in an e-mail, where no key can be sent.
  const route = (method: string, path: string, run: (ctx: RequestContext) => Promise<unknown>, open = false): Route => ({
    method,
    path,
    handler: async (ctx) => {
      try {
        if (!open) requireApiKey(ctx.req, config, nowSeconds());
        const answer = await run(ctx);
        if (ctx.res.headersSent) return;
        if (answer === undefined) {
          ctx.res.writeHead(204, VERSION_HEADER);
          ctx.res.end();
        } else {
          sendJson(ctx.res, 200, answer, VERSION_HEADER);
        }
      } catch (error) {
        const asHttp = error instanceof HttpError ? error : unstorableTextError(error);
        const failure =
          error instanceof AuthError ? error : asHttp ? new AuthError(asHttp.status, asHttp.code, asHttp.message) : undefined;
        if (!failure) throw error;
        sendJson(ctx.res, failure.status, { code: failure.code, error_code: failure.code, msg: failure.message }, {
          ...VERSION_HEADER,
          ...(asHttp?.headers ?? {}),
        });
      }
    },
  });

  return [
    route("POST", "/auth/v1/token", async ({ req, url }) => {
      const body = await readJsonObject(req);
      const grant = url.searchParams.get("grant_type");
      if (grant === "password") return passwordGrant(body);
      if (grant === "refresh_token") return refreshGrant(body);
      throw new AuthError(400, "unsupported_grant_type", "unsupported_grant_type");
    }),
    route("POST", "/auth/v1/signup", async ({ req, url }) => signUp(await readJsonObject(req), url.searchParams.get("redirect_to"))),
    route("POST", "/auth/v1/recover", async ({ req, url }) => recover(await readJsonObject(req), url.searchParams.get("redirect_to"))),
    route("GET", "/auth/v1/user", async ({ req }) => userJson((await authenticate(req)).user)),
    route("PUT", "/auth/v1/user", async ({ req, url }) =>
      updateUser(req, await readJsonObject(req), url.searchParams.get("redirect_to")),
    ),
    route("POST", "/auth/v1/logout", async ({ req, url }) => {
      const { user, sessionId } = await authenticate(req);
      const scope = url.searchParams.get("scope") ?? "global";
      if (scope === "global") {
        await pool.query("delete from auth.sessions where user_id = $1", [user.id]);
      } else if (scope === "local") {
        await pool.query("delete from auth.sessions where id = $1", [sessionId]);
      } else if (scope === "others") {
        await pool.query("delete from auth.sessions where user_id = $1 and id <> $2", [user.id, sessionId]);
      } else {
        throw new AuthError(400, "validation_failed", "scope must be global, local or others");
      }
      return undefined;
    }),
    route("POST", "/auth/v1/verify", async ({ req }) => verifyToken(await readJsonObject(req))),
    route(
      "GET",
      "/auth/v1/verify",
      async ({ url, res }) => {
        await verifyLink(url, res);
      },
      true,
    ),
  ];
};

function ignoreRateLimit(error: unknown): void {
  if (!(error instanceof AuthError && error.status === 429)) throw error;
}

function randomUuid(): string {
  return globalThis.crypto.randomUUID();
}
