import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
let admin: SupabaseClient;
let member: SupabaseClient;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));
const MEMBER_ID = accounts.MEMBER!.id;

const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };
// Restricted in the seed, granted to the practice group, one item of the morning practice.
const TEXT = { id: "mahamrityunjaya", file: "library/mahamrityunjaya.json" };
// Locked by the academy in this file's database, so the member's academy names it when they may otherwise read it.
const LOCKED = "gita.2-47";
const SEEDED_ACCESS = { p_content_id: TEXT.id, p_visibility: "restricted", p_user_ids: [], p_group_ids: ["groupe-pratique"] };

async function signIn(setting: string, headers: Record<string, string> = CURRENT): Promise<SupabaseClient> {
  const client = backend.client(headers);
  const { error } = await client.auth.signInWithPassword({ email: accounts[setting]!.email, password: accounts[setting]!.password });
  expect(error).toBeNull();
  return client;
}

async function call(client: SupabaseClient, fn: string, args: Record<string, unknown> = {}) {
  const { data, error, status } = await client.rpc(fn, args);
  return { data, status, message: error?.message };
}

async function succeed(fn: string, args: Record<string, unknown>): Promise<unknown> {
  const result = await call(admin, fn, args);
  expect(result.message, fn).toBeUndefined();
  return result.data;
}

async function dashboard() {
  return succeed("get_access_admin_dashboard", {}) as Promise<{
    groups: { id: string; name: string; description: string; archived: boolean }[];
    memberships: { groupId: string; userId: string }[];
    contents: { id: string; mode: string; directUserIds: string[]; groupIds: string[] }[];
  }>;
}

// Whatever a refused call tried, the administrator's view of who reads what stays as it was.
async function expectNothingChanged(attempt: () => Promise<unknown>): Promise<void> {
  const before = await dashboard();
  await attempt();
  expect(await dashboard()).toEqual(before);
}

beforeAll(async () => {
  backend = await startSeededBackend();
  await backend.db.query("update public.client_compatibility_policies set min_admin_version = '0.16.0' where channel = 'dev'");
  // An administrator whose profile is suspended keeps the role on record but may not use it.
  await backend.db.query("insert into public.editorial_roles (user_id, role) values ($1, 'admin')", [accounts.SUSPENDED!.id]);
  await backend.db.query(
    `insert into public.academy_resource_policies (content_id, mode, qualification_id, user_message) values
       ($1, 'locked', 'recitant', 'Après l’initiation.'), ('upanishad.isha-1', 'locked', 'recitant', 'Après l’initiation.')`,
    [LOCKED],
  );
  [admin, member] = await Promise.all([signIn("ADMIN"), signIn("MEMBER")]);
});
afterAll(async () => {
  await backend?.close();
});

const WRITES: { fn: string; args: Record<string, unknown> }[] = [
  { fn: "admin_create_access_group", args: { p_name: "Refusé", p_description: "" } },
  { fn: "admin_update_access_group", args: { p_group_id: "groupe-pratique", p_name: "Refusé", p_description: "", p_archived: true } },
  { fn: "admin_set_group_membership", args: { p_group_id: "groupe-pratique", p_user_id: MEMBER_ID, p_enabled: true } },
  { fn: "admin_set_content_access", args: { ...SEEDED_ACCESS, p_visibility: "all_authenticated", p_user_ids: [MEMBER_ID] } },
  { fn: "admin_update_access_profile", args: { p_user_id: MEMBER_ID, p_display_name: "Refusé", p_status: "suspended" } },
];

describe("the access administration's rights", () => {
  const callers = [
    { who: "ANON", status: 401, message: (fn: string) => `permission denied for function ${fn}` },
    { who: "MEMBER", status: 403, message: () => "editorial role required: admin" },
    { who: "EDITOR", status: 403, message: () => "editorial role required: admin" },
    { who: "SUSPENDED", status: 403, message: () => "editorial role required: admin" },
  ];
  const cases = callers.flatMap((caller) =>
    [...WRITES, { fn: "get_access_admin_dashboard", args: {} }].map((write) => ({ ...caller, ...write })),
  );

  // Without a version header: the role is checked before the program's version.
  it.each(cases)("$fn refuses $who", async ({ who, fn, args, status, message }) => {
    const client = who === "ANON" ? backend.client() : await signIn(who, {});
    await expectNothingChanged(async () => {
      const result = await call(client, fn, args);
      expect({ data: result.data, status: result.status, message: result.message }).toEqual({ data: null, status, message: message(fn) });
    });
  });

  it.each(
    WRITES.flatMap((write) => [
      { ...write, program: "no version header", headers: {}, message: "legacy client without version header" },
      { ...write, program: "a build older than the administration's minimum", headers: { ...CURRENT, "x-quillore-client-version": "0.15.9" }, message: "client update required" },
    ]),
  )("$fn refuses the administrator's program with $program", async ({ fn, args, headers, message }) => {
    const outdated = await signIn("ADMIN", headers);
    await expectNothingChanged(async () => expect(await call(outdated, fn, args)).toMatchObject({ status: 400, message }));
  });
});

describe("the administrator's group and access functions", () => {
  let otherGroup: string;
  beforeAll(async () => {
    otherGroup = (await succeed("admin_create_access_group", { p_name: "Groupe du soir", p_description: "" })) as string;
  });

  const long = (n: number) => "x".repeat(n);
  const tooMany = <T>(make: (i: number) => T) => Array.from({ length: 10_001 }, (_, i) => make(i));
  const access = (args: Record<string, unknown>) => ({ fn: "admin_set_content_access", args: { ...SEEDED_ACCESS, ...args } });
  const update = (args: Record<string, unknown>) => ({
    fn: "admin_update_access_group",
    args: { p_group_id: "groupe-pratique", p_name: "Groupe de pratique", p_description: "", p_archived: false, ...args },
  });
  const membership = (args: Record<string, unknown>) => ({
    fn: "admin_set_group_membership",
    args: { p_group_id: "groupe-pratique", p_user_id: MEMBER_ID, p_enabled: true, ...args },
  });
  const create = (args: Record<string, unknown>) => ({ fn: "admin_create_access_group", args: { p_name: "Nouveau", p_description: "", ...args } });

  it.each([
    { case: "an empty name", ...create({ p_name: "" }), message: "access group name is required" },
    { case: "a name of blanks", ...create({ p_name: " \t\n " }), message: "access group name is required" },
    { case: "no name", ...create({ p_name: null }), message: "access group name is required" },
    { case: "a taken name in other case and spaces", ...create({ p_name: "  groupe DE pratique " }), message: "access group name already exists" },
    { case: "a name of 121 characters", ...create({ p_name: long(121) }), message: "access group name is too long (at most 120 characters)" },
    { case: "a description of 1,001 characters", ...create({ p_description: long(1001) }), message: "access group description is too long (at most 1000 characters)" },
    { case: "a rename to another group's name", ...update({ p_name: "GROUPE DU SOIR " }), message: "access group name already exists" },
    { case: "a rename to blanks", ...update({ p_name: "  " }), message: "access group name is required" },
    { case: "an unknown group", ...update({ p_group_id: "absent" }), message: "access group not found" },
    { case: "a group id of 201 characters", ...update({ p_group_id: long(201) }), message: "access group id is too long (at most 200 characters)" },
    { case: "a description of 1,001 characters", ...update({ p_description: long(1001) }), message: "access group description is too long (at most 1000 characters)" },
    { case: "an unknown group", ...membership({ p_group_id: "absent" }), message: "access group not found" },
    { case: "an unknown profile", ...membership({ p_user_id: randomUUID() }), message: "profile not found" },
    { case: "no choice", ...membership({ p_enabled: null }), message: "enabled must be true or false" },
    { case: "a group id of 201 characters", ...membership({ p_group_id: long(201) }), message: "access group id is too long (at most 200 characters)" },
    { case: "an unknown visibility", ...access({ p_visibility: "public" }), message: "invalid visibility: public" },
    { case: "no visibility", ...access({ p_visibility: null }), message: "invalid visibility: none" },
    { case: "an unknown content", ...access({ p_content_id: "absent" }), message: "content not found" },
    { case: "a content id of 201 characters", ...access({ p_content_id: long(201) }), message: "content id is too long (at most 200 characters)" },
    { case: "an unknown profile among known ones", ...access({ p_user_ids: [MEMBER_ID, randomUUID()], p_group_ids: [] }), message: "profile not found" },
    { case: "an unknown group among known ones", ...access({ p_group_ids: ["groupe-pratique", "absent"] }), message: "access group not found" },
    { case: "a missing group id", ...access({ p_group_ids: [null] }), message: "access group not found" },
    { case: "a group id of 201 characters", ...access({ p_group_ids: [long(201)] }), message: "access group id is too long (at most 200 characters)" },
    { case: "10,001 user ids", ...access({ p_user_ids: tooMany(() => MEMBER_ID) }), message: "too many user ids (at most 10000)" },
    { case: "10,001 group ids", ...access({ p_group_ids: tooMany((i) => `g${i}`) }), message: "too many access group ids (at most 10000)" },
    { case: "a user id that is no uuid", ...access({ p_user_ids: ["membre"] }), message: "the request holds a value the database cannot accept" },
  ])("$fn refuses $case", async ({ fn, args, message }) => {
    await expectNothingChanged(async () => expect(await call(admin, fn, args)).toMatchObject({ status: 400, message }));
  });

  it("create a group under its trimmed name, rename it (its own name in another case too) and archive it", async () => {
    const id = await succeed("admin_create_access_group", { p_name: "  Lecteurs\t", p_description: " Ceux qui lisent. " });
    expect(id).toEqual(expect.any(String));
    const group = async () => (await dashboard()).groups.find((g) => g.id === id);
    expect(await group()).toMatchObject({ name: "Lecteurs", description: "Ceux qui lisent.", archived: false });

    await succeed("admin_update_access_group", { p_group_id: id, p_name: "LECTEURS ", p_description: "", p_archived: true });
    expect(await group()).toMatchObject({ name: "LECTEURS", description: "", archived: true });
    await succeed("admin_update_access_group", { p_group_id: id, p_name: long(120), p_description: long(1000), p_archived: null });
    expect(await group()).toMatchObject({ name: long(120), archived: true });
  });

  it.each([
    { enabled: [true, true], members: [accounts.EDITOR!.id, MEMBER_ID].sort() },
    { enabled: [false, false], members: [accounts.EDITOR!.id] },
  ])("set a membership idempotently: $enabled", async ({ enabled, members }) => {
    for (const flag of enabled) await succeed("admin_set_group_membership", { p_group_id: "groupe-pratique", p_user_id: MEMBER_ID, p_enabled: flag });
    const { memberships } = await dashboard();
    expect(memberships.filter((m) => m.groupId === "groupe-pratique").map((m) => m.userId)).toEqual(members);
  });

  it("replace a content's lists, and keep them while the content is open to every member", async () => {
    const stored = async () => (await dashboard()).contents.find((c) => c.id === TEXT.id);
    const lists = { p_user_ids: [MEMBER_ID, accounts.EDITOR!.id, MEMBER_ID], p_group_ids: [otherGroup, "groupe-pratique"] };
    const expected = { directUserIds: [accounts.EDITOR!.id, MEMBER_ID].sort(), groupIds: [otherGroup, "groupe-pratique"].sort() };
    for (const mode of ["restricted", "all_authenticated"]) {
      await succeed("admin_set_content_access", { ...SEEDED_ACCESS, p_visibility: mode, ...lists });
      expect(await stored()).toMatchObject({ mode, ...expected });
    }
    await succeed("admin_set_content_access", SEEDED_ACCESS);
    expect(await stored()).toMatchObject({ mode: "restricted", directUserIds: [], groupIds: ["groupe-pratique"] });
  });
});

type Sight = "granted" | "withheld" | "suspended";

// What the member's own calls show of TEXT (and of LOCKED in the academy).
async function memberSight(): Promise<Record<string, string | boolean>> {
  const [catalogue, practices, academy] = await Promise.all(
    ["get_active_catalogue_binary", "get_active_official_practices", "get_my_academy"].map(async (fn) => {
      const result = await call(member, fn);
      expect(result.message, fn).toBeUndefined();
      return result.data;
    }),
  );
  const sight = (ids: string[], wanted: string) => (ids.includes(wanted) ? "with it" : ids.length > 0 ? "without it" : "empty");
  return {
    catalogue: sight(catalogue.map((row: { content_id: string }) => row.content_id), TEXT.id),
    practices: sight(practices.map((row: { content_id: string }) => row.content_id), TEXT.id),
    lockedInAcademy: sight(academy.lockedResources.map((row: { contentId: string }) => row.contentId), LOCKED),
    fileSigned: (await member.storage.from(CONTENT_BUCKET).createSignedUrl(TEXT.file, 60)).error === null,
  };
}

const SIGHTS: Record<Sight, Record<string, string | boolean>> = {
  granted: { catalogue: "with it", practices: "with it", lockedInAcademy: "with it", fileSigned: true },
  withheld: { catalogue: "without it", practices: "without it", lockedInAcademy: "without it", fileSigned: false },
  suspended: { catalogue: "empty", practices: "empty", lockedInAcademy: "empty", fileSigned: false },
};

describe("the access model, seen through the member's own calls", () => {
  it("follows each change at the member's next call", async () => {
    let group = "";
    const setAccess = async (visibility: string, users: string[], groups: () => string[]) => {
      for (const content of [TEXT.id, LOCKED]) {
        await succeed("admin_set_content_access", { p_content_id: content, p_visibility: visibility, p_user_ids: users, p_group_ids: groups() });
      }
    };
    const setGroup = (archived: boolean) => succeed("admin_update_access_group", { p_group_id: group, p_name: "Lecteurs du matin", p_description: "", p_archived: archived });
    const setMember = (enabled: boolean) => succeed("admin_set_group_membership", { p_group_id: group, p_user_id: MEMBER_ID, p_enabled: enabled });
    const setStatus = (status: string) => succeed("admin_update_access_profile", { p_user_id: MEMBER_ID, p_display_name: "Membre", p_status: status });

    const steps: { step: string; act: () => Promise<unknown>; sees: Sight }[] = [
      { step: "restricted to the practice group", act: () => setAccess("restricted", [], () => ["groupe-pratique"]), sees: "withheld" },
      { step: "granted to the member directly", act: () => setAccess("restricted", [MEMBER_ID], () => ["groupe-pratique"]), sees: "granted" },
      {
        step: "granted to a new group without the member",
        act: async () => {
          group = (await succeed("admin_create_access_group", { p_name: "Lecteurs du matin", p_description: "" })) as string;
          await setAccess("restricted", [], () => [group]);
        },
        sees: "withheld",
      },
      { step: "the member joins the group", act: () => setMember(true), sees: "granted" },
      { step: "the group is archived", act: () => setGroup(true), sees: "withheld" },
      { step: "the group is restored", act: () => setGroup(false), sees: "granted" },
      { step: "the member is suspended", act: () => setStatus("suspended"), sees: "suspended" },
      { step: "the member is reactivated", act: () => setStatus("active"), sees: "granted" },
      { step: "the member leaves the group", act: () => setMember(false), sees: "withheld" },
      { step: "open to every member, lists kept", act: () => setAccess("all_authenticated", [], () => [group]), sees: "granted" },
      { step: "restricted again", act: () => setAccess("restricted", [], () => [group]), sees: "withheld" },
    ];
    for (const { step, act, sees } of steps) {
      await act();
      expect(await memberSight(), step).toEqual(SIGHTS[sees]);
    }
    await succeed("admin_set_content_access", SEEDED_ACCESS);
  });

  it.each([
    {
      restricted: ["shanti.purnamadah"],
      practices: ["sandhya.matin/gayatri-mantra", "sandhya.soir/shanti.sahanavavatu"],
    },
    {
      restricted: ["shanti.purnamadah", "shanti.sahanavavatu"],
      practices: ["sandhya.matin/gayatri-mantra"],
    },
  ])("lists a practice without the items restricted from the member, and not at all when none is left: $restricted", async ({ restricted, practices }) => {
    for (const content of restricted) await succeed("admin_set_content_access", { p_content_id: content, p_visibility: "restricted", p_user_ids: [], p_group_ids: [] });
    const { data } = await member.rpc("get_active_official_practices");
    expect(data.map((row: { practice_id: string; content_id: string }) => `${row.practice_id}/${row.content_id}`)).toEqual(practices);
    for (const content of restricted) await succeed("admin_set_content_access", { p_content_id: content, p_visibility: "all_authenticated", p_user_ids: [], p_group_ids: [] });
  });
});

describe("what a member's calls reveal of other members", () => {
  const others = Object.values(accounts).filter((a) => a.setting !== "MEMBER").map((a) => a.email);

  it("no function a member may call without arguments answers another member's address", async () => {
    // The member shares a group and a direct grant with the editor, so their traces are everywhere a leak could be.
    await succeed("admin_set_group_membership", { p_group_id: "groupe-pratique", p_user_id: MEMBER_ID, p_enabled: true });
    await succeed("admin_set_content_access", { ...SEEDED_ACCESS, p_user_ids: [MEMBER_ID, accounts.EDITOR!.id] });
    const { rows } = await backend.db.query<{ name: string }>(
      `select p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and has_function_privilege('authenticated', p.oid, 'EXECUTE') and p.pronargs = p.pronargdefaults
        order by 1`,
    );
    const names = rows.map((row) => row.name);
    expect(names).toEqual(expect.arrayContaining(["get_active_catalogue_binary", "get_active_official_practices", "get_my_academy", "get_my_access_profile", "pull_user_sync_changes"]));
    for (const fn of names) {
      const answer = JSON.stringify(await call(member, fn));
      for (const email of others) expect(answer, fn).not.toContain(email);
    }
    expect((await call(member, "get_my_access_profile")).data).toMatchObject({ id: MEMBER_ID, email: accounts.MEMBER!.email });
    await succeed("admin_set_group_membership", { p_group_id: "groupe-pratique", p_user_id: MEMBER_ID, p_enabled: false });
    await succeed("admin_set_content_access", SEEDED_ACCESS);
  });

  it("only the caller's own profile and the administrators' dashboards read addresses", async () => {
    const { rows } = await backend.db.query<{ name: string }>(
      `select p.proname as name from pg_proc p join pg_namespace n on n.oid = p.pronamespace
        where n.nspname = 'public' and has_function_privilege('authenticated', p.oid, 'EXECUTE') and p.prosrc ~* 'email'
        order by 1`,
    );
    expect(rows.map((row) => row.name)).toEqual(["get_academy_admin_dashboard", "get_access_admin_dashboard", "get_my_access_profile"]);
  });
});
