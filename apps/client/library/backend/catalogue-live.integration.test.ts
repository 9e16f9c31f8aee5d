// The live catalogue built by the real backend client against the local backend, seeded with its demo
// library: a throw-away PostgreSQL cluster on a free port, migrated and seeded by the backend's own
// code, and its gateway on another free port. Skipped where PostgreSQL 15 or the backend's
// dependencies are missing, or with VORAMELINE_BACKEND_TESTS=off, so the ordinary run stays green on
// any machine. Alone: `npx vitest run content/catalogue-live.integration.test.ts`.

import { createHash } from 'node:crypto';
import { readdir, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { connectCatalogueBackend, type LiveCatalogueBackend } from './catalogue-backend';
import { createBackendClient, type BackendClient } from './client';
import { readBackendConfiguration } from './configuration';
import { memorySessionStore } from './fake-backend-http';
import { buildOfficialPart, CONTENT_RESOURCES_BUCKET, loadCategories, type CatalogueBackend, type OfficialPart } from '../../content/catalogue-build';
import { BACKEND_DIR, standInCanRun, startStandIn, type StandIn } from '../../testing/standin';

const SEED_FILES = join(BACKEND_DIR, 'seed/files');

const canRun = await standInCanRun();

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

/** The backend's demo files, by digest: what a published text must be byte for byte. */
async function seedFilesByDigest(): Promise<Map<string, Buffer>> {
  const files = new Map<string, Buffer>();
  for (const entry of await readdir(SEED_FILES, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const bytes = await readFile(join(entry.parentPath, entry.name));
    files.set(sha256(bytes), bytes);
  }
  return files;
}

/** The storage path a signed URL names. */
function storagePathOf(accessUrl: string): string {
  const prefix = `/storage/v1/object/sign/${CONTENT_RESOURCES_BUCKET}/`;
  return decodeURI(new URL(accessUrl).pathname.slice(prefix.length));
}

/** Counts what a build asks of the backend beyond the two catalogue functions. */
function recording(backend: CatalogueBackend) {
  const signed: string[] = [];
  const fetched: string[] = [];
  const recorded: CatalogueBackend = {
    ...backend,
    signUrls: (bucket, paths, expiresIn) => {
      signed.push(...paths);
      return backend.signUrls(bucket, paths, expiresIn);
    },
    fetchBytes: (url) => {
      fetched.push(url);
      return backend.fetchBytes(url);
    },
  };
  return { recorded, signed, fetched };
}

describe.skipIf(!canRun)('live catalogue against the local backend', () => {
  let standIn: StandIn | null = null;
  let url = '';
  let publishableKey = '';
  const logLines: string[] = [];
  const opened: Array<{ client: BackendClient; backend: LiveCatalogueBackend }> = [];

  beforeAll(async () => {
    standIn = await startStandIn((line) => logLines.push(line));
    url = standIn.url;
    publishableKey = standIn.publishableKey;
  }, 120_000);

  afterAll(async () => {
    for (const { client, backend } of opened.splice(0)) {
      backend.dispose();
      await client.auth.stopAutoRefresh();
    }
    await standIn?.stop();
  }, 60_000);

  async function signedIn(email: string, password: string) {
    const client = createBackendClient(readBackendConfiguration(url, publishableKey, 'test'), {
      runtime: 'desktop',
      storage: memorySessionStore(),
      webSocket: WebSocket,
    });
    if (client === null) throw new Error(`the local backend's address ${url} is not a valid configuration`);
    const { error } = await client.auth.signInWithPassword({ email, password });
    if (error) throw error;
    const backend = await connectCatalogueBackend(client);
    opened.push({ client, backend });
    return { client, backend };
  }

  let first: OfficialPart | null = null;

  it('builds the demo member’s catalogue from the published texts', async () => {
    const { backend } = await signedIn('membre@demo.vorameline.test', 'membre-demo');
    expect(backend.signedInAccountId()).toBe('00000000-0000-4000-8000-0000000000b1');
    first = await buildOfficialPart(backend, null);
    const ids = first.contents.map((content) => content.id);

    // The demo library grows; these texts are in it for every member, the restricted one only for the practice group.
    expect(ids).toEqual(expect.arrayContaining(['gayatri-mantra', 'shanti.purnamadah', 'shanti.sahanavavatu']));
    expect(ids).not.toContain('mahamrityunjaya');

    // Every text is the stored file, whole: same size, same digest, same document.
    const files = await seedFilesByDigest();
    let texts = 0;
    for (const content of first.contents) {
      expect(content.origin).toBe('server');
      expect(content.requiresNewerClient).toBeUndefined();
      for (const resource of content.resources) {
        expect(resource.accessUrl).toMatch(new RegExp(`^${url}/storage/v1/object/sign/${CONTENT_RESOURCES_BUCKET}/.+\\?token=`));
        if (resource.kind !== 'structured_text') continue;
        texts++;
        const bytes = files.get(resource.sha256!);
        expect(bytes, `${content.id}: a stored file with the published digest`).toBeDefined();
        expect(resource.byteSize).toBe(bytes!.byteLength);
        expect(content.sourceArchiveSha256).toBe(resource.sha256);
        expect(content.documentSourceId).toBe(`server:${content.id}`);
        expect(first.documents.get(`server:${content.id}`)).toEqual(JSON.parse(bytes!.toString('utf8')));
      }
    }
    expect(texts).toBe(first.documents.size);
    expect(texts).toBeGreaterThanOrEqual(3);

    // The other files are signed, not fetched by the build; each signed URL serves the published bytes.
    const gayatri = first.contents.find((entry) => entry.id === 'gayatri-mantra')!;
    expect(gayatri.resources.map((resource) => resource.kind)).toEqual(['structured_text', 'pdf']);
    const pdfBytes = await readFile(join(SEED_FILES, 'library/gayatri-mantra.pdf'));
    expect(gayatri.resources[1]).toMatchObject({ byteSize: pdfBytes.byteLength, sha256: sha256(pdfBytes), downloadAllowed: true });
    for (const resource of first.contents.flatMap((content) => content.resources)) {
      if (resource.kind === 'structured_text') continue;
      const served = await backend.fetchBytes(resource.accessUrl!);
      expect(served.status).toBe(200);
      expect([served.bytes.byteLength, sha256(served.bytes)]).toEqual([resource.byteSize, resource.sha256]);
    }

    // Practices list only what the member may read.
    const matin = first.compositions.find((practice) => practice.id === 'sandhya.matin');
    expect(matin?.items.map((item) => item.contentId)).toEqual(['shanti.purnamadah', 'gayatri-mantra']);
    expect(matin?.optionGroups).toHaveLength(1);
    for (const practice of first.compositions) for (const item of practice.items) expect(ids).toContain(item.contentId);

    const categories = await loadCategories(backend);
    expect(categories).toEqual(
      expect.arrayContaining([expect.objectContaining({ id: 'mantra', label: 'Mantras', sortOrder: 10, enabled: true })]),
    );

    // Every call of the backend client carried this build's headers (signed URLs need none).
    const calls = logLines.filter((line) => /^POST \/(auth|rest|storage)\/v1\//.test(line));
    expect(calls.length).toBeGreaterThan(3);
    for (const line of calls) expect(line).toContain(' client=0.16.3/desktop/dev');
  }, 60_000);

  it('reuses every unchanged text on the next build: nothing of them is signed or fetched', async () => {
    expect(first).not.toBeNull();
    const { backend } = opened[0]!;
    const { recorded, signed, fetched } = recording(backend);
    const second = await buildOfficialPart(recorded, first);
    expect(fetched).toEqual([]);
    const others = first!.contents
      .flatMap((content) => content.resources)
      .filter((resource) => resource.kind !== 'structured_text')
      .map((resource) => storagePathOf(resource.accessUrl!));
    expect(signed.sort()).toEqual([...new Set(others)].sort());
    expect(second.contents.map((content) => content.id)).toEqual(first!.contents.map((content) => content.id));
    expect(second.documents.size).toBe(first!.documents.size);
    for (const [key, document] of first!.documents) expect(second.documents.get(key)).toBe(document);
  }, 60_000);

  it('gives a suspended member an empty catalogue', async () => {
    const { backend } = await signedIn('suspendu@demo.vorameline.test', 'suspendu-demo');
    const part = await buildOfficialPart(backend, null);
    expect(part.contents).toEqual([]);
    expect(part.compositions).toEqual([]);
    expect(part.documents.size).toBe(0);
  }, 60_000);
});
