import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startBackend, type TestBackend } from "./test-support/backend.ts";

let backend: TestBackend;
const ids: Record<string, string> = {};
const clients: Record<string, SupabaseClient> = {};

const SHA = (c: string) => c.repeat(64);

// A small library: one content for everyone, restricted ones reached
// directly, through a group and through an archived group, and an archived content.
const LIBRARY = `
  insert into public.content_categories (id, label, sort_order) values ('mantra', 'Mantras', 10), ('rite', 'Rites', 20);
  insert into public.contents (id, kind, visibility, status, active_version) values
    ('gayatri', 'mantra', 'all_authenticated', 'published', 2),
    ('direct.only', 'rite', 'restricted', 'published', 1),
    ('group.only', 'rite', 'restricted', 'published', 1),
    ('archived.group', 'rite', 'restricted', 'published', 1),
    ('withdrawn', 'rite', 'all_authenticated', 'archived', 1);
  insert into public.content_versions (content_id, version_number, version_label, title, library_tags, update_importance, published_at) values
    ('gayatri', 1, '1.0.0', 'Gāyatrī (ancienne)', '{}', 'new', '2026-01-01T00:00:00Z'),
    ('gayatri', 2, '1.1.0', 'Gāyatrī mantra', '{sūrya}', 'content', '2026-02-03T04:05:06.789Z'),
    ('direct.only', 1, '1.0.0', 'Direct', '{}', 'new', now()),
    ('group.only', 1, '1.0.0', 'Group', '{}', 'new', now()),
    ('archived.group', 1, '1.0.0', 'Archived group', '{}', 'new', now()),
    ('withdrawn', 1, '1.0.0', 'Withdrawn', '{}', 'new', now());
  insert into public.content_resources (content_id, version_number, resource_id, resource_key, kind, role, title, is_primary,
      offline_policy, byte_size, mime_type, sha256, location_type, storage_path, external_url, position) values
    ('gayatri', 1, 'gayatri.text', 'text', 'structured_text', 'reader_content', 'Texte v1', true, 'automatic', 10, 'application/json', '${SHA("0")}', 'storage', 'old/path.json', null, 0),
    ('gayatri', 2, 'gayatri.text', 'text', 'structured_text', 'reader_content', 'Texte', true, 'automatic', 1234, 'application/vnd.vorameline.document+json', '${SHA("a")}', 'storage', 'drafts/x/y/text/1.json', null, 0),
    ('gayatri', 2, 'gayatri.video', 'video', 'video', 'reference_video', 'Vidéo', false, 'online_only', 0, '', null, 'external', null, 'https://video.example/g', 1),
    ('direct.only', 1, 'direct.pdf', 'pdf', 'pdf', 'printable', 'PDF', true, 'optional', 99, 'application/pdf', '${SHA("b")}', 'storage', 'drafts/x/d/pdf/1.pdf', null, 0),
    ('group.only', 1, 'group.pdf', 'pdf', 'pdf', 'printable', 'PDF', true, 'optional', 99, 'application/pdf', '${SHA("c")}', 'storage', 'drafts/x/g/pdf/1.pdf', null, 0),
    ('archived.group', 1, 'ag.pdf', 'pdf', 'pdf', 'printable', 'PDF', true, 'optional', 99, 'application/pdf', '${SHA("d")}', 'storage', 'drafts/x/a/pdf/1.pdf', null, 0),
    ('withdrawn', 1, 'w.pdf', 'pdf', 'pdf', 'printable', 'PDF', true, 'optional', 99, 'application/pdf', '${SHA("e")}', 'storage', 'drafts/x/w/pdf/1.pdf', null, 0);
  insert into public.access_groups (id, name, archived) values ('live', 'Live group', false), ('old', 'Old group', true);
`;

const PEOPLE = ["member", "direct", "grouped", "archivedGroup", "suspended", "editor", "publisher", "admin", "suspendedAdmin"] as const;

beforeAll(async () => {
  backend = await startBackend();
  await backend.db.query(LIBRARY);
  for (const name of PEOPLE) {
    ids[name] = await backend.createUser(`${name.toLowerCase()}@example.test`, "a good password");
  }
  const u = (name: string) => `(select id from auth.users where email = '${name.toLowerCase()}@example.test')`;
  await backend.db.query(`
    insert into public.content_access_users (content_id, user_id)
      values ('direct.only', ${u("direct")}), ('direct.only', ${u("suspended")}), ('group.only', ${u("suspended")});
    insert into public.access_group_members (group_id, user_id) values ('live', ${u("grouped")}), ('old', ${u("archivedGroup")});
    insert into public.content_access_groups (content_id, group_id) values ('group.only', 'live'), ('archived.group', 'old');
    update public.profiles set status = 'suspended' where id in (${u("suspended")}, ${u("suspendedAdmin")});
    update public.profiles set display_name = 'Membre' where id = ${u("member")};
    insert into public.editorial_roles (user_id, role) values
      (${u("editor")}, 'editor'), (${u("publisher")}, 'publisher'), (${u("admin")}, 'admin'), (${u("suspendedAdmin")}, 'admin');
  `);
  for (const name of PEOPLE) {
    const client = backend.client();
    const { error } = await client.auth.signInWithPassword({ email: `${name.toLowerCase()}@example.test`, password: "a good password" });
    expect(error).toBeNull();
    clients[name] = client;
  }
  clients.anon = backend.client();
});
afterAll(async () => {
  await backend?.close();
});

describe("get_client_compatibility", () => {
  it("answers the channel's policy with the fields the program parses, before and after sign-in", async () => {
    await backend.db.query(
      "update public.client_compatibility_policies set min_write_version = '0.16.0', message = 'Bienvenue', updated_at = '2026-03-04T05:06:07Z' where channel = 'dev'",
    );
    for (const who of ["anon", "member"]) {
      const { data, error } = await clients[who]!.rpc("get_client_compatibility", { p_channel: "dev" });
      expect(error).toBeNull();
      expect(data).toEqual({
        channel: "dev",
        recommendedVersion: "0.16.3",
        minOnlineVersion: "0.1.0",
        minWriteVersion: "0.16.0",
        minAdminVersion: "0.1.0",
        hardMinVersion: "0.1.0",
        message: "Bienvenue",
        updatedAt: "2026-03-04T05:06:07.000Z",
      });
    }
    // Unknown channels, and none at all, read the stable policy.
    for (const args of [{ p_channel: "nightly" }, {}]) {
      expect((await clients.anon!.rpc("get_client_compatibility", args)).data).toMatchObject({ channel: "stable", minWriteVersion: "0.1.0" });
    }
  });
});

describe("sign-in time functions", () => {
  it("get_my_access_profile answers the caller's own profile, and refuses without a session", async () => {
    const { data } = await clients.member!.rpc("get_my_access_profile");
    expect(data).toEqual({
      id: ids.member,
      email: "member@example.test",
      displayName: "Membre",
      status: "active",
      updatedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
    });
    expect((await clients.suspended!.rpc("get_my_access_profile")).data).toMatchObject({ id: ids.suspended, status: "suspended" });
    const anon = await clients.anon!.rpc("get_my_access_profile");
    expect({ status: anon.status, code: anon.error?.code }).toEqual({ status: 401, code: "42501" });
  });

  it.each([
    { who: "anon", caps: { canEdit: false, canPublish: false, isAdmin: false } },
    { who: "member", caps: { canEdit: false, canPublish: false, isAdmin: false } },
    { who: "editor", caps: { canEdit: true, canPublish: false, isAdmin: false } },
    { who: "publisher", caps: { canEdit: true, canPublish: true, isAdmin: false } },
    { who: "admin", caps: { canEdit: true, canPublish: true, isAdmin: true } },
    { who: "suspendedAdmin", caps: { canEdit: false, canPublish: false, isAdmin: false } },
  ])("get_my_editorial_capabilities for $who", async ({ who, caps }) => {
    const { data, error } = await clients[who]!.rpc("get_my_editorial_capabilities");
    expect(error).toBeNull();
    expect(data).toEqual(caps);
  });
});

describe("get_active_catalogue_binary", () => {
  const contentsOf = (rows: { content_id: string }[]) => [...new Set(rows.map((row) => row.content_id))].sort();

  it.each([
    { who: "member", sees: ["gayatri"] },
    { who: "direct", sees: ["direct.only", "gayatri"] },
    { who: "grouped", sees: ["gayatri", "group.only"] },
    { who: "archivedGroup", sees: ["gayatri"] },
    { who: "suspended", sees: [] },
  ])("gives $who the contents they may read", async ({ who, sees }) => {
    const { data, error } = await clients[who]!.rpc("get_active_catalogue_binary");
    expect(error).toBeNull();
    expect(Array.isArray(data)).toBe(true);
    expect(contentsOf(data)).toEqual(sees);
  });

  it("answers one row per resource of the active version only, in the row shape the program reads", async () => {
    const { data } = await clients.member!.rpc("get_active_catalogue_binary");
    expect(data).toEqual([
      {
        content_id: "gayatri",
        title: "Gāyatrī mantra",
        description: "",
        kind: "mantra",
        category_label: "Mantras",
        library_usage: "standalone",
        library_categories: [],
        library_tags: ["sūrya"],
        library_deities: [],
        version_number: 2,
        version_label: "1.1.0",
        published_at: "2026-02-03T04:05:06.789Z",
        update_importance: "content",
        update_note: "",
        resource_id: "gayatri.text",
        resource_key: "text",
        resource_kind: "structured_text",
        resource_role: "reader_content",
        resource_title: "Texte",
        is_primary: true,
        download_allowed: null,
        offline_policy: "automatic",
        byte_size: 1234,
        mime_type: "application/vnd.vorameline.document+json",
        sha256: SHA("a"),
        location_type: "storage",
        storage_path: "drafts/x/y/text/1.json",
        external_url: null,
      },
      expect.objectContaining({ resource_id: "gayatri.video", location_type: "external", external_url: "https://video.example/g", sha256: null }),
    ]);
  });

  it("is refused without a session", async () => {
    const { status, error } = await clients.anon!.rpc("get_active_catalogue_binary");
    expect({ status, code: error?.code }).toEqual({ status: 401, code: "42501" });
  });
});

describe("tables", () => {
  it("are not readable by the request roles, whatever a platform grants by default", async () => {
    await backend.db.query("grant select on public.contents, public.profiles to anon, authenticated");
    const client = await backend.db.connect();
    try {
      await client.query("begin");
      await client.query("set local role authenticated");
      expect((await client.query("select * from public.contents")).rows).toEqual([]);
      await client.query("rollback");
    } finally {
      client.release();
      await backend.db.query("revoke select on public.contents, public.profiles from anon, authenticated");
    }
  });
});
