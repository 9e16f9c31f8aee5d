import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));

async function signIn(setting: string, headers: Record<string, string> = {}): Promise<SupabaseClient> {
  const client = backend.client(headers);
  const { error } = await client.auth.signInWithPassword({ email: accounts[setting]!.email, password: accounts[setting]!.password });
  expect(error).toBeNull();
  return client;
}

const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };

beforeAll(async () => {
  backend = await startSeededBackend();
  await backend.db.query("update public.client_compatibility_policies set min_admin_version = '0.16.0' where channel = 'dev'");
});
afterAll(async () => {
  await backend?.close();
});

describe("the administrator's functions", () => {
  it.each([
    { who: "MEMBER", status: 403, message: "editorial role required: admin" },
    { who: "EDITOR", status: 403, message: "editorial role required: admin" },
    { who: "ANON", status: 401, message: "permission denied for function get_access_admin_dashboard" },
  ])("refuse $who", async ({ who, status, message }) => {
    const client = who === "ANON" ? backend.client() : await signIn(who);
    const result = await client.rpc("get_access_admin_dashboard");
    expect(result.data).toBeNull();
    expect({ status: result.status, message: result.error?.message }).toEqual({ status, message });
  });

  it("show the administrator who can read what", async () => {
    const { data, error } = await (await signIn("ADMIN")).rpc("get_access_admin_dashboard");
    expect(error).toBeNull();
    expect(data.profiles.map((p: { email: string }) => p.email).sort()).toEqual(Object.values(accounts).map((a) => a.email).sort());
    expect(data.profiles.find((p: { id: string }) => p.id === accounts.SUSPENDED!.id)).toMatchObject({ status: "suspended" });
    expect(data.groups).toEqual([expect.objectContaining({ id: "groupe-pratique", name: "Groupe de pratique", archived: false })]);
    expect(data.memberships).toEqual([{ groupId: "groupe-pratique", userId: accounts.EDITOR!.id }]);
    expect(data.contents.find((c: { id: string }) => c.id === "mahamrityunjaya")).toEqual({
      id: "mahamrityunjaya",
      title: "Mahāmṛtyuñjaya mantra",
      mode: "restricted",
      directUserIds: [],
      groupIds: ["groupe-pratique"],
    });
  });

  it.each([
    { case: "no version header", headers: {}, message: "legacy client without version header" },
    { case: "an older build", headers: { ...CURRENT, "x-quillore-client-version": "0.15.9" }, message: "client update required" },
    { case: "a pre-release of the minimum", headers: { ...CURRENT, "x-quillore-client-version": "0.16.0-beta.1" }, message: "client update required" },
    { case: "a version that is not one", headers: { ...CURRENT, "x-quillore-client-version": "latest" }, message: "client update required" },
  ])("refuse a profile change from a program with $case", async ({ headers, message }) => {
    const admin = await signIn("ADMIN", headers);
    const { error } = await admin.rpc("admin_update_access_profile", {
      p_user_id: accounts.MEMBER!.id,
      p_display_name: "x",
      p_status: "suspended",
    });
    expect(error?.message).toBe(message);
  });

  it("suspend a member, who then gets no contents and no signed URL; but never the administrator themself", async () => {
    const admin = await signIn("ADMIN", CURRENT);
    const member = await signIn("MEMBER");
    const { data: before } = await member.rpc("get_active_catalogue_binary");
    const path = before[0].storage_path as string;
    expect((await member.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60)).error).toBeNull();

    const self = await admin.rpc("admin_update_access_profile", { p_user_id: accounts.ADMIN!.id, p_display_name: "Admin", p_status: "suspended" });
    expect(self.error?.message).toBe("cannot suspend own profile");

    const suspend = await admin.rpc("admin_update_access_profile", {
      p_user_id: accounts.MEMBER!.id,
      p_display_name: "  Membre suspendu  ",
      p_status: "suspended",
    });
    expect(suspend.error).toBeNull();
    expect((await member.rpc("get_my_access_profile")).data).toMatchObject({ status: "suspended", displayName: "Membre suspendu" });
    expect((await member.rpc("get_active_catalogue_binary")).data).toEqual([]);
    expect((await member.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60)).error).not.toBeNull();
  });
});

describe("version comparison", () => {
  it.each([
    ["0.16.3", "0.16.3", 0],
    ["0.16.10", "0.16.9", 1],
    ["1.0.0", "0.99.99", 1],
    ["0.16.0-beta.1", "0.16.0", -1],
    ["0.16.0", "0.16.0-rc.1", 1],
    ["0.16.0+build.5", "0.16.0", 0],
  ])("%s against %s is %i", async (a, b, expected) => {
    const { rows } = await backend.db.query("select private.compare_versions($1, $2) as c", [a, b]);
    expect(rows[0].c).toBe(expected);
  });
});
