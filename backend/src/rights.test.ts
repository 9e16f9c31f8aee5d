import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBackend, type TestBackend } from "./test-support/backend.ts";

// Guards for every migration, present and future: a function added without
// its revoke/grant lines, or without a pinned search_path, fails here.
let backend: TestBackend;
beforeAll(async () => {
  backend = await startBackend();
});
afterAll(async () => {
  await backend?.close();
});

async function names(sql: string): Promise<string[]> {
  return (await backend.db.query<{ name: string }>(sql)).rows.map((row) => row.name).sort();
}

describe("database rights", () => {
  it("no function of schema public is executable by PUBLIC", async () => {
    expect(
      await names(`
        select p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname = 'public'
           and (p.proacl is null or exists (select 1 from aclexplode(p.proacl) a where a.grantee = 0 and a.privilege_type = 'EXECUTE'))`),
    ).toEqual([]);
  });

  it("without a session, only the compatibility policy and the capabilities answer", async () => {
    expect(
      await names(`
        select p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname = 'public' and has_function_privilege('anon', p.oid, 'EXECUTE')`),
    ).toEqual(["get_client_compatibility", "get_my_editorial_capabilities"]);
  });

  it("every SECURITY DEFINER function pins its search_path", async () => {
    expect(
      await names(`
        select n.nspname || '.' || p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
         where n.nspname in ('public', 'private') and p.prosecdef
           and not coalesce(p.proconfig @> array['search_path=""'], false)`),
    ).toEqual([]);
  });

  it("the request roles hold no right on any table", async () => {
    expect(
      await names(`
        select distinct table_schema || '.' || table_name as name from information_schema.role_table_grants
         where grantee in ('anon', 'authenticated', 'PUBLIC') and table_schema in ('public', 'auth', 'storage', 'private')`),
    ).toEqual([]);
  });
});
