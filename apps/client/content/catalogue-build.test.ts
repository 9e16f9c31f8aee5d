import { describe, expect, it } from 'vitest';
import {
  BUILD_MESSAGES,
  buildOfficialPart,
  CatalogueBuildError,
  CONTENT_RESOURCES_BUCKET,
  listOfflineResources,
  readCategories,
  SIGNED_URL_SECONDS,
  type CatalogueRow,
  type OfficialPart,
} from './catalogue-build';
import type { BlockDocument } from './documents';
import { createFakeCatalogueBackend, publishText, type FakeCatalogueBackend } from './fake-catalogue-backend';

const documentOf = (title: string): BlockDocument => ({
  schema: 'vorameline.document',
  version: 1,
  language: 'sa',
  title,
  blocks: [{ type: 'verse', original: 'ॐ नमः शिवाय', transliteration: 'oṃ namaḥ śivāya', translation: 'Hommage à Śiva' }],
});

/** A non-structured resource stored beside a content's text. */
function audioRow(base: CatalogueRow, fields: CatalogueRow = {}): CatalogueRow {
  return {
    ...base,
    resource_id: `audio:${String(base.content_id)}`,
    resource_key: 'audio',
    resource_kind: 'audio',
    resource_title: 'Récitation',
    is_primary: false,
    mime_type: 'audio/mpeg',
    byte_size: 2048,
    sha256: 'a'.repeat(64),
    location_type: 'storage',
    storage_path: `contents/${String(base.content_id)}/audio.mp3`,
    ...fields,
  };
}

async function failureOf(backend: FakeCatalogueBackend, previous: OfficialPart | null = null): Promise<string> {
  const error = await buildOfficialPart(backend, previous).then(
    () => null,
    (rejection: unknown) => rejection,
  );
  expect(error).toBeInstanceOf(CatalogueBuildError);
  return (error as Error).message;
}

describe('buildOfficialPart', () => {
  it('builds contents, documents and practices from the rows', async () => {
    const backend = createFakeCatalogueBackend();
    const text = await publishText(backend, {
      contentId: 'rudram.namakam',
      body: documentOf('Namakam'),
      title: 'Śrī Rudram',
      versionNumber: 3,
      columns: {
        library_categories: [' Śiva ', { id: '', label: 'Veda' }, { id: 'x', label: '  ' }, 4],
        library_tags: ['rudra', ' rudra ', ''],
        library_deities: ['Śiva'],
        library_usage: 'other',
      },
    });
    backend.rows.push(
      audioRow(text, { download_allowed: null, offline_policy: 'online_only' }),
      audioRow(text, {
        resource_id: 'video:rudram',
        resource_kind: 'video',
        location_type: 'external',
        storage_path: null,
        sha256: null,
        external_url: 'https://video.test/rudram',
        download_allowed: true,
        offline_policy: 'online_only',
      }),
    );
    backend.practices = [
      { practice_id: 'p', title: 'Pratique', description: 'd', version_label: '', version_number: 2, update_note: '', option_groups: 'bad', position: 2, content_id: 'b' },
      { practice_id: 'p', title: 'ignoré', position: 1, content_id: 'a' },
    ];

    const part = await buildOfficialPart(backend, null);

    expect(part.contents).toHaveLength(1);
    const [content] = part.contents;
    expect(content).toMatchObject({
      id: 'rudram.namakam',
      publishedVersion: '3.0.0',
      activeVersion: 3,
      documentPath: '',
      origin: 'server',
      sourceArchiveSha256: text.sha256,
      documentSourceId: 'server:rudram.namakam',
      libraryCategories: [
        { id: 'siva', label: 'Śiva' },
        { id: 'veda', label: 'Veda' },
      ],
      libraryTags: ['rudra'],
      libraryDeities: ['Śiva'],
      searchAliases: ['Śrī Rudram', 'Texte liturgique', 'Śiva', 'Veda', 'rudra', 'Śiva', 'Namakam'],
    });
    expect(content?.libraryUsage).toBeUndefined();
    expect(content?.searchableText).toContain('oṃ namaḥ śivāya');
    expect(content?.resources.map((r) => [r.kind, r.downloadAllowed, r.accessUrl !== undefined, r.externalUrl])).toEqual([
      ['structured_text', true, true, undefined],
      ['audio', false, true, undefined],
      ['video', true, false, 'https://video.test/rudram'],
    ]);
    expect(part.documents.get('server:rudram.namakam')).toEqual(documentOf('Namakam'));
    expect(part.compositions).toEqual([
      { id: 'p', title: 'Pratique', description: 'd', version: '2.0.0', updateNote: '', optionGroups: [], items: [{ contentId: 'a' }, { contentId: 'b' }] },
    ]);
    expect(backend.signCalls).toEqual([[text.storage_path, 'contents/rudram.namakam/audio.mp3']]);
  });

  it('keeps the previous part without a backend or a signed-in member', async () => {
    const previous: OfficialPart = { contents: [], compositions: [], documents: new Map([['server:x', documentOf('x')]]) };
    const backend = createFakeCatalogueBackend();
    backend.accountId = null;
    expect(await buildOfficialPart(null, previous)).toBe(previous);
    expect(await buildOfficialPart(backend, previous)).toBe(previous);
    expect(await buildOfficialPart(backend, null)).toEqual({ contents: [], compositions: [], documents: new Map() });
  });

  it('falls back on the title and description when a content has no document', async () => {
    const backend = createFakeCatalogueBackend();
    const text = await publishText(backend, { contentId: 'a', body: documentOf('A') });
    backend.rows = [audioRow(text)];
    const [content] = (await buildOfficialPart(backend, null)).contents;
    expect(content?.searchableText).toBe('a Description de a');
    expect(content?.searchAliases.at(-1)).toBe('');
    expect(content?.sourceArchiveSha256).toBe('a'.repeat(64));
    expect(content?.documentSourceId).toBeUndefined();
  });

  it('marks a content whose document is of a later version, and the build succeeds', async () => {
    const backend = createFakeCatalogueBackend();
    await publishText(backend, { contentId: 'later', body: { ...documentOf('Plus tard'), version: 2 } });
    const part = await buildOfficialPart(backend, null);
    expect(part.contents[0]?.requiresNewerClient).toBe(true);
    expect(part.contents[0]?.documentSourceId).toBeUndefined();
    expect(part.documents.size).toBe(0);
  });

  const json = (value: unknown) => new TextEncoder().encode(JSON.stringify(value));
  it.each<[string, (backend: FakeCatalogueBackend) => Promise<void>, string]>([
    [
      'one byte short',
      async (b) => {
        const row = await publishText(b, { contentId: 'a', body: documentOf('A') });
        b.files.set(row.storage_path as string, (b.files.get(row.storage_path as string) as Uint8Array).slice(1));
      },
      BUILD_MESSAGES.size,
    ],
    ['a wrong digest', (b) => publishText(b, { contentId: 'a', body: documentOf('A'), columns: { sha256: 'b'.repeat(64) } }).then(), BUILD_MESSAGES.digest],
    ['not JSON', (b) => publishText(b, { contentId: 'a', body: new TextEncoder().encode('{"schema":') }).then(), BUILD_MESSAGES.notJson],
    ['not UTF-8', (b) => publishText(b, { contentId: 'a', body: new Uint8Array([0x22, 0xff, 0x22]) }).then(), BUILD_MESSAGES.notJson],
    [
      'an invalid document',
      (b) => publishText(b, { contentId: 'a', body: json({ ...documentOf(''), language: '' }) }).then(),
      'Document serveur invalide : La langue est obligatoire. Le titre est obligatoire.',
    ],
    ['an unavailable file', async (b) => { await publishText(b, { contentId: 'a', body: documentOf('A') }); b.fetchStatus = 503; }, 'Ressource serveur indisponible (503).'],
    [
      'a stored row without digest',
      async (b) => { b.rows.push(audioRow(await publishText(b, { contentId: 'a', body: documentOf('A') }), { sha256: '' })); },
      'La ressource « Récitation » est incomplète.',
    ],
    [
      'an unsigned path',
      async (b) => { b.unsignable.add((await publishText(b, { contentId: 'a', body: documentOf('A') })).storage_path as string); },
      'Impossible de préparer la ressource « Texte de a » pour la lecture.',
    ],
    ['a refused signing batch', async (b) => { await publishText(b, { contentId: 'a', body: documentOf('A') }); b.failures.sign = 'Bucket introuvable'; }, 'Bucket introuvable'],
    ['a refused practices call', async (b) => { b.failures.practices = 'permission denied'; }, 'permission denied'],
  ])('fails the whole build on %s', async (_case, arrange, message) => {
    const backend = createFakeCatalogueBackend();
    await publishText(backend, { contentId: 'healthy', body: documentOf('Sain') });
    await arrange(backend);
    expect(await failureOf(backend)).toBe(message);
  });

  it('signs distinct paths 100 per call, matching answers by path or else by position', async () => {
    const backend = createFakeCatalogueBackend();
    for (let index = 0; index < 250; index += 1) {
      backend.rows.push(audioRow({ content_id: `c${index}` }, { storage_path: `audio/${index % 250}.mp3` }));
    }
    backend.rows.push(audioRow({ content_id: 'dup' }, { storage_path: 'audio/0.mp3' }));
    const sign = backend.signUrls;
    // The first batch answers in reverse order naming each path, the others by position only.
    backend.signUrls = async (bucket, paths, expiresIn) => {
      expect([bucket, expiresIn]).toEqual([CONTENT_RESOURCES_BUCKET, SIGNED_URL_SECONDS]);
      const call = backend.signCalls.length;
      const answers = await sign(bucket, paths, expiresIn);
      return call === 0 ? [...answers].reverse() : answers.map((answer) => ({ ...answer, path: null }));
    };
    const part = await buildOfficialPart(backend, null);
    expect(backend.signCalls.map((paths) => paths.length)).toEqual([100, 100, 50]);
    for (const content of part.contents) {
      const path = backend.rows.find((row) => row.content_id === content.id)?.storage_path as string;
      expect(content.resources[0]?.accessUrl).toBe(`https://storage.test/sign/${encodeURIComponent(path)}`);
    }
  });

  it('reuses unchanged texts: a second build signs and fetches nothing for them', async () => {
    const backend = createFakeCatalogueBackend();
    await publishText(backend, { contentId: 'a', body: documentOf('A') });
    await publishText(backend, { contentId: 'b', body: documentOf('B') });
    const first = await buildOfficialPart(backend, null);
    expect(backend.fetched).toHaveLength(2);

    backend.signCalls = [];
    backend.fetched = [];
    backend.rows = backend.rows.filter((row) => row.content_id === 'a');
    const changed = await publishText(backend, { contentId: 'b', body: documentOf('B révisé'), versionNumber: 2 });
    const second = await buildOfficialPart(backend, first);

    expect(backend.signCalls).toEqual([[changed.storage_path]]);
    expect(backend.fetched).toHaveLength(1);
    expect(second.documents.get('server:a')).toBe(first.documents.get('server:a'));
    expect(second.contents[0]?.resources[0]?.accessUrl).toBeUndefined();
    expect(second.documents.get('server:b')?.title).toBe('B révisé');
  });
});

describe('readCategories', () => {
  it('reads rows with their defaults', () => {
    expect(
      readCategories([
        { id: ' rite ', label: 'Rite', description: 'd', enabled: null, sort_order: 3 },
        { id: 'stotra', label: 'Stotra', enabled: false, sortOrder: 7 },
        { id: 'x', label: 'X', sort_order: '5' },
        { id: ' ', label: 'sans id' },
        'ligne',
      ]),
    ).toEqual([
      { id: 'rite', label: 'Rite', description: 'd', enabled: true, sortOrder: 3 },
      { id: 'stotra', label: 'Stotra', description: '', enabled: false, sortOrder: 7 },
      { id: 'x', label: 'X', description: '', enabled: true, sortOrder: 100 },
    ]);
    expect(readCategories({ rows: [] })).toEqual([]);
  });
});

describe('listOfflineResources', () => {
  it('lists every published resource from the rows alone', async () => {
    const backend = createFakeCatalogueBackend();
    const text = await publishText(backend, { contentId: 'a', body: documentOf('A'), versionNumber: 3 });
    backend.rows.push(audioRow(text, { download_allowed: null, offline_policy: 'online_only', byte_size: '2048' }), audioRow(text, { resource_id: 'x', byte_size: -1, sha256: '' }));
    expect(await listOfflineResources(backend, 'account-1')).toEqual([
      { resourceId: 'structured-text:a', version: '3.0.0', downloadAllowed: true, byteSize: text.byte_size, sha256: text.sha256 },
      { resourceId: 'audio:a', version: '3.0.0', downloadAllowed: false, byteSize: 2048, sha256: 'a'.repeat(64) },
      { resourceId: 'x', version: '3.0.0', downloadAllowed: true, byteSize: null, sha256: null },
    ]);
    expect([backend.signCalls, backend.fetched]).toEqual([[], []]);
  });

  it.each<[string, (backend: FakeCatalogueBackend) => FakeCatalogueBackend | null, string]>([
    ['without a backend', () => null, 'Le catalogue serveur n’est pas configuré.'],
    ['for another account', (backend) => backend, 'La session ne correspond pas au compte demandé.'],
    ['when nobody is signed in', (backend) => Object.assign(backend, { accountId: null }), 'La session ne correspond pas au compte demandé.'],
  ])('refuses %s', async (_case, arrange, message) => {
    const backend = arrange(createFakeCatalogueBackend());
    await expect(listOfflineResources(backend, 'account-2')).rejects.toThrow(message);
  });
});
