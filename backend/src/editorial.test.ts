// Editorial drafts and publishing, driven through the program's own client:
// who may do what, the revision and reference rules of drafts, what members
// see after a publication, an archive or a purge, and which stored files
// the server offers for removal.
import { createHash, randomUUID } from "node:crypto";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../seed/accounts.ts";
import { CONTENT_BUCKET } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

const CURRENT = { "x-quillore-client-version": "0.16.3", "x-quillore-client-platform": "desktop", "x-quillore-client-channel": "dev" };
const ROLE = "403 editorial role required";
const ADMIN_ROLE = "403 editorial role required: admin";
const NOT_ALLOWED = "editorial resource reference is not allowed";
const STALE = "stale editorial draft revision";
// An editor who may prepare contents but not publish them.
const WRITER = { setting: "WRITER", email: "redacteur@demo.vorameline.test", password: "redacteur-demo" };

interface Resource {
  key: string;
  resourceId: string | null;
  kind: string;
  formatVersion: number | null;
  role: string;
  title: string;
  isPrimary: boolean;
  downloadAllowed: boolean;
  locationType: "storage" | "external";
  storagePath: string | null;
  mimeType: string | null;
  byteSize: number;
  sha256: string | null;
  externalUrl: string | null;
}
interface CatalogueRow {
  content_id: string;
  version_number: number;
  version_label: string;
  update_importance: string;
  update_note: string;
  resource_id: string;
  resource_key: string;
}

let backend: TestBackend;
const accounts = Object.fromEntries(demoAccounts({}).map((account) => [account.setting, account]));
const ids: Record<string, string> = {};
const clients: Record<string, SupabaseClient> = {};
const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

async function signIn(email: string, password: string, headers: Record<string, string> = CURRENT): Promise<SupabaseClient> {
  const client = backend.client(headers);
  const { error } = await client.auth.signInWithPassword({ email, password });
  expect(error).toBeNull();
  return client;
}

beforeAll(async () => {
  backend = await startSeededBackend();
  ids.WRITER = await backend.createUser(WRITER.email, WRITER.password);
  await backend.db.query("insert into public.editorial_roles (user_id, role) values ($1, 'editor')", [ids.WRITER]);
  await backend.db.query(
    `-- A suspended profile keeps its roles on record but may use none of them.
     insert into public.editorial_roles (user_id, role) values ('${accounts.SUSPENDED!.id}', 'admin');
     insert into public.content_categories (id, label, enabled) values ('ancienne', 'Ancienne catégorie', false);
     insert into public.shared_icons (code, status, storage_path, sha256, byte_size, width, height)
       values ('icone-retiree', 'archived', 'shared-icons/x/retiree.png', repeat('a', 64), 1, 1, 1);
     update public.client_compatibility_policies set min_admin_version = '0.16.0' where channel = 'dev';`,
  );
  for (const account of Object.values(accounts)) ids[account.setting] = account.id;
  for (const account of [...Object.values(accounts), WRITER]) clients[account.setting] = await signIn(account.email, account.password);
  clients.ANON = backend.client(CURRENT);
});
afterAll(async () => {
  await backend?.close();
});

// ---------------------------------------------------------------- helpers

type Outcome = { data: any; error: { message: string } | null; status: number };

function call(who: string, fn: string, args: Record<string, unknown> = {}): Promise<Outcome> {
  return clients[who]!.rpc(fn, args) as unknown as Promise<Outcome>;
}

async function ok(who: string, fn: string, args: Record<string, unknown>): Promise<any> {
  const { data, error } = await call(who, fn, args);
  expect(error, `${who} ${fn}`).toBeNull();
  return data;
}

// A file the account uploads under its own drafts/ prefix, described as the program describes it.
async function storedFile(who: string, draftId: string, key: string): Promise<Resource> {
  const bytes = Buffer.from(`%PDF-1.4 fiche ${key} ${randomUUID()}`);
  const path = `drafts/${ids[who]}/${draftId}/${key}/${randomUUID()}.pdf`;
  const { error } = await clients[who]!.storage.from(CONTENT_BUCKET).upload(path, bytes, { contentType: "application/pdf" });
  expect(error).toBeNull();
  return {
    key,
    resourceId: null,
    kind: "pdf",
    formatVersion: null,
    role: "printable",
    title: `Fiche ${key}`,
    isPrimary: false,
    downloadAllowed: true,
    locationType: "storage",
    storagePath: path,
    mimeType: "application/pdf",
    byteSize: bytes.length,
    sha256: sha256(bytes),
    externalUrl: null,
  };
}

function link(key: string, url: string): Resource {
  return {
    key,
    resourceId: null,
    kind: "video",
    formatVersion: null,
    role: "reference_video",
    title: "Exemple de récitation",
    isPrimary: false,
    downloadAllowed: false,
    locationType: "external",
    storagePath: null,
    mimeType: null,
    byteSize: 0,
    sha256: null,
    externalUrl: url,
  };
}

const primary = (resource: Resource): Resource => ({ ...resource, isPrimary: true });

function draftArgs(draftId: string, resources: Resource[], changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    p_draft_id: draftId,
    p_expected_revision: null,
    p_content_id: null,
    p_title: "Stotra du matin",
    p_description: "Une louange courte.",
    p_kind: "mantra",
    p_source_content_id: `vome:${draftId}`,
    p_download_allowed: true,
    p_update_note: "",
    p_update_importance: "new",
    p_resources: resources,
    p_format_version: 1,
    ...changes,
  };
}

const save = (who: string, args: Record<string, unknown>) => ok(who, "save_editorial_draft_binary_v2", args);

const publish = (who: string, draftId: string, revision: number, icons: string[] = [], images: string[] = []) =>
  ok(who, "publish_editorial_draft_with_shared_assets", {
    p_draft_id: draftId,
    p_expected_revision: revision,
    p_shared_icon_codes: icons,
    p_shared_image_codes: images,
  });

// A new content published by the account, with a primary file and a printable one.
async function publishNew(who: string, title: string): Promise<{ contentId: string; files: Resource[] }> {
  const draftId = randomUUID();
  const files = [primary(await storedFile(who, draftId, "texte")), await storedFile(who, draftId, "fiche")];
  await save(who, draftArgs(draftId, files, { p_title: title }));
  const { contentId } = await publish(who, draftId, 1);
  return { contentId, files };
}

async function dashboard(): Promise<{ drafts: any[]; publications: any[] }> {
  return ok("ADMIN", "get_editorial_dashboard", {});
}

async function memberRows(contentId: string): Promise<CatalogueRow[]> {
  const rows: CatalogueRow[] = await ok("MEMBER", "get_active_catalogue_binary", {});
  return rows.filter((row) => row.content_id === contentId);
}

const removeFiles = async (who: string, paths: string[]) =>
  ((await clients[who]!.storage.from(CONTENT_BUCKET).remove(paths)).data ?? []).map((object) => object.name).sort();

// ---------------------------------------------------------------- rights

describe("editorial rights", () => {
  const unknownDraft = randomUUID();
  const CALLS: [string, Record<string, unknown>][] = [
    ["get_editorial_dashboard", {}],
    ["save_editorial_draft_binary_v2", draftArgs(unknownDraft, [], { p_expected_revision: 1 })],
    ["discard_editorial_draft", { p_draft_id: unknownDraft, p_expected_revision: 1 }],
    ["publish_editorial_draft_with_shared_assets", { p_draft_id: unknownDraft, p_expected_revision: 1, p_shared_icon_codes: [], p_shared_image_codes: [] }],
    ["archive_editorial_content", { p_content_id: "no-such-content", p_expected_active_version: 1 }],
    ["purge_archived_editorial_content", { p_content_id: "no-such-content", p_expected_active_version: 1 }],
  ];
  const outcome = ({ error, status }: Outcome) => (error ? `${status} ${error.message}` : "ok");
  const NOT_FOUND = "400 editorial draft not found";
  const NO_CONTENT = "400 content not found";

  // In CALLS' order; past the role check, each call stops at its unknown draft or content.
  it.each([
    { who: "MEMBER", expected: [ROLE, ROLE, ROLE, ROLE, ROLE, ADMIN_ROLE] },
    { who: "SUSPENDED", expected: [ROLE, ROLE, ROLE, ROLE, ROLE, ADMIN_ROLE] },
    { who: "WRITER", expected: ["ok", NOT_FOUND, NOT_FOUND, ROLE, ROLE, ADMIN_ROLE] },
    { who: "EDITOR", expected: ["ok", NOT_FOUND, NOT_FOUND, NOT_FOUND, NO_CONTENT, ADMIN_ROLE] },
    { who: "ADMIN", expected: ["ok", NOT_FOUND, NOT_FOUND, NOT_FOUND, NO_CONTENT, NO_CONTENT] },
  ])("$who gets $expected", async ({ who, expected }) => {
    const outcomes = [];
    for (const [fn, args] of CALLS) outcomes.push(outcome(await call(who, fn, args)));
    expect(outcomes).toEqual(expected);
  });

  it("nobody signed in may call any of them", async () => {
    for (const [fn, args] of CALLS) {
      expect(outcome(await call("ANON", fn, args))).toBe(`401 permission denied for function ${fn}`);
    }
  });

  // Drafting is a write; publishing, archiving and purging are administration.
  it.each([
    { program: "no version header", headers: {}, expected: Array(5).fill("legacy client without version header") },
    {
      program: "a build older than the administration's minimum",
      headers: { ...CURRENT, "x-quillore-client-version": "0.15.9" },
      expected: ["editorial draft not found", "editorial draft not found", "client update required", "client update required", "client update required"],
    },
  ])("with $program, the writes answer $expected", async ({ headers, expected }) => {
    clients.OLD_ADMIN = await signIn(accounts.ADMIN!.email, accounts.ADMIN!.password, headers);
    const outcomes = [];
    for (const [fn, args] of CALLS.slice(1)) outcomes.push((await call("OLD_ADMIN", fn, args)).error?.message);
    expect(outcomes).toEqual(expected);
  });
});

// ---------------------------------------------------------------- drafts

describe("saving a draft", () => {
  let own: Resource;
  let writers: Resource;
  let libraryPdf: Resource;
  beforeAll(async () => {
    own = await storedFile("EDITOR", "commun", "texte");
    writers = await storedFile("WRITER", "commun", "texte");
    const { rows } = await backend.db.query(
      `select d.byte_size::int as size, d.sha256 from storage.objects o join storage.object_data d on d.object_id = o.id
        where o.name = 'library/gayatri-mantra.pdf'`,
    );
    libraryPdf = { ...own, storagePath: "library/gayatri-mantra.pdf", byteSize: rows[0].size, sha256: rows[0].sha256 };
  });

  const long = (n: number) => "x".repeat(n);
  it.each([
    { case: "a format version this server does not write", change: () => ({ p_format_version: 2 }), message: "unsupported format version" },
    { case: "no format version", change: () => ({ p_format_version: undefined }), message: "unsupported format version" },
    {
      case: "a structured text of a newer format",
      change: () => ({ p_resources: [primary({ ...own, kind: "structured_text", formatVersion: 2 })] }),
      message: "unsupported format version",
    },
    { case: "a blank title", change: () => ({ p_title: "  " }), message: "editorial draft title is required" },
    { case: "a title of 301 characters", change: () => ({ p_title: long(301) }), message: "title is too long (at most 300 characters)" },
    { case: "a description of 5,001 characters", change: () => ({ p_description: long(5001) }), message: "description is too long (at most 5000 characters)" },
    { case: "a source key of 201 characters", change: () => ({ p_source_content_id: long(201) }), message: "source content id is too long (at most 200 characters)" },
    { case: "no resource", change: () => ({ p_resources: [] }), message: "exactly one primary resource" },
    { case: "no primary resource", change: () => ({ p_resources: [own] }), message: "exactly one primary resource" },
    {
      case: "two primary resources",
      change: () => ({ p_resources: [primary(own), primary(link("video", "https://video.example/v"))] }),
      message: "exactly one primary resource",
    },
    {
      case: "101 resources",
      change: () => ({ p_resources: [primary(own), ...Array.from({ length: 100 }, (_, i) => link(`lien-${i}`, "https://video.example/v"))] }),
      message: "too many editorial resources (at most 100)",
    },
    { case: "an unknown category", change: () => ({ p_kind: "inconnue" }), message: "invalid content category" },
    { case: "a disabled category", change: () => ({ p_kind: "ancienne" }), message: "invalid content category" },
    { case: "a first publication marked critical", change: () => ({ p_update_importance: "critical" }), message: "invalid editorial release" },
    { case: "an unknown importance", change: () => ({ p_update_importance: "urgent" }), message: "invalid editorial release" },
    {
      case: "a new version marked new",
      change: () => ({ p_content_id: "gayatri-mantra", p_update_importance: "new" }),
      message: "invalid editorial release",
    },
    {
      case: "a new version of an unknown content",
      change: () => ({ p_content_id: "no-such-content", p_update_importance: "minor" }),
      message: "invalid editorial release",
    },
    { case: "a resource kind outside the list", change: () => ({ p_resources: [primary({ ...own, kind: "spreadsheet" })] }), message: NOT_ALLOWED },
    { case: "a role outside the list", change: () => ({ p_resources: [primary({ ...own, role: "cover" })] }), message: NOT_ALLOWED },
    {
      case: "two resources with one key",
      change: () => ({ p_resources: [primary(own), link(own.key, "https://video.example/v")] }),
      message: NOT_ALLOWED,
    },
    { case: "another editor's file", change: () => ({ p_resources: [primary(writers)] }), message: NOT_ALLOWED },
    {
      case: "another content's published file",
      change: () => ({ p_resources: [primary(libraryPdf)] }),
      message: NOT_ALLOWED,
    },
    {
      case: "a file never uploaded",
      change: () => ({ p_resources: [primary({ ...own, storagePath: `drafts/${ids.EDITOR}/commun/texte/absent.pdf` })] }),
      message: NOT_ALLOWED,
    },
    { case: "a wrong size", change: () => ({ p_resources: [primary({ ...own, byteSize: own.byteSize + 1 })] }), message: NOT_ALLOWED },
    { case: "a wrong digest", change: () => ({ p_resources: [primary({ ...own, sha256: "0".repeat(64) })] }), message: NOT_ALLOWED },
    { case: "a link that is not https", change: () => ({ p_resources: [primary(link("video", "http://video.example/v"))] }), message: NOT_ALLOWED },
    { case: "a link to a script", change: () => ({ p_resources: [primary(link("video", "javascript:alert(1)"))] }), message: NOT_ALLOWED },
  ])("refuses $case and stores nothing", async ({ change, message }) => {
    const draftId = randomUUID();
    const args = draftArgs(draftId, [primary(own)], change());
    const { error } = await call("EDITOR", "save_editorial_draft_binary_v2", JSON.parse(JSON.stringify(args)));
    expect(error?.message).toBe(message);
    expect((await dashboard()).drafts.find((draft) => draft.id === draftId)).toBeUndefined();
  });

  it("keeps one line of revisions: of two saves from one revision the second is stale, and a refused save changes nothing", async () => {
    const draftId = randomUUID();
    const text = primary(await storedFile("EDITOR", draftId, "texte"));
    const first = await save("EDITOR", draftArgs(draftId, [text]));
    expect(first).toMatchObject({ id: draftId, revision: 1, contentId: null, ownerId: ids.EDITOR, categoryLabel: "Mantras", removableStoragePaths: [] });
    expect(first.resources).toEqual([text]);

    const second = await save("EDITOR", draftArgs(draftId, [text], { p_expected_revision: 1, p_title: "Stotra du soir" }));
    expect(second.revision).toBe(2);
    const late = await call("EDITOR", "save_editorial_draft_binary_v2", draftArgs(draftId, [text], { p_expected_revision: 1, p_title: "Perdu" }));
    expect(late.error?.message).toBe(STALE);
    const refused = await call("EDITOR", "save_editorial_draft_binary_v2", draftArgs(draftId, [text, primary(link("v", "https://video.example/v"))], { p_expected_revision: 2, p_title: "Refusé" }));
    expect(refused.error?.message).toBe("exactly one primary resource");
    // Creating a draft under an id that exists is a save from no revision.
    const again = await call("EDITOR", "save_editorial_draft_binary_v2", draftArgs(draftId, [text]));
    expect(again.error?.message).toBe(STALE);

    const { removableStoragePaths: _, ...saved } = second;
    expect((await dashboard()).drafts.find((draft) => draft.id === draftId)).toEqual(saved);
    expect(saved).toMatchObject({ title: "Stotra du soir", revision: 2, resources: [text] });

    expect((await call("EDITOR", "discard_editorial_draft", { p_draft_id: draftId, p_expected_revision: 1 })).error?.message).toBe(STALE);
    expect(await ok("EDITOR", "discard_editorial_draft", { p_draft_id: draftId, p_expected_revision: 2 })).toEqual({ storagePaths: [text.storagePath] });
  });

  it("keeps editors to their own drafts, while an administrator may save or discard anyone's", async () => {
    const draftId = randomUUID();
    const text = primary(await storedFile("WRITER", draftId, "texte"));
    await save("WRITER", draftArgs(draftId, [text]));
    expect((await call("EDITOR", "save_editorial_draft_binary_v2", draftArgs(draftId, [text], { p_expected_revision: 1 }))).error?.message).toBe(
      "editorial role required",
    );
    expect((await call("EDITOR", "discard_editorial_draft", { p_draft_id: draftId, p_expected_revision: 1 })).error?.message).toBe(
      "editorial role required",
    );

    // The writer's file stays usable in the draft it already belongs to.
    const edited = await save("ADMIN", draftArgs(draftId, [text], { p_expected_revision: 1, p_title: "Revu" }));
    expect(edited).toMatchObject({ revision: 2, ownerId: ids.WRITER, title: "Revu" });
    expect(await ok("ADMIN", "discard_editorial_draft", { p_draft_id: draftId, p_expected_revision: 2 })).toEqual({ storagePaths: [text.storagePath] });
    // An administrator may clean up after anyone; the writer's file is gone.
    expect(await removeFiles("ADMIN", [text.storagePath!])).toEqual([text.storagePath]);
  });
});

// ---------------------------------------------------------------- files

describe("the files a draft leaves behind", () => {
  it("are offered for removal only when nothing uses them, so a published file never is", async () => {
    const { contentId, files } = await publishNew("EDITOR", "Hymne publié");
    const [text, sheet] = files as [Resource, Resource];
    // A new version starts from the publication's files, then replaces the sheet twice.
    const draftId = randomUUID();
    const version = { p_content_id: contentId, p_update_importance: "content", p_update_note: "Fiche enrichie." };
    expect((await save("EDITOR", draftArgs(draftId, [text, sheet], version))).removableStoragePaths).toEqual([]);
    const sheet2 = await storedFile("EDITOR", draftId, "fiche");
    expect((await save("EDITOR", draftArgs(draftId, [text, sheet2], { ...version, p_expected_revision: 1 }))).removableStoragePaths).toEqual([]);
    const sheet3 = await storedFile("EDITOR", draftId, "fiche");
    expect((await save("EDITOR", draftArgs(draftId, [text, sheet3], { ...version, p_expected_revision: 2 }))).removableStoragePaths).toEqual([
      sheet2.storagePath,
    ]);

    // The storage API applies the same rule to whatever the program asks to remove.
    expect(await removeFiles("EDITOR", [sheet.storagePath!, sheet2.storagePath!, sheet3.storagePath!])).toEqual([sheet2.storagePath]);
    const signed = await clients.MEMBER!.storage.from(CONTENT_BUCKET).createSignedUrl(sheet.storagePath!, 60);
    expect((await fetch(signed.data!.signedUrl)).status).toBe(200);
  });

  it("are, after a discard, only those that no version, other draft or shared asset uses", async () => {
    const { files } = await publishNew("EDITOR", "Hymne de référence");
    const published = files[0]!;
    const draftId = randomUUID();
    const onlyHere = primary(await storedFile("EDITOR", draftId, "texte"));
    const shared = await storedFile("EDITOR", draftId, "partagee");
    await save("EDITOR", draftArgs(draftId, [onlyHere, shared, { ...published, isPrimary: false, key: "ancienne" }]));
    await save("EDITOR", draftArgs(randomUUID(), [primary(shared)]));
    const writers = await storedFile("WRITER", "autre", "texte");

    const { storagePaths } = await ok("EDITOR", "discard_editorial_draft", { p_draft_id: draftId, p_expected_revision: 1 });
    expect(storagePaths).toEqual([onlyHere.storagePath]);
    // Removal skips what is still used and what belongs to another editor.
    const asked = [onlyHere, shared, published, writers].map((file) => file.storagePath!);
    expect(await removeFiles("EDITOR", asked)).toEqual([onlyHere.storagePath]);
  });
});

// ---------------------------------------------------------------- publishing

describe("publishing", () => {
  it("puts a new content in the member's catalogue as new, then its next version as critical", async () => {
    const draftId = randomUUID();
    const text = primary(await storedFile("EDITOR", draftId, "texte"));
    const video = link("video", "https://video.example/recitation");
    await save("EDITOR", draftArgs(draftId, [text, video], { p_title: "Stotra publié", p_download_allowed: false }));
    expect(await publish("EDITOR", draftId, 1)).toEqual({ contentId: draftId, versionNumber: 1, versionLabel: "1.0.0" });

    const first = await memberRows(draftId);
    expect(first).toEqual([
      expect.objectContaining({
        title: "Stotra publié", kind: "mantra", category_label: "Mantras", version_number: 1, version_label: "1.0.0",
        update_importance: "new", resource_id: `${draftId}:texte`, resource_key: "texte", resource_kind: "pdf", is_primary: true,
        download_allowed: true, offline_policy: "optional", byte_size: text.byteSize, sha256: text.sha256,
        location_type: "storage", storage_path: text.storagePath,
      }),
      expect.objectContaining({
        resource_id: `${draftId}:video`, is_primary: false, download_allowed: false, offline_policy: "online_only",
        location_type: "external", external_url: video.externalUrl, storage_path: null,
      }),
    ]);
    expect((await dashboard()).drafts.find((draft) => draft.id === draftId)).toBeUndefined();

    const next = randomUUID();
    const changes = { p_content_id: draftId, p_update_importance: "critical", p_update_note: "Correction du deuxième vers.", p_download_allowed: false };
    await save("EDITOR", draftArgs(next, [text, video], changes));
    expect(await publish("EDITOR", next, 1, ["diya"])).toEqual({ contentId: draftId, versionNumber: 2, versionLabel: "2.0.0" });
    const second = await memberRows(draftId);
    expect(second.map((row) => [row.version_number, row.version_label, row.update_importance, row.update_note, row.resource_id])).toEqual([
      [2, "2.0.0", "critical", "Correction du deuxième vers.", `${draftId}:texte`],
      [2, "2.0.0", "critical", "Correction du deuxième vers.", `${draftId}:video`],
    ]);

    const publication = (await dashboard()).publications.find((p) => p.id === draftId);
    const { formatVersion: _, ...textAsPublished } = text;
    expect(publication).toMatchObject({
      status: "published", activeVersion: 2, versionLabel: "2.0.0", sourceContentId: `vome:${next}`, downloadAllowed: false,
      updateImportance: "critical", resources: [{ ...textAsPublished, resourceId: `${draftId}:texte` }, expect.objectContaining({ key: "video" })],
    });
    expect(publication.versions.map((v: { versionNumber: number; updateImportance: string }) => [v.versionNumber, v.updateImportance])).toEqual([
      [2, "critical"],
      [1, "new"],
    ]);
    const { rows } = await backend.db.query(
      "select i.code from public.content_version_shared_assets a join public.shared_icons i on i.id = a.icon_id where a.content_id = $1 and a.version_number = 2",
      [draftId],
    );
    expect(rows).toEqual([{ code: "diya" }]);
  });

  it("describes the seeded library as publications", async () => {
    expect((await dashboard()).publications.find((p) => p.id === "gayatri-mantra")).toMatchObject({
      status: "published", activeVersion: 1, versionLabel: "1.0.0", title: "Gāyatrī mantra", categoryLabel: "Mantras",
      sourceContentId: "server:gayatri-mantra", createdAt: "2026-01-15T08:00:00.000Z", publishedAt: "2026-01-15T08:00:00.000Z",
      resources: [expect.objectContaining({ key: "text", resourceId: "gayatri-mantra.text", isPrimary: true }), expect.objectContaining({ key: "pdf", downloadAllowed: true })],
      versions: [{ versionNumber: 1, versionLabel: "1.0.0", updateNote: "", updateImportance: "new", publishedAt: "2026-01-15T08:00:00.000Z" }],
    });
  });

  it.each([
    { case: "an icon code that is not one", icons: ["Diya!"], images: [], message: "invalid shared icon dependency" },
    { case: "missing icons", icons: ["lotus-absent", "diya", "conque-absente"], images: [], message: "shared icon dependency unavailable: conque-absente, lotus-absent" },
    { case: "an archived icon", icons: ["icone-retiree"], images: [], message: "shared icon dependency unavailable: icone-retiree" },
    { case: "an image code that is not one", icons: ["diya"], images: ["mauvais code"], message: "invalid shared image dependency" },
    { case: "a missing image", icons: [], images: ["image-absente"], message: "shared image dependency unavailable: image-absente" },
    { case: "a stale revision", icons: [], images: [], revision: 2, message: STALE },
  ])("refuses $case and keeps the draft", async ({ icons, images, revision, message }) => {
    const draftId = randomUUID();
    await save("EDITOR", draftArgs(draftId, [primary(await storedFile("EDITOR", draftId, "texte"))]));
    const { error } = await call("EDITOR", "publish_editorial_draft_with_shared_assets", {
      p_draft_id: draftId,
      p_expected_revision: revision ?? 1,
      p_shared_icon_codes: icons,
      p_shared_image_codes: images,
    });
    expect(error?.message).toBe(message);
    expect((await dashboard()).drafts.find((draft) => draft.id === draftId)).toMatchObject({ revision: 1 });
    expect((await backend.db.query("select 1 from public.contents where id = $1", [draftId])).rowCount).toBe(0);
  });
});

describe("archiving and purging", () => {
  it("archive hides a content from members at once; a purge needs it archived and out of every practice, then returns its files", async () => {
    const { contentId, files } = await publishNew("EDITOR", "Hymne à retirer");
    await ok("MEMBER", "reconcile_content_acknowledgements", {
      p_acknowledgements: [{ contentId, versionLabel: "1.0.0" }],
      p_device_id: null,
      p_format_version: 1,
    });
    // A draft of the next version, with a file of its own.
    const draftId = randomUUID();
    const draftFile = await storedFile("EDITOR", draftId, "audio");
    await save("EDITOR", draftArgs(draftId, [...files, draftFile], { p_content_id: contentId, p_update_importance: "minor" }));

    const archive = (version: number) => call("EDITOR", "archive_editorial_content", { p_content_id: contentId, p_expected_active_version: version });
    expect((await archive(2)).error?.message).toBe("stale active content version");
    expect((await archive(1)).error).toBeNull();
    expect(await memberRows(contentId)).toEqual([]);
    expect((await dashboard()).publications.find((p) => p.id === contentId)).toMatchObject({ status: "archived", activeVersion: 1, versions: [{ versionNumber: 1 }] });
    const onArchived = await call("EDITOR", "save_editorial_draft_binary_v2", draftArgs(randomUUID(), files, { p_content_id: contentId, p_update_importance: "minor" }));
    expect(onArchived.error?.message).toBe("invalid editorial release");

    const purge = (id: string, version = 1) => call("ADMIN", "purge_archived_editorial_content", { p_content_id: id, p_expected_active_version: version });
    expect((await purge("gayatri-mantra")).error?.message).toBe("content must be archived before permanent deletion");
    await ok("ADMIN", "archive_editorial_content", { p_content_id: "shanti.purnamadah", p_expected_active_version: 1 });
    expect((await purge("shanti.purnamadah")).error?.message).toBe("content is used by official practice: Sandhyā du matin, Sandhyā du soir");
    expect((await purge(contentId, 2)).error?.message).toBe("stale active content version");

    const { data, error } = await purge(contentId);
    expect(error).toBeNull();
    expect(data).toEqual({ storagePaths: [...files, draftFile].map((file) => file.storagePath!).sort() });
    const { rows } = await backend.db.query(
      `select (select count(*) from public.contents where id = $1)::int as contents,
              (select count(*) from public.content_versions where content_id = $1)::int as versions,
              (select count(*) from public.content_resources where content_id = $1)::int as resources,
              (select count(*) from public.content_acknowledgements where content_id = $1)::int as acknowledgements,
              (select count(*) from public.editorial_drafts where content_id = $1)::int as drafts`,
      [contentId],
    );
    expect(rows[0]).toEqual({ contents: 0, versions: 0, resources: 0, acknowledgements: 0, drafts: 0 });
    expect(await removeFiles("ADMIN", data.storagePaths)).toEqual(data.storagePaths);
  });
});
