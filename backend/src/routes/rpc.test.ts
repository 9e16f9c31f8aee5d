import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { signJwt } from "../jwt.ts";
import { keyHeaders, startBackend, type TestBackend } from "../test-support/backend.ts";

let backend: TestBackend;
let member: SupabaseClient;
let memberId: string;
let anon: SupabaseClient;

// Functions made for these tests only, in the test's own database.
const FIXTURES = `
  create table rpc_log (id int primary key, note text);
  create function rpc_echo(p_text text, p_count int default 7, p_tags text[] default '{}', p_doc jsonb default null)
    returns json language sql as $$ select json_build_object('text', p_text, 'count', p_count, 'tags', p_tags, 'doc', p_doc) $$;
  create function rpc_rows(p_n int) returns table (n int, label text)
    language sql as $$ select g, 'row ' || g from generate_series(1, p_n) g $$;
  create function rpc_numbers() returns setof int language sql as $$ values (3), (1), (2) $$;
  create function rpc_scalar() returns text language sql as $$ select 'plain' $$;
  create function rpc_nothing() returns void language sql as $$ select $$;
  create function rpc_caller() returns json language sql as $$
    select json_build_object(
      'role', current_user,
      'sub', nullif(current_setting('request.jwt.claims', true), '')::json ->> 'sub',
      'headers', nullif(current_setting('request.headers', true), '')::json) $$;
  create function rpc_write_then_fail(p_id int, p_fail boolean) returns void language plpgsql as $$
    begin
      insert into rpc_log values (p_id, 'written');
      if p_fail then raise exception 'stale library preferences revision'; end if;
    end $$;
  create function rpc_members_only() returns text language sql as $$ select 'secret' $$;
  create table rpc_child (parent int references rpc_log (id));
  create function rpc_orphan() returns void language sql as $$ insert into rpc_child values (-1) $$;
  create function rpc_refuse_member() returns void language plpgsql as $$
    begin raise exception 'editorial role required' using errcode = '42501', detail = 'no editor role'; end $$;
  grant all on table rpc_child to anon, authenticated;
  grant all on table rpc_log to anon, authenticated;
  revoke execute on function rpc_members_only() from public;
  grant execute on function rpc_members_only() to service_role;
`;

beforeAll(async () => {
  backend = await startBackend();
  await backend.db.query(FIXTURES);
  memberId = await backend.createUser("member@example.test", "member password");
  member = backend.client();
  const { error } = await member.auth.signInWithPassword({ email: "member@example.test", password: "member password" });
  expect(error).toBeNull();
  anon = backend.client();
});
afterAll(async () => {
  await backend?.close();
});

describe("calling a function", () => {
  it("passes named arguments, leaving absent ones to their defaults", async () => {
    expect((await anon.rpc("rpc_echo", { p_text: "ॐ namaḥ" })).data).toEqual({
      text: "ॐ namaḥ",
      count: 7,
      tags: [],
      doc: null,
    });
    const full = await anon.rpc("rpc_echo", { p_text: "a", p_count: 2, p_tags: ["x", "y"], p_doc: { k: [1] } });
    expect(full.data).toEqual({ text: "a", count: 2, tags: ["x", "y"], doc: { k: [1] } });
  });

  it.each([
    { fn: "rpc_rows", args: { p_n: 2 }, data: [{ n: 1, label: "row 1" }, { n: 2, label: "row 2" }] },
    { fn: "rpc_rows", args: { p_n: 0 }, data: [] },
    { fn: "rpc_numbers", args: {}, data: [3, 1, 2] },
    { fn: "rpc_scalar", args: {}, data: "plain" },
    { fn: "rpc_nothing", args: {}, data: null },
  ])("answers $fn($args) in the shape the client parses", async ({ fn, args, data }) => {
    const result = await anon.rpc(fn, args);
    expect(result.error).toBeNull();
    expect(result.data).toEqual(data);
  });

  it("unwraps one row for .single() and refuses it for several", async () => {
    expect((await anon.rpc("rpc_rows", { p_n: 1 }).single()).data).toEqual({ n: 1, label: "row 1" });
    const many = await anon.rpc("rpc_rows", { p_n: 2 }).single();
    expect(many.error?.code).toBe("PGRST116");
  });
});

describe("the caller", () => {
  it("runs as anon without a session and as the member with one, with the program's headers", async () => {
    expect((await anon.rpc("rpc_caller")).data).toMatchObject({ role: "anon", sub: null });
    const res = await fetch(`${backend.url}/rest/v1/rpc/rpc_caller`, {
      method: "POST",
      headers: {
        ...keyHeaders(backend, (await member.auth.getSession()).data.session!.access_token),
        "x-quillore-client-version": "0.16.3",
      },
      body: "{}",
    });
    const seen = (await res.json()) as { headers: Record<string, string> };
    expect(seen).toMatchObject({ role: "authenticated", sub: memberId, headers: { "x-quillore-client-version": "0.16.3" } });
    expect(Object.keys(seen.headers)).not.toContain("authorization");
  });

  it.each([
    { who: "nobody signed in", client: () => anon, status: 401 },
    { who: "a member", client: () => member, status: 403 },
  ])("refuses a function not granted to the role of $who", async ({ client, status }) => {
    const { data, error, status: got } = await client().rpc("rpc_members_only");
    expect(data).toBeNull();
    expect(got).toBe(status);
    expect(error).toMatchObject({ code: "42501", message: "permission denied for function rpc_members_only" });
  });

  it("runs a service_role token as service_role, and refuses expired or foreign tokens", async () => {
    const now = Math.floor(Date.now() / 1000);
    const service = signJwt({ role: "service_role", iat: now, exp: now + 60 }, backend.config.jwtSecret);
    const call = (token: string) =>
      fetch(`${backend.url}/rest/v1/rpc/rpc_members_only`, { method: "POST", headers: keyHeaders(backend, token), body: "{}" });
    const ok = await call(service);
    expect({ status: ok.status, body: await ok.json() }).toEqual({ status: 200, body: "secret" });

    const expired = await call(signJwt({ role: "service_role", iat: now - 120, exp: now - 60 }, backend.config.jwtSecret));
    expect({ status: expired.status, code: ((await expired.json()) as { code: string }).code }).toEqual({ status: 401, code: "PGRST303" });
    const foreign = await call(signJwt({ role: "service_role", iat: now, exp: now + 60 }, "another secret"));
    expect({ status: foreign.status, code: ((await foreign.json()) as { code: string }).code }).toEqual({ status: 401, code: "PGRST301" });
    const unknownRole = await call(signJwt({ role: "postgres", iat: now, exp: now + 60 }, backend.config.jwtSecret));
    expect(unknownRole.status).toBe(401);
  });
});

describe("errors", () => {
  it("roll the whole call back and carry the function's message", async () => {
    const failed = await member.rpc("rpc_write_then_fail", { p_id: 1, p_fail: true });
    expect(failed.status).toBe(400);
    expect(failed.error).toEqual({ code: "P0001", message: "stale library preferences revision", details: null, hint: null });
    expect((await backend.db.query("select count(*)::int as n from rpc_log")).rows[0].n).toBe(0);

    expect((await member.rpc("rpc_write_then_fail", { p_id: 1, p_fail: false })).error).toBeNull();
    const duplicate = await member.rpc("rpc_write_then_fail", { p_id: 1, p_fail: false });
    expect({ status: duplicate.status, code: duplicate.error?.code }).toEqual({ status: 409, code: "23505" });
  });

  it.each([
    { case: "a duplicate key", fn: "rpc_write_then_fail", args: { p_id: 9, p_fail: false }, status: 409, code: "23505", message: "the request conflicts with data already stored", details: null },
    { case: "a foreign key", fn: "rpc_orphan", args: {}, status: 409, code: "23503", message: "the request conflicts with data already stored", details: null },
    { case: "a value of the wrong type", fn: "rpc_echo", args: { p_text: "a", p_count: "many" }, status: 400, code: "22P02", message: "the request holds a value the database cannot accept", details: null },
    { case: "a refusal the function raised", fn: "rpc_refuse_member", args: {}, status: 403, code: "42501", message: "editorial role required", details: "no editor role" },
  ])("name no table or constraint for $case, passing on only what functions raise themselves", async ({ fn, args, status, code, message, details }) => {
    await member.rpc(fn, args);
    const second = await member.rpc(fn, args);
    expect({ status: second.status, error: second.error }).toEqual({ status, error: { code, message, details, hint: null } });
  });

  it.each([
    { case: "an unknown function", fn: "no_such_function", args: {} },
    { case: "an unknown argument", fn: "rpc_echo", args: { p_text: "a", p_colour: "red" } },
    { case: "a missing required argument", fn: "rpc_echo", args: { p_count: 1 } },
    { case: "a function outside schema public", fn: "pg_sleep", args: {} },
  ])("answer 404 PGRST202 for $case", async ({ fn, args }) => {
    const { status, error } = await anon.rpc(fn, args);
    expect({ status, code: error?.code }).toEqual({ status: 404, code: "PGRST202" });
  });

  it("answer 400 for a malformed body or an argument of the wrong type", async () => {
    const malformed = await fetch(`${backend.url}/rest/v1/rpc/rpc_echo`, {
      method: "POST",
      headers: keyHeaders(backend),
      body: "{not json",
    });
    expect({ status: malformed.status, code: ((await malformed.json()) as { code: string }).code }).toEqual({ status: 400, code: "PGRST102" });
    const wrongType = await anon.rpc("rpc_echo", { p_text: "a", p_count: "many" });
    expect({ status: wrongType.status, code: wrongType.error?.code }).toEqual({ status: 400, code: "22P02" });
  });
});
