// The demo library as the program will read it: every document passes the
// client's own validation, and whatever a document names (layers, headings,
// media cues, shared icons and images, inclusions, option choices) exists.
import { execFile } from "node:child_process";
import { mkdtemp, readdir, readFile, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { promisify } from "node:util";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { isHtmlDocument, validateDocument } from "../../apps/client/content/documents.ts";
import { tokenizeHtml } from "../../apps/client/content/html-tokens.ts";
import { demoAccounts } from "../seed/accounts.ts";
import { makeRecitation, RECITATION_LINES, RECORDING_PATH, SLOT_SECONDS } from "../seed/recording.ts";
import { SEED_FILES_DIR } from "./seed.ts";
import { startSeededBackend, type TestBackend } from "./test-support/backend.ts";

interface Row {
  content_id: string;
  resource_key: string;
  resource_kind: string;
  storage_path: string;
  mime_type: string;
}
interface Choice {
  id: string;
}
interface Group {
  choices: Choice[];
}

let backend: TestBackend;
let editor: SupabaseClient;
let rows: Row[];
const documents = new Map<string, unknown>();

beforeAll(async () => {
  backend = await startSeededBackend();
  // The editor reads every content, the restricted one included.
  const account = demoAccounts({}).find((a) => a.setting === "EDITOR")!;
  editor = backend.client();
  expect((await editor.auth.signInWithPassword({ email: account.email, password: account.password })).error).toBeNull();
  rows = (await editor.rpc("get_active_catalogue_binary")).data;
  for (const row of rows.filter((r) => r.resource_kind === "structured_text")) {
    documents.set(row.content_id, JSON.parse(await readFile(join(SEED_FILES_DIR, row.storage_path), "utf8")));
  }
});
afterAll(async () => {
  await backend?.close();
});

const libraryFiles = (await readdir(join(SEED_FILES_DIR, "library"))).filter((name) => name.endsWith(".json"));

function startTags(html: string) {
  return tokenizeHtml(html).flatMap((token) => (token.kind === "start" ? [token] : []));
}
function attributeValues(html: string, name: string): string[] {
  return startTags(html).flatMap((tag) => (tag.attributes[name] === undefined ? [] : [tag.attributes[name]!]));
}
function choiceIds(groups: unknown): string[] {
  return ((groups ?? []) as Group[]).flatMap((group) => group.choices.map((choice) => choice.id));
}

describe("the demo documents", () => {
  it.each(libraryFiles)("%s passes the client's validation", async (name) => {
    const document = JSON.parse(await readFile(join(SEED_FILES_DIR, "library", name), "utf8"));
    expect(validateDocument(document)).toEqual({ valid: true, errors: [] });
    // The file name says the form, and so the MIME type the seed gives it.
    expect(isHtmlDocument(document)).toBe(name.endsWith(".html.json"));
  });

  it("are all in the catalogue, in both forms, with the MIME type of their form", () => {
    expect(documents.size).toBe(libraryFiles.length);
    const forms = rows
      .filter((row) => row.resource_kind === "structured_text")
      .map((row) => [isHtmlDocument(documents.get(row.content_id)), row.mime_type]);
    for (const [html, mime] of forms) {
      expect(mime).toBe(html ? "application/vnd.vorameline.html-document+json" : "application/vnd.vorameline.document+json");
    }
    expect(new Set(forms.map(([html]) => html))).toEqual(new Set([true, false]));
  });

  it("use, between them, layers, notes, media cues, shared icons and images, optional passages and an inclusion", () => {
    const bodies = [...documents.values()].filter(isHtmlDocument).map((d) => d.bodyHtml);
    for (const attribute of ["data-vm-layer", "data-vm-play-ref", "data-vm-icon", "data-vm-image", "data-vm-condition-choice", "data-vm-include-id"]) {
      expect(bodies.some((body) => attributeValues(body, attribute).length > 0), attribute).toBe(true);
    }
    expect(bodies.some((body) => startTags(body).some((tag) => tag.attributes["data-vm-role"] === "endnote"))).toBe(true);
  });

  it("name only what exists: layers, headings, cued resources, shared codes, included contents, declared choices", async () => {
    const icons = new Set(((await editor.rpc("get_active_shared_icons")).data as { code: string }[]).map((i) => i.code));
    const images = new Set(((await editor.rpc("get_active_shared_images")).data as { code: string }[]).map((i) => i.code));
    const practices = (await editor.rpc("get_active_official_practices")).data as { content_id: string; option_groups: unknown }[];
    for (const [contentId, document] of documents) {
      if (!isHtmlDocument(document)) continue;
      const body = document.bodyHtml;
      const where = `in ${contentId}`;
      expect(document.layers, where).toEqual([...new Set(attributeValues(body, "data-vm-layer"))]);
      expect(attributeValues(body, "id"), where).toEqual(expect.arrayContaining(document.sections.map((s) => s.id)));
      const playable = rows.filter((r) => r.content_id === contentId && ["audio", "video"].includes(r.resource_kind)).map((r) => r.resource_key);
      expect(playable, where).toEqual(expect.arrayContaining(attributeValues(body, "data-vm-play-ref")));
      for (const code of attributeValues(body, "data-vm-icon")) expect(icons.has(code), `${where}: icon ${code}`).toBe(true);
      for (const code of attributeValues(body, "data-vm-image")) expect(images.has(code), `${where}: image ${code}`).toBe(true);
      for (const id of attributeValues(body, "data-vm-include-id")) expect(documents.has(id), `${where}: inclusion ${id}`).toBe(true);
      // A passage's choice is declared by the document itself or by a practice that holds it.
      const declared = new Set([
        ...choiceIds(document.optionGroups),
        ...practices.filter((p) => p.content_id === contentId).flatMap((p) => choiceIds(p.option_groups)),
      ]);
      for (const choice of attributeValues(body, "data-vm-condition-choice")) expect(declared.has(choice), `${where}: choice ${choice}`).toBe(true);
    }
  });
});

describe("the demo recitation", () => {
  it("lasts one slot per line, and each cue plays the slot of the line it stands in", async () => {
    const row = rows.find((r) => r.storage_path === RECORDING_PATH)!;
    expect(row).toMatchObject({ content_id: "shanti.asatoma", resource_kind: "audio", mime_type: "audio/ogg" });
    const { rows: stored } = await backend.db.query(
      "select d.data from storage.object_data d join storage.objects o on o.id = d.object_id where o.name = $1",
      [RECORDING_PATH],
    );
    const dir = await mkdtemp(join(tmpdir(), "vorameline-recitation-test-"));
    try {
      await writeFile(join(dir, "r.ogg"), stored[0].data);
      const { stdout } = await promisify(execFile)("soxi", ["-D", join(dir, "r.ogg")]);
      expect(Number(stdout)).toBeCloseTo(SLOT_SECONDS * RECITATION_LINES.length, 1);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }

    // Each cue sits in the paragraph of its line: the text before it is that line.
    const tokens = tokenizeHtml((documents.get("shanti.asatoma") as { bodyHtml: string }).bodyHtml);
    const cues: { line: string; start: string | undefined; end: string | undefined }[] = [];
    let text = "";
    for (const token of tokens) {
      if (token.kind === "text") text += token.text;
      else if (token.kind === "start" && token.name === "p") text = "";
      else if (token.kind === "start" && token.attributes["data-vm-play-ref"] !== undefined) {
        cues.push({ line: text.trim(), start: token.attributes["data-vm-play-start"], end: token.attributes["data-vm-play-end"] });
      }
    }
    expect(cues).toEqual(
      RECITATION_LINES.map((line, i) => ({ line, start: String(i * SLOT_SECONDS), end: String((i + 1) * SLOT_SECONDS) })),
    );
  });

  it("is left out, saying which tools are missing, when they cannot be found", async () => {
    expect(await makeRecitation({ PATH: "/nonexistent" })).toEqual({ missing: "espeak-ng and sox" });
  });
});
