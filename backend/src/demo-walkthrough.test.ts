// The walk a developer does first against the seeded backend, with the
// program's own JS client: sign in, compatibility, catalogue, signed files
// whose bytes match their rows, and the refusals a member must meet.
import { createHash } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

interface CatalogueRow {
  content_id: string;
  resource_id: string;
  storage_path: string;
  byte_size: number;
  sha256: string;
}

// What the program sends on every request.
const PROGRAM_HEADERS = {
  "x-quillore-client-version": "0.16.3",
  "x-quillore-client-platform": "desktop",
  "x-quillore-client-channel": "dev",
};

let backend: TestBackend;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));

async function signIn(setting: string): Promise<SupabaseClient> {
  const client = backend.client(PROGRAM_HEADERS);
  const { data, error } = await client.auth.signInWithPassword({ email: accounts[setting]!.email, password: accounts[setting]!.password });
  expect(error).toBeNull();
  expect(data.session?.access_token).toBeTruthy();
  return client;
}

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

beforeAll(async () => {
  backend = await startSeededBackend();
});
afterAll(async () => {
  await backend?.close();
});

describe("the demo walk-through", () => {
  it("compatibility answers the dev policy, before anyone signs in", async () => {
    const { data, error } = await backend.client(PROGRAM_HEADERS).rpc("get_client_compatibility", { p_channel: "dev" });
    expect(error).toBeNull();
    const { rows } = await backend.db.query("select * from public.client_compatibility_policies where channel = 'dev'");
    const policy = rows[0];
    expect(data).toMatchObject({
      channel: "dev",
      recommendedVersion: policy.recommended_version,
      minOnlineVersion: policy.min_online_version,
      minWriteVersion: policy.min_write_version,
      minAdminVersion: policy.min_admin_version,
      hardMinVersion: policy.hard_min_version,
    });
    expect(Date.parse(data.updatedAt)).toBe(policy.updated_at.getTime());
  });

  it("the member's catalogue is the seeded rows, and every signed file has their size and digest", async () => {
    const member = await signIn("MEMBER");
    const { data, error } = await member.rpc("get_active_catalogue_binary");
    expect(error).toBeNull();
    const catalogue = data as CatalogueRow[];
    // Every stored resource of an unrestricted content, and nothing else.
    const { rows: seeded } = await backend.db.query(
      `select r.content_id, r.resource_id, r.storage_path, r.byte_size::int, r.sha256
         from public.content_resources r join public.contents c on c.id = r.content_id
        where c.visibility = 'all_authenticated' and r.version_number = c.active_version
        order by r.resource_id`,
    );
    expect(seeded.length).toBeGreaterThanOrEqual(9);
    const pick = ({ content_id, resource_id, storage_path, byte_size, sha256 }: CatalogueRow) => ({ content_id, resource_id, storage_path, byte_size, sha256 });
    expect(catalogue.map(pick).sort((a, b) => a.resource_id.localeCompare(b.resource_id))).toEqual(seeded);

    const { data: signed, error: signError } = await member.storage.from(CONTENT_BUCKET).createSignedUrls(catalogue.map((r) => r.storage_path), 600);
    expect(signError).toBeNull();
    for (const [i, row] of catalogue.entries()) {
      expect(signed![i]!.error, row.storage_path).toBeNull();
      // As the host's download engine fetches it: no header at all.
      const response = await fetch(signed![i]!.signedUrl!);
      expect(response.status, row.storage_path).toBe(200);
      const bytes = Buffer.from(await response.arrayBuffer());
      expect({ path: row.storage_path, size: bytes.length, sha256: sha256(bytes) }).toEqual({ path: row.storage_path, size: row.byte_size, sha256: row.sha256 });
    }
  });

  it("the suspended member gets no content and no signed URL", async () => {
    const member = await signIn("MEMBER");
    const paths = ((await member.rpc("get_active_catalogue_binary")).data as CatalogueRow[]).map((r) => r.storage_path);
    const suspended = await signIn("SUSPENDED");
    expect((await suspended.rpc("get_active_catalogue_binary")).data).toEqual([]);
    const { data } = await suspended.storage.from(CONTENT_BUCKET).createSignedUrls(paths, 600);
    expect(data!.map((answer) => answer.signedUrl ?? null)).toEqual(paths.map(() => null));
    expect((await suspended.storage.from(CONTENT_BUCKET).createSignedUrl(paths[0]!, 600)).data).toBeNull();
  });

  it("a member calling an administrator's function is refused; the administrator is answered", async () => {
    const member = await signIn("MEMBER");
    const refused = await member.rpc("get_access_admin_dashboard");
    expect(refused.data).toBeNull();
    expect(refused.status).toBe(403);
    expect(refused.error?.message).toContain("editorial role required: admin");
    const admin = await signIn("ADMIN");
    expect((await admin.rpc("get_access_admin_dashboard")).error).toBeNull();
  });
});
