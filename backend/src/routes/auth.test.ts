import { AuthApiError, type SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { SIGN_IN_FAILURES_ALLOWED } from "./auth.ts";
import { keyHeaders, startBackend, type TestBackend } from "../test-support/backend.ts";

let backend: TestBackend;
let open: TestBackend;
beforeAll(async () => {
  [backend, open] = await Promise.all([startBackend(), startBackend({ emailConfirmation: false })]);
});
afterAll(async () => {
  await Promise.all([backend?.close(), open?.close()]);
});

let counter = 0;
const address = (name: string) => `${name}.${++counter}@example.test`;

function claimsOf(token: string): Record<string, unknown> {
  return JSON.parse(Buffer.from(token.split(".")[1]!, "base64url").toString("utf8"));
}

async function signedIn(email: string, password: string): Promise<SupabaseClient> {
  const client = backend.client();
  const { error } = await client.auth.signInWithPassword({ email, password });
  expect(error).toBeNull();
  return client;
}

// The newest link mailed to an address; followed without following the redirect.
async function followLastLink(target: TestBackend, recipient: string, replaceRedirect?: string) {
  const { rows } = await target.db.query<{ link_path: string; kind: string }>(
    "select link_path, kind from auth.outbox where recipient = $1 order by id desc limit 1",
    [recipient],
  );
  expect(rows, `an e-mail to ${recipient}`).toHaveLength(1);
  const link = new URL(rows[0]!.link_path, target.url);
  if (replaceRedirect !== undefined) link.searchParams.set("redirect_to", replaceRedirect);
  const res = await fetch(link, { redirect: "manual" });
  expect(res.status).toBe(303);
  const location = res.headers.get("location")!;
  const [base, fragment] = location.split("#") as [string, string];
  return { kind: rows[0]!.kind, base, params: Object.fromEntries(new URLSearchParams(fragment)) };
}

async function useUpSignInFailures(client: SupabaseClient, email: string): Promise<void> {
  for (let i = 0; i < SIGN_IN_FAILURES_ALLOWED; i++) {
    expect((await client.auth.signInWithPassword({ email, password: `guess ${i}` })).error?.code).toBe("invalid_credentials");
  }
}

async function outboxCount(target: TestBackend, recipient: string): Promise<number> {
  const { rows } = await target.db.query("select count(*)::int as n from auth.outbox where recipient = $1", [recipient]);
  return rows[0].n;
}

describe("password sign-in", () => {
  it("gives a session whose access token names the account, and the user it belongs to", async () => {
    const email = address("ana");
    const id = await backend.createUser(email, "correct horse");
    const client = backend.client();
    const { data, error } = await client.auth.signInWithPassword({ email: email.toUpperCase(), password: "correct horse" });
    expect(error).toBeNull();
    expect(data.user).toMatchObject({ id, email, aud: "authenticated", role: "authenticated" });
    const claims = claimsOf(data.session!.access_token);
    expect(claims).toMatchObject({ sub: id, role: "authenticated", aud: "authenticated", email });
    expect(Number(claims.exp) - Number(claims.iat)).toBe(3600);
    expect(typeof claims.session_id).toBe("string");

    const user = await client.auth.getUser();
    expect(user.error).toBeNull();
    expect(user.data.user).toMatchObject({ id, email });
  });

  it.each([
    { case: "wrong password", password: "wrong horse", known: true, status: 400, code: "invalid_credentials" },
    { case: "unknown address", password: "correct horse", known: false, status: 400, code: "invalid_credentials" },
    { case: "empty password", password: "", known: true, status: 400, code: "invalid_credentials" },
  ])("refuses a $case with the code the client classifies", async ({ password, known, status, code }) => {
    const email = address("bo");
    if (known) await backend.createUser(email, "correct horse");
    const { data, error } = await backend.client().auth.signInWithPassword({ email, password });
    expect(data.session).toBeNull();
    expect(error).toBeInstanceOf(AuthApiError);
    expect({ status: error!.status, code: error!.code }).toEqual({ status, code });
  });

  it("refuses an account whose address is not confirmed yet", async () => {
    const email = address("cy");
    await backend.createUser(email, "correct horse", { confirmed: false });
    const { error } = await backend.client().auth.signInWithPassword({ email, password: "correct horse" });
    expect({ status: error!.status, code: error!.code }).toEqual({ status: 400, code: "email_not_confirmed" });
  });

  it("stops answering guesses for an address after repeated failures, until the window passes", async () => {
    const email = address("guess");
    await backend.createUser(email, "correct horse");
    const client = backend.client();
    await useUpSignInFailures(client, email);
    const blocked = await client.auth.signInWithPassword({ email: email.toUpperCase(), password: "correct horse" });
    expect({ status: blocked.error?.status, code: blocked.error?.code }).toEqual({ status: 429, code: "over_request_rate_limit" });
    // Other addresses are unaffected.
    const other = address("other");
    await backend.createUser(other, "correct horse");
    expect((await client.auth.signInWithPassword({ email: other, password: "correct horse" })).error).toBeNull();

    backend.advance(301);
    try {
      expect((await client.auth.signInWithPassword({ email, password: "correct horse" })).error).toBeNull();
    } finally {
      backend.advance(-301);
    }
  });

  it("counts failures for an address written with another case variant of a letter as for the address itself", async () => {
    const email = address("lina");
    await backend.createUser(email, "correct horse");
    const client = backend.client();
    await useUpSignInFailures(client, email);
    // U+0130 (capital I with a dot) folds to a plain "i" in the lookup.
    const variant = await client.auth.signInWithPassword({ email: email.replace("i", "\u0130"), password: "correct horse" });
    expect({ status: variant.error?.status, code: variant.error?.code }).toEqual({ status: 429, code: "over_request_rate_limit" });
  }, 30_000);

  it("refuses requests without the publishable key", async () => {
    const res = await fetch(`${backend.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers: { "content-type": "application/json", apikey: "sb_publishable_someone-elses-key" },
      body: JSON.stringify({ email: "x@example.test", password: "whatever" }),
    });
    expect(res.status).toBe(401);
    expect(res.headers.get("x-supabase-api-version")).toBe("2024-01-01");
    expect(await res.json()).toMatchObject({ code: "invalid_api_key" });
  });
});

describe("sessions", () => {
  it("rotate the refresh token; reusing a spent one ends the session", async () => {
    const email = address("di");
    await backend.createUser(email, "correct horse");
    const client = await signedIn(email, "correct horse");
    const first = (await client.auth.getSession()).data.session!;

    const refreshed = await client.auth.refreshSession();
    expect(refreshed.error).toBeNull();
    const second = refreshed.data.session!;
    expect(second.refresh_token).not.toBe(first.refresh_token);
    expect(claimsOf(second.access_token).session_id).toBe(claimsOf(first.access_token).session_id);

    const replay = await backend.client().auth.refreshSession({ refresh_token: first.refresh_token });
    expect(replay.error?.code).toBe("refresh_token_already_used");
    // The replay revoked the family: the legitimate newer token is dead too.
    const after = await backend.client().auth.refreshSession({ refresh_token: second.refresh_token });
    expect(after.error?.code).toBe("refresh_token_not_found");

    const madeUp = await backend.client().auth.refreshSession({ refresh_token: "not-a-token-we-issued" });
    expect({ status: madeUp.error?.status, code: madeUp.error?.code }).toEqual({ status: 400, code: "refresh_token_not_found" });
  });

  it("end everywhere on a global sign-out", async () => {
    const email = address("ed");
    await backend.createUser(email, "correct horse");
    const laptop = await signedIn(email, "correct horse");
    const desktop = await signedIn(email, "correct horse");
    const desktopSession = (await desktop.auth.getSession()).data.session!;

    expect((await laptop.auth.signOut({ scope: "global" })).error).toBeNull();
    expect((await laptop.auth.getSession()).data.session).toBeNull();

    const user = await fetch(`${backend.url}/auth/v1/user`, { headers: keyHeaders(backend, desktopSession.access_token) });
    expect(user.status).toBe(403);
    expect(await user.json()).toMatchObject({ code: "session_not_found" });
    const refresh = await backend.client().auth.refreshSession({ refresh_token: desktopSession.refresh_token });
    expect(refresh.error?.code).toBe("refresh_token_not_found");
  });

  it.each([
    {
      case: "a global sign-out",
      end: async (client: SupabaseClient) => expect((await client.auth.signOut({ scope: "global" })).error).toBeNull(),
    },
    {
      case: "a refresh token's reuse",
      end: async (client: SupabaseClient) => {
        const spent = (await client.auth.getSession()).data.session!.refresh_token;
        expect((await client.auth.refreshSession()).error).toBeNull();
        expect((await backend.client().auth.refreshSession({ refresh_token: spent })).error?.code).toBe("refresh_token_already_used");
      },
    },
  ])("after $case, the session's access token opens neither functions nor storage", async ({ end }) => {
    const email = address("ended");
    await backend.createUser(email, "correct horse");
    const client = await signedIn(email, "correct horse");
    const token = (await client.auth.getSession()).data.session!.access_token;
    const statuses = async () => {
      const rpc = await fetch(`${backend.url}/rest/v1/rpc/get_my_access_profile`, { method: "POST", headers: keyHeaders(backend, token) });
      const sign = await fetch(`${backend.url}/storage/v1/object/sign/vorameline-content-resources`, {
        method: "POST",
        headers: keyHeaders(backend, token),
        body: JSON.stringify({ expiresIn: 60, paths: ["library/anything.json"] }),
      });
      return [rpc.status, sign.status];
    };
    expect(await statuses()).toEqual([200, 200]);
    await end(client);
    expect(await statuses()).toEqual([401, 400]);
  });

  it("refuse an expired or forged access token with 401", async () => {
    const email = address("fa");
    await backend.createUser(email, "correct horse");
    const token = (await (await signedIn(email, "correct horse")).auth.getSession()).data.session!.access_token;
    const [head, body] = token.split(".");
    const forged = `${head}.${body}.${"A".repeat(43)}`;

    const check = async (bearer: string) => {
      const res = await fetch(`${backend.url}/auth/v1/user`, { headers: keyHeaders(backend, bearer) });
      return { status: res.status, code: ((await res.json()) as { code: string }).code };
    };
    expect(await check(forged)).toEqual({ status: 401, code: "bad_jwt" });
    expect((await check(token)).status).toBe(200);
    backend.advance(3601);
    try {
      expect(await check(token)).toEqual({ status: 401, code: "bad_jwt" });
    } finally {
      backend.advance(-3601);
    }
  });
});

describe("sign-up", () => {
  it("with confirmation on: no session until the mailed link is followed; a taken address answers the same", async () => {
    const email = address("gil");
    const client = backend.client();
    const { data, error } = await client.auth.signUp({ email, password: "a good password" });
    expect(error).toBeNull();
    expect(data.session).toBeNull();
    expect(data.user?.email).toBe(email);

    const early = await backend.client().auth.signInWithPassword({ email, password: "a good password" });
    expect(early.error?.code).toBe("email_not_confirmed");

    const followed = await followLastLink(backend, email);
    expect(followed.kind).toBe("signup");
    expect(followed.base).toBe(backend.config.siteUrl);
    expect(followed.params).toMatchObject({ type: "signup", token_type: "bearer" });
    expect(claimsOf(followed.params.access_token!).sub).toBe(data.user!.id);
    await signedIn(email, "a good password");

    // Nothing in the answer tells that the address already has an account.
    const again = await backend.client().auth.signUp({ email, password: "another password" });
    expect(again.error).toBeNull();
    expect(again.data.session).toBeNull();
    expect(again.data.user?.id).not.toBe(data.user!.id);
  });

  it("with confirmation off: a session at once, and a taken address is refused", async () => {
    const email = address("hal");
    const first = await open.client().auth.signUp({ email, password: "a good password" });
    expect(first.error).toBeNull();
    expect(first.data.session?.user.email).toBe(email);
    expect(await outboxCount(open, email)).toBe(0);

    const second = await open.client().auth.signUp({ email: email.toUpperCase(), password: "a good password" });
    expect({ status: second.error?.status, code: second.error?.code }).toEqual({ status: 422, code: "user_already_exists" });
  });

  it.each([
    { case: "a short password", email: "ok@example.test", password: "12345", status: 422, code: "weak_password" },
    { case: "a malformed address", email: "not-an-address", password: "a good password", status: 400, code: "email_address_invalid" },
  ])("refuses $case", async ({ email, password, status, code }) => {
    const { error } = await open.client().auth.signUp({ email, password });
    expect({ status: error?.status, code: error?.code }).toEqual({ status, code });
  });
});

describe("verifying a mailed token from the program", () => {
  // The token a link carries, read from the outbox as the mail would show it.
  async function lastToken(recipient: string): Promise<string> {
    const { rows } = await backend.db.query<{ link_path: string }>(
      "select link_path from auth.outbox where recipient = $1 order by id desc limit 1",
      [recipient],
    );
    return new URL(rows[0]!.link_path, backend.url).searchParams.get("token")!;
  }

  it("confirms the address and answers a session once; a spent, mistyped or code-only token is refused", async () => {
    const email = address("lea");
    const { data: signedUp } = await backend.client().auth.signUp({ email, password: "a good password" });
    const token = await lastToken(email);

    const wrongKind = await backend.client().auth.verifyOtp({ token_hash: token, type: "recovery" });
    expect({ status: wrongKind.error?.status, code: wrongKind.error?.code }).toEqual({ status: 403, code: "otp_expired" });

    const client = backend.client();
    const { data, error } = await client.auth.verifyOtp({ token_hash: token, type: "signup" });
    expect(error).toBeNull();
    expect(data.user).toMatchObject({ id: signedUp.user!.id, email });
    expect(claimsOf(data.session!.access_token).sub).toBe(signedUp.user!.id);
    // The session is a real one, and the address is now confirmed.
    expect((await client.auth.getUser()).data.user?.email_confirmed_at).toBeTruthy();
    expect((await backend.client().auth.signInWithPassword({ email, password: "a good password" })).error).toBeNull();

    for (const params of [
      { token_hash: token, type: "signup" as const },
      { email, token: "123456", type: "email" as const },
    ]) {
      const refused = await backend.client().auth.verifyOtp(params);
      expect({ status: refused.error?.status, code: refused.error?.code, session: refused.data.session }).toEqual({ status: 403, code: "otp_expired", session: null });
    }
  });
});

describe("password recovery", () => {
  it("mails a one-time link that signs in for a new password, redirecting only to the program's origins", async () => {
    const email = address("ida");
    await backend.createUser(email, "old password");
    const client = backend.client();
    expect((await client.auth.resetPasswordForEmail(email, { redirectTo: "app://localhost/reset" })).error).toBeNull();

    const { rows } = await backend.db.query<{ link_path: string }>("select link_path from auth.outbox where recipient = $1", [email]);
    const link = new URL(rows[0]!.link_path, backend.url);
    const toElsewhere = new URL(link);
    toElsewhere.searchParams.set("redirect_to", "https://attacker.example/steal");
    const res = await fetch(toElsewhere, { redirect: "manual" });
    const location = res.headers.get("location")!;
    expect(location.startsWith(`${backend.config.siteUrl}#`)).toBe(true);
    const params = Object.fromEntries(new URLSearchParams(location.split("#")[1]));
    expect(params.type).toBe("recovery");

    // Spent: the same link now answers an error in the fragment.
    const reused = await fetch(link, { redirect: "manual" });
    expect(reused.headers.get("location")).toMatch(/^app:\/\/localhost\/reset#error=access_denied&error_code=otp_expired/);

    const recovering = backend.client();
    expect((await recovering.auth.setSession({ access_token: params.access_token!, refresh_token: params.refresh_token! })).error).toBeNull();
    expect((await recovering.auth.updateUser({ password: "new password" })).error).toBeNull();
    expect((await backend.client().auth.signInWithPassword({ email, password: "old password" })).error?.code).toBe("invalid_credentials");
    await signedIn(email, "new password");
  });

  it("answers a known and an unknown address alike, however often asked, mailing the known one once a minute", async () => {
    const known = address("kim");
    await backend.createUser(known, "old password");
    const nobody = address("nobody");
    const answers = async (email: string) => {
      const seen = [];
      for (let i = 0; i < 2; i++) {
        const res = await fetch(`${backend.url}/auth/v1/recover`, { method: "POST", headers: keyHeaders(backend), body: JSON.stringify({ email }) });
        seen.push({ status: res.status, body: await res.text() });
      }
      return seen;
    };
    expect(await answers(known)).toEqual(await answers(nobody));
    expect([await outboxCount(backend, known), await outboxCount(backend, nobody)]).toEqual([1, 0]);
  });
});

describe("account changes", () => {
  it("change the password, refusing weak and unchanged ones", async () => {
    const email = address("jo");
    await backend.createUser(email, "first password");
    const client = await signedIn(email, "first password");
    const weak = await client.auth.updateUser({ password: "123" });
    expect(weak.error?.code).toBe("weak_password");
    const same = await client.auth.updateUser({ password: "first password" });
    expect(same.error?.code).toBe("same_password");
    expect((await client.auth.updateUser({ password: "second password" })).error).toBeNull();
    await signedIn(email, "second password");
  });

  it("change the address only once the link sent to the new one is followed", async () => {
    const email = address("kim");
    const taken = address("taken");
    await backend.createUser(email, "a good password");
    await backend.createUser(taken, "a good password");
    const client = await signedIn(email, "a good password");

    const clash = await client.auth.updateUser({ email: taken.toUpperCase() });
    expect({ status: clash.error?.status, code: clash.error?.code }).toEqual({ status: 422, code: "email_exists" });

    const wanted = address("kim.new");
    const { data, error } = await client.auth.updateUser({ email: wanted });
    expect(error).toBeNull();
    expect(data.user?.email).toBe(email);
    expect(data.user?.new_email).toBe(wanted);

    const followed = await followLastLink(backend, wanted);
    expect(followed.params.type).toBe("email_change");
    expect((await client.auth.getUser()).data.user?.email).toBe(wanted);
    await signedIn(wanted, "a good password");
    expect((await backend.client().auth.signInWithPassword({ email, password: "a good password" })).error?.code).toBe(
      "invalid_credentials",
    );
  });
});
