import { createHash } from "node:crypto";
import { readFile } from "node:fs/promises";
import { join } from "node:path";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { SEED_FILES_DIR, seedDatabase } from "./seed.ts";
import { startBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));

async function seed(target: TestBackend, env: NodeJS.ProcessEnv = {}): Promise<void> {
  const client = await target.db.connect();
  try {
    await seedDatabase(client, env);
  } finally {
    client.release();
  }
}

async function signIn(target: TestBackend, setting: string, password = accounts[setting]!.password) {
  const client = target.client();
  const { error } = await client.auth.signInWithPassword({ email: accounts[setting]!.email, password });
  expect(error, `${setting} signs in`).toBeNull();
  return client;
}

beforeAll(async () => {
  backend = await startBackend();
  // Twice: start.sh seeds on every start.
  await seed(backend);
  await seed(backend);
});
afterAll(async () => {
  await backend?.close();
});

describe("the demo seed", () => {
  it("is applied once however often it runs", async () => {
    const { rows } = await backend.db.query(
      `select (select count(*)::int from auth.users) as users, (select count(*)::int from public.content_resources) as resources`,
    );
    // Nine stored with the repository's files, and the recitation made while seeding.
    expect(rows[0]).toEqual({ users: 4, resources: 10 });
  });

  it("gives the demo member catalogue rows whose sizes and digests are those of the stored files", async () => {
    const member = await signIn(backend, "MEMBER");
    const { data, error } = await member.rpc("get_active_catalogue_binary");
    expect(error).toBeNull();
    expect([...new Set(data.map((row: { content_id: string }) => row.content_id))].sort()).toEqual([
      "gayatri-mantra", "gita.2-47", "shanti.asatoma", "shanti.purnamadah", "shanti.sahanavavatu", "stotra.vakratunda", "upanishad.isha-1",
    ]);
    expect(data.map((row: { resource_kind: string }) => row.resource_kind).sort()).toEqual(["audio", "pdf", ...Array(7).fill("structured_text")]);
    for (const row of data as { storage_path: string; byte_size: number; sha256: string; resource_kind: string }[]) {
      // The recording exists only in the database: it is made while seeding.
      const bytes =
        row.resource_kind === "audio"
          ? (await backend.db.query("select d.data from storage.object_data d join storage.objects o on o.id = d.object_id where o.name = $1", [row.storage_path])).rows[0].data
          : await readFile(join(SEED_FILES_DIR, row.storage_path));
      expect({ size: row.byte_size, sha256: row.sha256 }).toEqual({
        size: bytes.length,
        sha256: createHash("sha256").update(bytes).digest("hex"),
      });
      if (row.resource_kind === "structured_text") {
        // Both document forms: blocks, and HTML with layers.
        expect(JSON.parse(bytes.toString("utf8"))).toMatchObject({
          schema: expect.stringMatching(/^vorameline\.(html-)?document$/),
          version: 1,
          language: "fr",
        });
      } else {
        expect(bytes.subarray(0, 5).toString("latin1")).toBe(row.resource_kind === "pdf" ? "%PDF-" : "OggS\0");
      }
    }
  });

  it.each([
    { setting: "MEMBER", status: "active", caps: { canEdit: false, canPublish: false, isAdmin: false }, contents: 7 },
    { setting: "EDITOR", status: "active", caps: { canEdit: true, canPublish: true, isAdmin: false }, contents: 8 },
    { setting: "ADMIN", status: "active", caps: { canEdit: true, canPublish: true, isAdmin: true }, contents: 7 },
    { setting: "SUSPENDED", status: "suspended", caps: { canEdit: false, canPublish: false, isAdmin: false }, contents: 0 },
  ])("makes the $setting account: status, rights and visible contents", async ({ setting, status, caps, contents }) => {
    const client = await signIn(backend, setting);
    expect((await client.rpc("get_my_access_profile")).data).toMatchObject({ id: accounts[setting]!.id, status });
    expect((await client.rpc("get_my_editorial_capabilities")).data).toEqual(caps);
    const { data } = await client.rpc("get_active_catalogue_binary");
    expect(new Set(data.map((row: { content_id: string }) => row.content_id)).size).toBe(contents);
  });

  it("takes the demo credentials from the settings", async () => {
    const other = await startBackend();
    try {
      await seed(other, { VORAMELINE_DEMO_MEMBER_EMAIL: "ana@example.test", VORAMELINE_DEMO_MEMBER_PASSWORD: "set by the developer" });
      const client = other.client();
      expect((await client.auth.signInWithPassword({ email: "ana@example.test", password: "set by the developer" })).error).toBeNull();
      const old = await other.client().auth.signInWithPassword({ email: accounts.MEMBER!.email, password: accounts.MEMBER!.password });
      expect(old.error?.code).toBe("invalid_credentials");
    } finally {
      await other.close();
    }
  });
});
