import { randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));
const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };
let member: SupabaseClient;
let editor: SupabaseClient;

async function signIn(setting: string, headers: Record<string, string> = CURRENT): Promise<SupabaseClient> {
  const client = backend.client(headers);
  const { error } = await client.auth.signInWithPassword({ email: accounts[setting]!.email, password: accounts[setting]!.password });
  expect(error).toBeNull();
  return client;
}

const DOC = (ids: string[]) => ({
  schema: "vorameline.library-preferences",
  version: 1,
  favorites: ids.map((id) => ({ key: `content:${id}`, kind: "content", id, titleSnapshot: id, origin: "official", favorite: true, updatedAt: "2026-01-01T00:00:00.000Z" })),
});

beforeAll(async () => {
  backend = await startSeededBackend();
  // A later version of one content, for acknowledgements.
  await backend.db.query(
    "insert into public.content_versions (content_id, version_number, version_label, title) values ('gayatri-mantra', 2, '1.1.0', 'Gāyatrī mantra')",
  );
  [member, editor] = await Promise.all([signIn("MEMBER"), signIn("EDITOR")]);
});
afterAll(async () => {
  await backend?.close();
});

describe("get_content_categories", () => {
  it("lists every category, disabled ones too, in their order; not without a session", async () => {
    await backend.db.query("insert into public.content_categories (id, label, enabled, sort_order) values ('archive', 'Archives', false, 5)");
    const { data } = await member.rpc("get_content_categories");
    expect(data.map((c: { id: string }) => c.id)).toEqual(["archive", "mantra", "shanti", "stotra", "upanishad", "gita"]);
    expect(data[0]).toEqual({ id: "archive", label: "Archives", description: "", enabled: false, sort_order: 5 });
    expect((await backend.client().rpc("get_content_categories")).status).toBe(401);
  });
});

describe("library preferences", () => {
  it("are written against the revision read, refusing stale, unknown and unversioned writes", async () => {
    expect((await member.rpc("get_user_library_preferences")).data).toEqual({ exists: false, revision: 0, preferences: null });
    const set = (client: SupabaseClient, ids: string[], revision: number, format = 1) =>
      client.rpc("set_user_library_preferences", { p_preferences: DOC(ids), p_expected_revision: revision, p_format_version: format });

    expect((await set(member, ["gayatri-mantra"], 0)).error).toBeNull();
    expect((await set(member, ["other"], 0)).error?.message).toBe("stale library preferences revision");
    expect((await set(member, ["gayatri-mantra", "shanti.purnamadah"], 1)).error).toBeNull();
    expect((await set(member, ["other"], 1)).error?.message).toBe("stale library preferences revision");
    expect((await set(member, ["other"], 2, 2)).error?.message).toBe("unsupported format version");
    expect((await set(await signIn("MEMBER", {}), ["other"], 2)).error?.message).toBe("legacy client without version header");
    const wrong = await member.rpc("set_user_library_preferences", {
      p_preferences: { schema: "something.else", version: 1, favorites: [] },
      p_expected_revision: 2,
      p_format_version: 1,
    });
    expect(wrong.error?.message).toBe("invalid library preferences document");

    expect((await member.rpc("get_user_library_preferences")).data).toEqual({
      exists: true,
      revision: 2,
      preferences: DOC(["gayatri-mantra", "shanti.purnamadah"]),
    });
    // Each account has its own.
    expect((await editor.rpc("get_user_library_preferences")).data).toMatchObject({ exists: false });
  });
});

describe("keep-offline feed", () => {
  it("answers an empty feed with cursor 0, pages in order, and ignores a repeated mutation", async () => {
    const fresh = await signIn("ADMIN");
    expect((await fresh.rpc("pull_user_sync_changes", { p_after_cursor: null, p_limit: 100 })).data).toEqual({ changes: [], nextCursor: "0" });

    const mutation = randomUUID();
    const keep = { p_resource_id: "gayatri-mantra.text", p_keep_offline: true, p_mutation_id: mutation, p_device_id: "device-1", p_format_version: 1 };
    const first = await fresh.rpc("set_resource_keep_offline_v2", keep);
    expect(first.error).toBeNull();
    expect(first.data).toEqual({
      cursor: expect.stringMatching(/^\d+$/),
      entityType: "resourceKeepOffline",
      entityId: "gayatri-mantra.text",
      operation: "upsert",
      value: { keepOffline: true },
      deviceId: "device-1",
    });
    expect((await fresh.rpc("set_resource_keep_offline_v2", { ...keep, p_keep_offline: false })).data).toEqual(first.data);

    const reset = await fresh.rpc("reset_resource_keep_offline_v2", {
      p_resource_id: "gayatri-mantra.text",
      p_mutation_id: randomUUID(),
      p_device_id: null,
      p_format_version: 1,
    });
    expect(reset.data).toMatchObject({ operation: "delete", value: null, deviceId: null });
    expect(BigInt(reset.data.cursor)).toBeGreaterThan(BigInt(first.data.cursor));

    const page1 = (await fresh.rpc("pull_user_sync_changes", { p_after_cursor: null, p_limit: 1 })).data;
    expect(page1).toEqual({ changes: [first.data], nextCursor: first.data.cursor });
    const page2 = (await fresh.rpc("pull_user_sync_changes", { p_after_cursor: page1.nextCursor, p_limit: 1 })).data;
    expect(page2).toEqual({ changes: [reset.data], nextCursor: reset.data.cursor });
    const page3 = (await fresh.rpc("pull_user_sync_changes", { p_after_cursor: page2.nextCursor, p_limit: 1 })).data;
    expect(page3).toEqual({ changes: [], nextCursor: reset.data.cursor });

    // Another account's feed does not show these.
    expect((await member.rpc("pull_user_sync_changes", { p_after_cursor: null, p_limit: 100 })).data.changes).toEqual([]);
  });

  it.each([
    { case: "a restricted resource", fn: "set_resource_keep_offline_v2", args: { p_resource_id: "mahamrityunjaya.text", p_keep_offline: true }, message: "resource not found" },
    { case: "an unknown resource", fn: "set_resource_keep_offline_v2", args: { p_resource_id: "nothing", p_keep_offline: true }, message: "resource not found" },
    { case: "a future format", fn: "reset_resource_keep_offline_v2", args: { p_resource_id: "gayatri-mantra.text", p_format_version: 2 }, message: "unsupported format version" },
  ])("refuses $case", async ({ fn, args, message }) => {
    const { error } = await member.rpc(fn, { p_mutation_id: randomUUID(), p_format_version: 1, ...args });
    expect(error?.message).toBe(message);
  });

  it("lets the editor, who is in the practice group, keep the restricted resource", async () => {
    const { error } = await editor.rpc("set_resource_keep_offline_v2", {
      p_resource_id: "mahamrityunjaya.text",
      p_keep_offline: true,
      p_mutation_id: randomUUID(),
      p_format_version: 1,
    });
    expect(error).toBeNull();
  });

  it.each(["abc", "-1", "1.5", "1".repeat(30)])("refuses the cursor %s", async (cursor) => {
    expect((await member.rpc("pull_user_sync_changes", { p_after_cursor: cursor, p_limit: 10 })).error?.message).toBe("invalid sync cursor");
  });
});

describe("content acknowledgements", () => {
  it("keep the highest published version per content, ignoring unknown labels and unreadable contents", async () => {
    const reconcile = (client: SupabaseClient, list: unknown[]) =>
      client.rpc("reconcile_content_acknowledgements", { p_acknowledgements: list, p_device_id: "device-9", p_format_version: 1 });

    // An empty list is allowed even from a program that may not write.
    expect((await (await signIn("MEMBER", {})).rpc("reconcile_content_acknowledgements", { p_acknowledgements: [], p_device_id: null, p_format_version: 1 })).data).toEqual({
      acknowledgements: [],
    });

    await reconcile(member, [{ contentId: "gayatri-mantra", versionLabel: " 1.1.0 " }]);
    const { data } = await reconcile(member, [
      { contentId: "gayatri-mantra", versionLabel: "1.0.0" },
      { contentId: "shanti.purnamadah", versionLabel: "9.9.9" },
      { contentId: "mahamrityunjaya", versionLabel: "1.0.0" },
      { contentId: "shanti.purnamadah", versionLabel: "1.0.0" },
    ]);
    expect(data).toEqual({
      acknowledgements: [
        { contentId: "gayatri-mantra", versionNumber: 2, versionLabel: "1.1.0", updatedAt: expect.any(String), lastDeviceId: "device-9" },
        { contentId: "shanti.purnamadah", versionNumber: 1, versionLabel: "1.0.0", updatedAt: expect.any(String), lastDeviceId: "device-9" },
      ],
    });
  });
});

describe("what members send", () => {
  const long = "x".repeat(201);
  const keepOffline = { p_mutation_id: randomUUID(), p_format_version: 1 };
  it.each([
    { fn: "reset_resource_keep_offline_v2", args: { ...keepOffline, p_resource_id: long }, message: "resource id is too long (at most 200 characters)" },
    { fn: "reset_resource_keep_offline_v2", args: { ...keepOffline, p_resource_id: "x".repeat(900_000) }, message: "resource id is too long (at most 200 characters)" },
    { fn: "set_resource_keep_offline_v2", args: { ...keepOffline, p_resource_id: "gayatri-mantra.text", p_keep_offline: true, p_device_id: long }, message: "device id is too long (at most 200 characters)" },
    { fn: "reconcile_content_acknowledgements", args: { p_acknowledgements: [], p_device_id: long, p_format_version: 1 }, message: "device id is too long (at most 200 characters)" },
    { fn: "set_my_academy_lesson_progress", args: { p_lesson_id: long, p_format_version: 1 }, message: "lesson id is too long (at most 200 characters)" },
    { fn: "submit_academy_assessment", args: { p_assessment_id: long, p_answers: {}, p_format_version: 1 }, message: "assessment id is too long (at most 200 characters)" },
    ...[
      { "initiation.quiz.q1": long },
      { "initiation.quiz.q1": "x".repeat(900_000) },
      { "initiation.quiz.q1": ["initiation.quiz.q1.a", "initiation.quiz.q1.b"] },
      { "initiation.quiz.q1": "initiation.quiz.q1.a", "not.a.question": "initiation.quiz.q1.a" },
    ].map((answers) => ({
      fn: "submit_academy_assessment",
      args: { p_assessment_id: "initiation.quiz", p_answers: answers, p_format_version: 1 },
      message: "answers must give one option id per question of the assessment",
    })),
  ])("is bounded: $fn refuses $message", async ({ fn, args, message }) => {
    const before = await backend.db.query("select (select count(*) from public.user_sync_changes) + (select count(*) from public.academy_attempts) as n");
    expect((await member.rpc(fn, args)).error?.message).toBe(message);
    expect((await backend.db.query("select (select count(*) from public.user_sync_changes) + (select count(*) from public.academy_attempts) as n")).rows).toEqual(before.rows);
  });
});

describe("member writes", () => {
  const writes = [
    { fn: "set_user_library_preferences", args: { p_preferences: DOC(["gayatri-mantra"]), p_expected_revision: 0, p_format_version: 1 } },
    { fn: "set_resource_keep_offline_v2", args: { p_resource_id: "gayatri-mantra.text", p_keep_offline: true, p_mutation_id: randomUUID(), p_format_version: 1 } },
    { fn: "reset_resource_keep_offline_v2", args: { p_resource_id: "gayatri-mantra.text", p_mutation_id: randomUUID(), p_format_version: 1 } },
    { fn: "set_my_academy_lesson_progress", args: { p_lesson_id: "initiation.souffle", p_format_version: 1 } },
    { fn: "submit_academy_assessment", args: { p_assessment_id: "initiation.quiz", p_answers: {}, p_format_version: 1 } },
  ];
  const academyWrites = writes.slice(3);
  it.each([
    ...academyWrites.map((write) => ({ ...write, who: "a program without its version", headers: {}, setting: "MEMBER", message: "legacy client without version header" })),
    ...academyWrites.map((write) => ({ ...write, who: "a program below the minimum", headers: { ...CURRENT, "x-quillore-client-version": "0.0.1" }, setting: "MEMBER", message: "client update required" })),
    ...writes.map((write) => ({ ...write, who: "a suspended profile", headers: CURRENT, setting: "SUSPENDED", message: "profile suspended" })),
  ])("refuse $fn from $who", async ({ fn, args, headers, setting, message }) => {
    const { error, status } = await (await signIn(setting, headers)).rpc(fn, args);
    expect({ status, message: error?.message }).toEqual({ status: message === "profile suspended" ? 403 : 400, message });
  });
});
