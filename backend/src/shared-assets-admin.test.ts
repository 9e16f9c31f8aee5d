// Administration of the shared icons and images through the program's own client: who may do
// what, the version every change starts from, what a save checks (codes, texts, the stored
// file), and the uses that keep an asset from being archived or deleted.
import { createHash, randomUUID } from "node:crypto";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";
import { ADMIN_ROLE, CURRENT_PROGRAM, ROLE, signInCallers, type Callers } from "./test-support/callers.ts";

// An editor who may prepare contents but not publish them.
const WRITER = { setting: "WRITER", email: "redacteur@demo.vorameline.test", password: "redacteur-demo", role: "editor" } as const;
const NOT_ALLOWED = "editorial resource reference is not allowed";
const DIYA = "5e1c0a2e-0000-4000-8000-000000000001";
const YANTRA = "5e1c0a2e-0000-4000-8000-000000000101";

let backend: TestBackend;
let api: Callers;

beforeAll(async () => {
  backend = await startSeededBackend();
  api = await signInCallers(backend, [WRITER]);
  // A database of its own, migrated and seeded, then six sign-ins: slow on a loaded machine.
}, 60_000);
afterAll(async () => {
  await backend?.close();
});

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

// The start of a PNG as its header says it: signature, then the IHDR chunk with width and height.
function pngBytes(width: number, height: number): Buffer {
  const header = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]).copy(header, 0);
  header.writeUInt32BE(13, 8);
  header.write("IHDR", 12, "ascii");
  header.writeUInt32BE(width, 16);
  header.writeUInt32BE(height, 20);
  return Buffer.concat([header, Buffer.from(randomUUID())]);
}

type FileArgs = {
  p_storage_path: string;
  p_mime_type: string;
  p_sha256: string;
  p_byte_size: number;
  p_width: number;
  p_height: number;
};

// A file the account uploads for an asset, under its own prefix unless told otherwise.
async function assetFile(
  who: string,
  kind: "icon" | "image",
  assetId: string,
  options: { width?: number; height?: number; bytes?: Buffer; extension?: string; mimeType?: string } = {},
): Promise<FileArgs> {
  const width = options.width ?? 64;
  const height = options.height ?? 48;
  const bytes = options.bytes ?? pngBytes(width, height);
  const mimeType = options.mimeType ?? "image/png";
  const path = `shared-${kind}s/${api.ids[who]}/${assetId}/${randomUUID()}.${options.extension ?? "png"}`;
  await api.upload(who, path, bytes, mimeType);
  return { p_storage_path: path, p_mime_type: mimeType, p_sha256: sha256(bytes), p_byte_size: bytes.length, p_width: width, p_height: height };
}

const codeFor = (id: string) => `essai-${id.slice(0, 8)}`;

function iconArgs(iconId: string, file: FileArgs, changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    p_icon_id: iconId,
    p_expected_version: null,
    p_code: codeFor(iconId),
    p_category_code: "ritual-offerings",
    p_category_translations: { fr: "Offrandes rituelles", en: "Ritual offerings" },
    p_keywords: { fr: ["lampe"], en: ["lamp"] },
    p_aliases: [],
    p_decorative: false,
    p_translations: { fr: { name: "Lampe", alt: "Une lampe allumée" } },
    ...file,
    ...changes,
  };
}

function imageArgs(imageId: string, file: FileArgs, changes: Record<string, unknown> = {}): Record<string, unknown> {
  return {
    p_image_id: imageId,
    p_expected_version: null,
    p_code: codeFor(imageId),
    p_kind: "illustration",
    p_category: "Diagrammes",
    p_tags: [],
    p_decorative: false,
    p_translations: { fr: { name: "Yantra", alt: "Un yantra", caption: "" } },
    ...file,
    ...changes,
  };
}

async function newIcon(who = "EDITOR", changes: Record<string, unknown> = {}): Promise<any> {
  const iconId = randomUUID();
  return api.ok(who, "save_shared_icon_v2", iconArgs(iconId, await assetFile(who, "icon", iconId), changes));
}

const listed = async (who: string, fn: string, id: string) =>
  ((await api.ok(who, fn)) as { id: string }[]).find((asset) => asset.id === id);

async function usageOf(kind: "icon" | "image", id: string): Promise<any> {
  const rows: any[] = await api.ok("EDITOR", `get_shared_${kind}_usage_dashboard`);
  return rows.find((row) => row[`${kind}Id`] === id);
}

// ---------------------------------------------------------------- rights

describe("rights over shared assets", () => {
  const unknown = randomUUID();
  const CALLS: [string, Record<string, unknown>][] = [
    ["get_shared_icon_dashboard", {}],
    ["get_shared_image_dashboard", {}],
    ["get_shared_icon_usage_dashboard", {}],
    ["get_shared_image_usage_dashboard", {}],
    ["save_shared_icon_v2", { p_icon_id: unknown, p_expected_version: 1 }],
    ["save_shared_image", { p_image_id: unknown, p_expected_version: 1 }],
    ["archive_shared_icon", { p_icon_id: unknown, p_expected_version: 1 }],
    ["archive_shared_image", { p_image_id: unknown, p_expected_version: 1 }],
    ["purge_archived_shared_icon", { p_icon_id: unknown, p_expected_version: 1 }],
    ["purge_archived_shared_image", { p_image_id: unknown, p_expected_version: 1 }],
  ];
  const ICON = "400 shared icon not found";
  const IMAGE = "400 shared image not found";

  // In CALLS' order; past the role check, each call stops at its unknown asset.
  it.each([
    { who: "MEMBER", expected: [...Array(8).fill(ROLE), ADMIN_ROLE, ADMIN_ROLE] },
    { who: "SUSPENDED", expected: [...Array(8).fill(ROLE), ADMIN_ROLE, ADMIN_ROLE] },
    { who: "WRITER", expected: ["ok", "ok", "ok", "ok", ICON, IMAGE, ICON, IMAGE, ADMIN_ROLE, ADMIN_ROLE] },
    { who: "ADMIN", expected: ["ok", "ok", "ok", "ok", ICON, IMAGE, ICON, IMAGE, ICON, IMAGE] },
  ])("$who gets $expected", async ({ who, expected }) => {
    const outcomes = [];
    for (const [fn, args] of CALLS) outcomes.push(await api.outcome(who, fn, args));
    expect(outcomes).toEqual(expected);
  });

  it("nobody signed in may call any of them", async () => {
    for (const [fn, args] of CALLS) expect(await api.outcome("ANON", fn, args)).toBe(`401 permission denied for function ${fn}`);
  });

  it.each([
    { program: "no version header", headers: {}, expected: "legacy client without version header" },
    { program: "a build older than the administration's minimum", headers: { ...CURRENT_PROGRAM, "x-quillore-client-version": "0.15.9" }, expected: "client update required" },
  ])("with $program, every write answers $expected", async ({ headers, expected }) => {
    await api.signInAs("OLD_ADMIN", "ADMIN", headers);
    for (const [fn, args] of CALLS.slice(4)) expect(await api.outcome("OLD_ADMIN", fn, args)).toBe(`400 ${expected}`);
  });
});

// ---------------------------------------------------------------- icons

describe("saving an icon", () => {
  it("creates it as members will read it, then changes it only from the version it started from, keeping its code", async () => {
    const iconId = randomUUID();
    const first = await assetFile("WRITER", "icon", iconId);
    const created = await api.ok(
      "WRITER",
      "save_shared_icon_v2",
      iconArgs(iconId, first, {
        p_category_code: null,
        p_category_translations: null,
        p_keywords: { fr: [" lampe ", "Lampé", "Flamme", ""], en: ["lamp"], pt_BR: ["lâmpada"] },
        p_aliases: ["Lampe", "veilleuse"],
        p_translations: { fr: { name: " Lampe ", alt: "Lampe allumée" }, pt_BR: { name: "Lâmpada", alt: "" }, de: { name: "", alt: " " } },
      }),
    );
    const { replacedStoragePath, ...icon } = created;
    expect(replacedStoragePath).toBeNull();
    expect(icon).toEqual({
      id: iconId,
      code: codeFor(iconId),
      status: "published",
      version: 1,
      categoryCode: "ritual-offerings",
      categoryTranslations: { fr: "Offrandes rituelles", en: "Ritual offerings" },
      category: "Offrandes rituelles",
      keywords: { fr: ["lampe", "Flamme"], en: ["lamp"], "pt-br": ["lâmpada"] },
      aliases: ["Lampe", "veilleuse"],
      // Keywords of every language, then aliases, each once whatever its accents and case.
      tags: ["lampe", "Flamme", "lamp", "lâmpada", "veilleuse"],
      decorative: false,
      translations: { fr: { name: "Lampe", alt: "Lampe allumée" }, "pt-br": { name: "Lâmpada", alt: "" } },
      storagePath: first.p_storage_path,
      mimeType: "image/png",
      sha256: first.p_sha256,
      byteSize: first.p_byte_size,
      width: 64,
      height: 48,
      updatedAt: expect.stringMatching(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/),
    });
    expect(await listed("MEMBER", "get_active_shared_icons", iconId)).toEqual(icon);

    // Another editor replaces the file; the first one may then go, the new one may not.
    const second = await assetFile("EDITOR", "icon", iconId);
    const replaced = await api.ok("EDITOR", "save_shared_icon_v2", iconArgs(iconId, second, { p_expected_version: 1 }));
    expect(replaced).toMatchObject({ version: 2, storagePath: second.p_storage_path, replacedStoragePath: first.p_storage_path });
    expect(await api.remove("EDITOR", [second.p_storage_path])).toEqual([]);
    expect(await api.remove("WRITER", [first.p_storage_path])).toEqual([first.p_storage_path]);

    // Keeping the current file, even one uploaded by someone else, replaces nothing.
    const kept = await api.ok("WRITER", "save_shared_icon_v2", iconArgs(iconId, second, { p_expected_version: 2, p_decorative: true }));
    expect(kept).toMatchObject({ version: 3, replacedStoragePath: null, translations: { fr: { name: "Lampe", alt: "" } } });

    const again = (changes: Record<string, unknown>) => api.call("EDITOR", "save_shared_icon_v2", iconArgs(iconId, second, changes));
    expect((await again({ p_expected_version: 2 })).error?.message).toBe("stale shared icon version");
    expect((await again({ p_expected_version: null })).error?.message).toBe("stale shared icon version");
    expect((await again({ p_expected_version: 3, p_code: "autre-code" })).error?.message).toBe("shared icon code is immutable");
    expect((await api.call("EDITOR", "archive_shared_icon", { p_icon_id: iconId, p_expected_version: 2 })).error?.message).toBe(
      "stale shared icon version",
    );

    // Archived: gone for members, still on the editors' page; a save restores it under its code.
    await api.ok("EDITOR", "archive_shared_icon", { p_icon_id: iconId, p_expected_version: 3 });
    expect(await listed("MEMBER", "get_active_shared_icons", iconId)).toBeUndefined();
    expect(await listed("WRITER", "get_shared_icon_dashboard", iconId)).toMatchObject({ status: "archived", version: 4 });
    expect((await again({ p_expected_version: 4, p_code: "autre-code" })).error?.message).toBe("shared icon code is immutable");
    expect(await api.ok("EDITOR", "save_shared_icon_v2", iconArgs(iconId, second, { p_expected_version: 4 }))).toMatchObject({
      status: "published",
      version: 5,
      code: codeFor(iconId),
    });
    expect(await listed("MEMBER", "get_active_shared_icons", iconId)).toMatchObject({ version: 5 });
  });

  it("accepts the largest icon, a decorative one without alternative text, and a category of its own", async () => {
    const iconId = randomUUID();
    const file = await assetFile("EDITOR", "icon", iconId, { width: 2048, height: 2048 });
    const icon = await api.ok(
      "EDITOR",
      "save_shared_icon_v2",
      iconArgs(iconId, file, {
        p_decorative: true,
        p_category_code: "fleurs",
        p_category_translations: { FR: "Fleurs", en: "Flowers" },
        p_translations: { fr: { name: "Frise", alt: "Ignorée" }, en: { name: "", alt: "Ignored" } },
      }),
    );
    expect(icon).toMatchObject({
      width: 2048,
      height: 2048,
      decorative: true,
      categoryCode: "fleurs",
      categoryTranslations: { fr: "Fleurs", en: "Flowers" },
      category: "Fleurs",
      translations: { fr: { name: "Frise", alt: "" } },
    });
  });

  const many = (n: number) => Array.from({ length: n }, (_, i) => `mot ${i}`);
  it.each([
    { case: "a code starting with a digit", change: () => ({ p_code: "3-fleurs" }), message: "invalid shared icon code" },
    { case: "a code not normalised", change: () => ({ p_code: "Riz consacré" }), message: "invalid shared icon code" },
    { case: "another icon's code", change: () => ({ p_code: "diya" }), message: "shared icon code already exists" },
    { case: "a category code not normalised", change: () => ({ p_category_code: "Offrandes" }), message: "invalid shared icon category code" },
    {
      case: "a new category without its English name",
      change: () => ({ p_category_code: "fleurs", p_category_translations: { fr: "Fleurs", en: " " } }),
      message: "shared icon category needs its French and English names",
    },
    { case: "no French name", change: () => ({ p_translations: { en: { name: "Lamp", alt: "A lamp" } } }), message: "shared icon French name is required" },
    {
      case: "no French alternative text",
      change: () => ({ p_translations: { fr: { name: "Lampe", alt: "" } } }),
      message: "shared icon French alternative text is required unless decorative",
    },
    { case: "a language key that is not one", change: () => ({ p_keywords: { "fr FR": ["lampe"] } }), message: "invalid language key: fr FR" },
    { case: "33 keywords in one language", change: () => ({ p_keywords: { fr: many(33) } }), message: "shared icon keywords: at most 32 entries" },
    { case: "33 aliases", change: () => ({ p_aliases: many(33) }), message: "shared icon aliases: at most 32 entries" },
    { case: "a JPEG", change: () => ({ p_mime_type: "image/jpeg" }), message: "unsupported shared icon type: image/jpeg" },
    { case: "more than 2 MiB", change: () => ({ p_byte_size: 2097153 }), message: "shared icon file must weigh 1 to 2097152 bytes" },
    { case: "2049 px", change: () => ({ p_width: 2049 }), message: "shared icon dimensions must be between 1 and 2048 px" },
    { case: "a wrong width", change: () => ({ p_width: 65 }), message: "shared icon file is not a PNG of the declared dimensions" },
    { case: "a file that is not a PNG", file: { bytes: Buffer.from(`GIF89a ${"x".repeat(40)}`) }, message: "shared icon file is not a PNG of the declared dimensions" },
    { case: "a file under another account's prefix", file: { who: "ADMIN" }, message: NOT_ALLOWED },
    { case: "a file uploaded for another icon", file: { otherIcon: true }, message: NOT_ALLOWED },
    { case: "a file never uploaded", change: (id: string) => ({ p_storage_path: `shared-icons/${api.ids.EDITOR}/${id}/absent.png` }), message: NOT_ALLOWED },
    { case: "a wrong size", change: (_: string, file: FileArgs) => ({ p_byte_size: file.p_byte_size + 1 }), message: NOT_ALLOWED },
    { case: "a wrong digest", change: () => ({ p_sha256: "0".repeat(64) }), message: NOT_ALLOWED },
  ])("refuses $case and stores nothing", async ({ change, file: fileOptions, message }) => {
    const iconId = randomUUID();
    const file = await assetFile(fileOptions?.who ?? "EDITOR", "icon", fileOptions?.otherIcon ? randomUUID() : iconId, {
      bytes: fileOptions?.bytes,
    });
    const { error } = await api.call("EDITOR", "save_shared_icon_v2", iconArgs(iconId, file, change?.(iconId, file)));
    expect(error?.message).toBe(message);
    expect(await listed("EDITOR", "get_shared_icon_dashboard", iconId)).toBeUndefined();
  });
});

// ---------------------------------------------------------------- images

describe("saving an image", () => {
  it("keeps a JPEG as sent, its tags once each, its captions; archived and unused, an administrator deletes it", async () => {
    const imageId = randomUUID();
    const file = await assetFile("EDITOR", "image", imageId, { bytes: Buffer.from("\xff\xd8\xff jpeg"), extension: "jpg", mimeType: "image/jpeg" });
    const image = await api.ok(
      "EDITOR",
      "save_shared_image",
      imageArgs(imageId, file, {
        p_kind: "photo",
        p_tags: ["lotus", " lotus ", "Lotus", "frise"],
        p_translations: { fr: { name: "Étang", alt: "Un étang de lotus", caption: "Au matin" }, en_GB: { name: "", alt: "", caption: "Morning" } },
      }),
    );
    expect(image).toMatchObject({
      id: imageId,
      status: "published",
      version: 1,
      kind: "photo",
      category: "Diagrammes",
      tags: ["lotus", "Lotus", "frise"],
      translations: { fr: { name: "Étang", alt: "Un étang de lotus", caption: "Au matin" }, "en-gb": { name: "", alt: "", caption: "Morning" } },
      mimeType: "image/jpeg",
      width: 64,
      height: 48,
      replacedStoragePath: null,
    });
    expect(await listed("MEMBER", "get_active_shared_images", imageId)).toMatchObject({ code: codeFor(imageId), tags: ["lotus", "Lotus", "frise"] });

    const purge = (who: string, version: number) => api.call(who, "purge_archived_shared_image", { p_image_id: imageId, p_expected_version: version });
    expect((await purge("ADMIN", 1)).error?.message).toBe("shared image must be archived");
    await api.ok("EDITOR", "archive_shared_image", { p_image_id: imageId, p_expected_version: 1 });
    expect(await listed("MEMBER", "get_active_shared_images", imageId)).toBeUndefined();
    expect((await purge("EDITOR", 2)).error?.message).toBe("editorial role required: admin");
    expect((await purge("ADMIN", 1)).error?.message).toBe("stale shared image version");
    expect((await purge("ADMIN", 2)).data).toEqual({ storagePath: file.p_storage_path });
    expect(await listed("EDITOR", "get_shared_image_dashboard", imageId)).toBeUndefined();
    expect(await api.remove("ADMIN", [file.p_storage_path])).toEqual([file.p_storage_path]);
  });

  it.each([
    { case: "25 tags", change: { p_tags: Array.from({ length: 25 }, (_, i) => `tag ${i}`) }, message: "shared image tags: at most 24 entries" },
    { case: "an unknown kind", change: { p_kind: "drawing" }, message: "invalid shared image kind" },
    { case: "a GIF", change: { p_mime_type: "image/gif" }, message: "unsupported shared image type: image/gif" },
    { case: "a JPEG stored as .png", change: { p_mime_type: "image/jpeg" }, message: NOT_ALLOWED },
    { case: "more than 12 MiB", change: { p_byte_size: 12582913 }, message: "shared image file must weigh 1 to 12582912 bytes" },
    { case: "8193 px", change: { p_height: 8193 }, message: "shared image dimensions must be between 1 and 8192 px" },
    { case: "no French name", change: { p_translations: { fr: { name: "", alt: "Un yantra", caption: "Légende" } } }, message: "shared image French name is required" },
    { case: "a category of 201 characters", change: { p_category: "x".repeat(201) }, message: "shared image category is too long (at most 200 characters)" },
  ])("refuses $case and stores nothing", async ({ change, message }) => {
    const imageId = randomUUID();
    const { error } = await api.call("EDITOR", "save_shared_image", imageArgs(imageId, await assetFile("EDITOR", "image", imageId), change));
    expect(error?.message).toBe(message);
    expect(await listed("EDITOR", "get_shared_image_dashboard", imageId)).toBeUndefined();
  });
});

// ---------------------------------------------------------------- usage

// A draft whose structured text is an HTML document placing `html`.
async function draftPlacing(who: string, title: string, html: string, contentId: string | null = null): Promise<string> {
  const draftId = randomUUID();
  const bytes = Buffer.from(JSON.stringify({ schema: "vorameline.html-document", version: 1, title, html }));
  const path = `drafts/${api.ids[who]}/${draftId}/texte/${randomUUID()}.json`;
  await api.upload(who, path, bytes, "application/vnd.vorameline.html-document+json");
  await api.ok(who, "save_editorial_draft_binary_v2", {
    p_draft_id: draftId,
    p_expected_revision: null,
    p_content_id: contentId,
    p_title: title,
    p_description: "",
    p_kind: "mantra",
    p_source_content_id: `vome:${draftId}`,
    p_download_allowed: true,
    p_update_note: "",
    p_update_importance: contentId ? "minor" : "new",
    p_resources: [
      {
        key: "texte", resourceId: null, kind: "structured_text", formatVersion: 1, role: "reader_content", title: "Texte",
        isPrimary: true, downloadAllowed: true, locationType: "storage", storagePath: path,
        mimeType: "application/vnd.vorameline.html-document+json", byteSize: bytes.length, sha256: sha256(bytes), externalUrl: null,
      },
    ],
    p_format_version: 1,
  });
  return draftId;
}

describe("uses of an asset", () => {
  it("keep the seeded icons and images that published texts place from being archived", async () => {
    expect(await usageOf("icon", DIYA)).toEqual({
      iconId: DIYA,
      code: "diya",
      usageCount: 1,
      contents: [
        {
          contentId: "upanishad.isha-1", contentVersionId: "upanishad.isha-1@1", title: "Īśa upaniṣad, strophe 1",
          versionLabel: "1.0.0", status: "published", updatedAt: "2026-01-26T08:00:00.000Z",
        },
      ],
    });
    expect((await api.call("EDITOR", "archive_shared_icon", { p_icon_id: DIYA, p_expected_version: 1 })).error?.message).toBe(
      "shared icon is used by published content: Īśa upaniṣad, strophe 1",
    );
    expect((await api.call("EDITOR", "archive_shared_image", { p_image_id: YANTRA, p_expected_version: 1 })).error?.message).toBe(
      "shared image is used by published content: Īśa upaniṣad, strophe 1",
    );
    expect(await usageOf("icon", "5e1c0a2e-0000-4000-8000-000000000003")).toMatchObject({ code: "kalasha", usageCount: 0, contents: [] });
  });

  it("count published versions and drafts; archiving waits for the publication to go, deleting for every use to go", async () => {
    const icon = await newIcon();
    const place = `<p><span data-vm-icon="${icon.code}"></span></p>`;
    const purge = (version: number) => api.call("ADMIN", "purge_archived_shared_icon", { p_icon_id: icon.id, p_expected_version: version });

    // Published in a content, then named by a draft of another one.
    const publishedDraft = await draftPlacing("EDITOR", "Hymne à la lampe", place);
    expect(await usageOf("icon", icon.id)).toMatchObject({ usageCount: 1, contents: [{ contentId: publishedDraft, status: "draft", versionLabel: "" }] });
    const { contentId } = await api.ok("EDITOR", "publish_editorial_draft_with_shared_assets", {
      p_draft_id: publishedDraft, p_expected_revision: 1, p_shared_icon_codes: [icon.code], p_shared_image_codes: [],
    });
    const otherDraft = await draftPlacing("WRITER", "Brouillon de lampe", `<p>Avant</p>${place}`);
    expect((await usageOf("icon", icon.id)).contents).toEqual([
      { contentId, contentVersionId: `${contentId}@1`, title: "Hymne à la lampe", versionLabel: "1.0.0", status: "published", updatedAt: expect.any(String) },
      { contentId: otherDraft, contentVersionId: otherDraft, title: "Brouillon de lampe", versionLabel: "", status: "draft", updatedAt: expect.any(String) },
    ]);

    expect((await api.call("EDITOR", "archive_shared_icon", { p_icon_id: icon.id, p_expected_version: 1 })).error?.message).toBe(
      "shared icon is used by published content: Hymne à la lampe",
    );
    expect((await purge(1)).error?.message).toBe("shared icon must be archived");

    // Once the content is archived, so may the icon be; it still cannot be deleted.
    await api.ok("EDITOR", "archive_editorial_content", { p_content_id: contentId, p_expected_active_version: 1 });
    expect((await usageOf("icon", icon.id)).contents.map((use: { status: string }) => use.status)).toEqual(["archived", "draft"]);
    await api.ok("EDITOR", "archive_shared_icon", { p_icon_id: icon.id, p_expected_version: 1 });
    expect((await purge(2)).error?.message).toBe("shared icon is used by content: Brouillon de lampe, Hymne à la lampe");
    await api.ok("WRITER", "discard_editorial_draft", { p_draft_id: otherDraft, p_expected_revision: 1 });
    expect((await purge(2)).error?.message).toBe("shared icon is used by content: Hymne à la lampe");
    expect(await api.remove("ADMIN", [icon.storagePath])).toEqual([]);

    await api.ok("ADMIN", "purge_archived_editorial_content", { p_content_id: contentId, p_expected_active_version: 1 });
    expect(await usageOf("icon", icon.id)).toMatchObject({ usageCount: 0, contents: [] });
    expect((await purge(2)).data).toEqual({ storagePath: icon.storagePath });
    expect(await usageOf("icon", icon.id)).toBeUndefined();
    expect((await api.sign("MEMBER", icon.storagePath)).error).not.toBeNull();
    // The row gone, the file is the administrator's to remove.
    expect(await api.remove("ADMIN", [icon.storagePath])).toEqual([icon.storagePath]);
  });
});
