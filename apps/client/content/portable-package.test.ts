// @vitest-environment happy-dom
import { unzipSync, zipSync, type Zippable } from 'fflate';
import { describe, expect, it } from 'vitest';
import type { ImportFile } from './personal/file-import';
import { sha256Hex } from './sha256';
import type { HtmlDocument } from './documents';
import type { PortableManifest, ResourceDescriptor } from './portable-manifest';
import { htmlDocumentOf } from '../testing/long-document';
import {
  exportExtension,
  exportResourcePath,
  exportVomePackage,
  guessMimeType,
  importPortablePackage,
  importSummary,
  localExportDescriptor,
  vomeFileName,
} from './portable-package';

const encoder = new TextEncoder();
const now = () => new Date('2026-03-01T10:00:00Z');
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const MP3 = new Uint8Array([0x49, 0x44, 0x33, 4]);

const blockDocument = (extra: Record<string, unknown> = {}) => ({
  schema: 'vorameline.document',
  version: 1,
  language: 'fr',
  title: 'Rudram',
  blocks: [{ type: 'paragraph', content: [{ type: 'text', text: 'oṃ namaḥ' }] }],
  ...extra,
});

const fileOf = (name: string, bytes: Uint8Array): ImportFile => new File([bytes.slice()], name);

const local = (id: string, kind: string, path: string, extra: Record<string, unknown> = {}): ResourceDescriptor =>
  ({ id, kind, role: kind === 'structured_text' || kind === 'html' ? 'reader_content' : 'attachment', title: `Titre ${id}`, location: { type: 'local', path, ...extra } }) as ResourceDescriptor;

function manifestWith(resources: ResourceDescriptor[], extra: Partial<PortableManifest> = {}): PortableManifest {
  return {
    schema: 'vorameline.vome',
    version: 1,
    item: { id: 'rudram', title: 'Rudram', description: 'Hymne', version: 3, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } },
    release: { kind: 'content', note: 'Corrections.' },
    primaryResourceId: resources[0]?.id ?? 'reader',
    resources,
    ...extra,
  };
}

function packageOf(manifest: unknown, files: Record<string, Uint8Array | string>): Uint8Array {
  const entries: Zippable = { 'manifest.json': encoder.encode(typeof manifest === 'string' ? manifest : JSON.stringify(manifest)) };
  for (const [name, data] of Object.entries(files)) entries[name] = typeof data === 'string' ? encoder.encode(data) : data;
  return zipSync(entries);
}

const importBytes = (name: string, bytes: Uint8Array) => importPortablePackage(fileOf(name, bytes), { now });
const htmlPage = (body: string) => `\uFEFF<html lang="sa"><head><title>Rudram</title></head><body><main class="vm-document">${body}</main></body></html>`;

describe('importing a structured package', () => {
  it('reads the reader document, checks files and reports resources in manifest order', async () => {
    const document = encoder.encode(JSON.stringify(blockDocument()));
    const manifest = manifestWith([
      local('reader', 'structured_text', 'resources/reader/document.json'),
      local('chant', 'audio', './audio\\chant.MP3', { byteSize: MP3.byteLength, sha256: await sha256Hex(MP3) }),
      { id: 'video', kind: 'video', role: 'reference_video', title: 'Vidéo', location: { type: 'external', url: 'https://example.org/v' } },
      local('fig', 'image', 'img/fig.png', { mimeType: 'image/x-custom' }),
    ]);
    const bytes = packageOf(manifest, { 'resources/reader/document.json': document, 'audio/chant.MP3': MP3, 'img/fig.png': PNG, 'extra.txt': 'x' });
    const result = await importBytes('Rudram.vome', bytes);
    const record = result.structuredRecord;
    expect(record).toMatchObject({
      schema: 'vorameline.personal-text',
      version: 2,
      ownerId: 'vorameline:editorial-packages',
      id: `editorial-package:${(await sha256Hex(document)).slice(0, 32)}`,
      title: 'Rudram',
      sourceFilename: 'Rudram.vome',
      sourceSha256: await sha256Hex(bytes),
      importedAt: '2026-03-01T10:00:00.000Z',
      format: 'structured',
      assets: [{ id: 'fig', mimeType: 'image/x-custom', byteSize: PNG.byteLength }],
    });
    expect(new Uint8Array((await record?.assets[0]?.data.arrayBuffer()) ?? [])).toEqual(PNG);
    expect(result.resources.map(({ descriptor, file }) => [descriptor.id, file && { name: file.name, type: file.type, size: file.size }])).toEqual([
      ['reader', undefined],
      ['chant', { name: 'chant.MP3', type: 'audio/mpeg', size: MP3.byteLength }],
      ['video', undefined],
      ['fig', { name: 'fig.png', type: 'image/x-custom', size: PNG.byteLength }],
    ]);
    expect(result.resources[1]?.file?.data).toEqual(MP3);
    expect(result.sharedIconDependencies).toEqual([]);
    expect(importSummary(result)).toBe('« Rudram.vome » chargé. Le manifeste .vome a été reconnu.');
  });

  it('reads a .meline package without reader document', async () => {
    const manifest = manifestWith([local('print', 'pdf', 'print.bin')], { schema: 'vorameline.meline' });
    const result = await importBytes('ancien.MELINE', packageOf(manifest, { 'print.bin': 'pdf' }));
    expect(result.structuredRecord).toBeNull();
    expect(result.resources[0]?.file?.type).toBe('application/pdf');
    expect(importSummary(result)).toBe('« ancien.MELINE » chargé. Le manifeste .meline a été reconnu.');
  });
});

describe('refusals', () => {
  const reader = local('reader', 'structured_text', 'doc.json');
  const doc = JSON.stringify(blockDocument());

  it.each<[string, () => Promise<Uint8Array> | Uint8Array, string]>([
    ['no manifest', () => zipSync({ 'doc.json': encoder.encode(doc) }), 'Le paquet portable ne contient pas de manifest.json.'],
    ['unreadable manifest', () => packageOf('{"schema":', {}), 'Le manifest.json du paquet portable n’est pas un JSON lisible.'],
    [
      'invalid manifest',
      () => packageOf({ ...manifestWith([reader]), version: 2, release: { kind: 'minor' } }, { 'doc.json': doc }),
      'Paquet Vorameline invalide : Version portable inconnue. Une note est obligatoire pour une mise à jour.',
    ],
    ['missing resource', () => packageOf(manifestWith([reader]), {}), 'La ressource « Titre reader » manque dans le paquet portable.'],
    [
      'two reader documents',
      () => packageOf(manifestWith([reader, local('page', 'html', 'page.html')]), { 'doc.json': doc, 'page.html': htmlPage('<p>a</p>') }),
      'Cette version ne peut importer qu’une ressource HTML ou structurée par paquet.',
    ],
    ['unreadable document', () => packageOf(manifestWith([reader]), { 'doc.json': '{' }), 'La ressource structurée « Titre reader » n’est pas un JSON lisible.'],
    [
      'invalid document',
      () => packageOf(manifestWith([reader]), { 'doc.json': JSON.stringify(blockDocument({ title: '', optionGroups: {} })) }),
      'La ressource structurée « Titre reader » est invalide : Le titre est obligatoire. Les groupes d’options doivent former une liste.',
    ],
    [
      'size that lies',
      () => packageOf(manifestWith([local('a', 'audio', 'a.mp3', { byteSize: 999 })]), { 'a.mp3': MP3 }),
      'La taille de la ressource « Titre a » ne correspond pas au manifeste.',
    ],
    [
      'checksum that lies',
      () => packageOf(manifestWith([local('a', 'audio', 'a.mp3', { sha256: 'f'.repeat(64) })]), { 'a.mp3': MP3 }),
      'L’empreinte de la ressource « Titre a » ne correspond pas au manifeste.',
    ],
    [
      'image in another format',
      () => packageOf(manifestWith([reader, local('svg', 'image', 'x.svg')]), { 'doc.json': doc, 'x.svg': '<svg/>' }),
      'L’image « Titre svg » doit être au format PNG, JPEG, GIF ou WebP.',
    ],
    [
      'image with a checksum that lies',
      async () => packageOf(manifestWith([reader, local('fig', 'image', 'fig.png', { sha256: await sha256Hex(MP3) })]), { 'doc.json': doc, 'fig.png': PNG }),
      'L’empreinte de la ressource « Titre fig » ne correspond pas au manifeste.',
    ],
    ['path that climbs out', () => packageOf(manifestWith([local('a', 'pdf', 'sub/../../x.pdf')]), {}), 'Paquet Vorameline invalide : Ressource 1 : chemin local invalide.'],
    ['entry named with ..', () => packageOf(manifestWith([reader]), { 'doc.json': doc, '../evil.sh': 'x' }), 'Le paquet portable contient un chemin interdit : ../evil.sh.'],
    ['absolute entry', () => packageOf(manifestWith([reader]), { 'doc.json': doc, '/etc/passwd': 'x' }), 'Le paquet portable contient un chemin interdit : /etc/passwd.'],
    ['drive entry', () => packageOf(manifestWith([reader]), { 'doc.json': doc, 'C:\\x.bat': 'x' }), 'Le paquet portable contient un chemin interdit : C:\\x.bat.'],
    ['duplicate entries', () => packageOf(manifestWith([reader]), { 'doc.json': doc, './doc.json': doc }), 'Le paquet portable contient plusieurs fichiers « doc.json ».'],
    ['not a zip', () => encoder.encode('PK but not really'), 'Le paquet portable n’est pas une archive ZIP lisible.'],
    [
      'too many files',
      () => packageOf(manifestWith([reader]), Object.fromEntries([['doc.json', doc], ...Array.from({ length: 500 }, (_, i) => [`f${i}`, ''])])),
      'Le paquet portable contient plus de 500 fichiers.',
    ],
    [
      'zip bomb',
      () => packageOf(manifestWith([reader]), { 'doc.json': doc, 'bomb.bin': new Uint8Array(8 * 1_048_576) }),
      'Le fichier « bomb.bin » du paquet portable a un taux de compression anormal.',
    ],
  ])('%s', async (_name, build, message) => {
    await expect(importBytes('paquet.vome', await build())).rejects.toThrow(message);
  });

  it('refuses entries whose directory declares more than the limit, before inflating anything', async () => {
    // Stored entries whose central directory claims 300 MiB each: a ratio under the bomb threshold, but
    // together beyond what a package may unpack.
    const filler = new Uint8Array(1_600_000);
    const stored = zipSync({ 'manifest.json': [encoder.encode('{}'), { level: 0 }], 'a.bin': [filler, { level: 0 }], 'b.bin': [filler, { level: 0 }] });
    const view = new DataView(stored.buffer);
    let at = view.getUint32(stored.length - 22 + 16, true);
    for (let entry = 0; entry < 3; entry += 1) {
      if (entry > 0) view.setUint32(at + 24, 300 * 1_048_576, true);
      at += 46 + view.getUint16(at + 28, true) + view.getUint16(at + 30, true) + view.getUint16(at + 32, true);
    }
    await expect(importBytes('paquet.vome', stored)).rejects.toThrow('Le contenu décompressé du paquet portable dépasse la limite de sécurité de 512 Mo.');
  });

  it('refuses a package larger than the limit by its declared size', async () => {
    const file = { ...fileOf('grand.vome', new Uint8Array()), size: 300 * 1_048_576 };
    await expect(importPortablePackage(file)).rejects.toThrow('Ce paquet portable dépasse la limite autorisée de 256 Mo.');
  });
});

describe('importing an HTML package', () => {
  const page = (body: string, images: ResourceDescriptor[] = [], dependencies?: PortableManifest['dependencies']) =>
    manifestWith([local('page', 'html', 'text/page.html'), ...images], dependencies ? { dependencies } : {});

  it('maps images by path, relative path and bare name, and checks the shared codes it uses', async () => {
    const html = htmlPage(
      '<h2>Début <span data-vm-icon="om"></span></h2><p>a<img src="../img/a.png"><img src="Fig/B.png"><img src="c.gif"><span data-vm-icon="diya"></span><span data-vm-image="lotus"></span></p>',
    );
    const manifest = page(html, [local('a', 'image', 'img/a.png'), local('b', 'image', 'text/fig/b.png'), local('c', 'image', 'img/deep/c.gif'), local('d', 'image', 'img/b.png')], {
      sharedIcons: ['diya', 'om', 'conch'],
      sharedImages: ['lotus'],
    });
    const bytes = packageOf(manifest, { 'text/page.html': html, 'img/a.png': PNG, 'text/fig/b.png': PNG, 'img/deep/c.gif': PNG, 'img/b.png': PNG });
    const result = await importBytes('Pūjā.vome', bytes);
    const record = result.structuredRecord;
    expect(record?.id).toBe(`editorial-package:${(await sha256Hex(bytes)).slice(0, 32)}`);
    expect(record?.format).toBe('html');
    expect(record?.title).toBe('Rudram');
    expect(record?.assets.map((asset) => [asset.id, asset.mimeType])).toEqual([
      ['a', 'image/png'],
      ['b', 'image/png'],
      ['c', 'image/gif'],
      ['d', 'image/png'],
    ]);
    const body = (record?.document as { bodyHtml: string }).bodyHtml;
    expect([...body.matchAll(/vorameline-asset:\/\/(\w+)/g)].map((match) => match[1])).toEqual(['a', 'b', 'c']);
    expect(result.resources[0]?.descriptor.kind).toBe('structured_text');
    expect(result.sharedIconDependencies).toEqual(['diya', 'om', 'conch']);
    expect(result.warnings).toEqual(['Icônes partagées déclarées mais non utilisées dans le document : om, conch.']);
  });

  it.each<[string, string, ResourceDescriptor[], PortableManifest['dependencies'] | undefined, string]>([
    [
      'bare name shared by two images',
      '<p><img src="x.png"></p>',
      [local('a', 'image', 'one/x.png'), local('b', 'image', 'two/x.png')],
      undefined,
      'Le document HTML référence des images non déclarées dans manifest.json : x.png.',
    ],
    ['image not declared', '<p><img src="autre.png"></p>', [], undefined, 'Le document HTML référence des images non déclarées dans manifest.json : autre.png.'],
    [
      'icons not declared',
      '<p><span data-vm-icon="om"></span><span data-vm-icon="diya"></span></p>',
      [],
      { sharedIcons: ['om'] },
      'Le document HTML utilise des icônes partagées non déclarées dans manifest.json : diya.',
    ],
    [
      'shared images not declared',
      '<p><span data-vm-image="lotus"></span><span data-vm-image="mandala"></span></p>',
      [],
      undefined,
      'Le document HTML utilise des images partagées non déclarées dans manifest.json : lotus, mandala.',
    ],
  ])('%s', async (_name, body, images, dependencies, message) => {
    const html = htmlPage(body);
    const files: Record<string, Uint8Array | string> = { 'text/page.html': html };
    for (const image of images) files[(image.location as { path: string }).path] = PNG;
    await expect(importBytes('p.vome', packageOf(page(html, images, dependencies), files))).rejects.toThrow(message);
  });

  it('refuses an external HTML resource', async () => {
    const manifest = manifestWith([{ id: 'page', kind: 'html', role: 'reader_content', title: 'Page', location: { type: 'external', url: 'https://example.org' } }]);
    await expect(importBytes('p.vome', packageOf(manifest, {}))).rejects.toThrow('La ressource HTML principale doit être locale.');
  });
});

describe('an HTML document carried as structured text', () => {
  const reader = local('reader', 'structured_text', 'doc.json');
  const hostile =
    '<main class="vm-document"><h1 id="t">Rudram</h1><p class="vm-mantra" data-vm-layer="iast" onclick="x()" style="color:red">oṃ' +
    '<script>alert(1)</script><img name="getElementById" src="vorameline-asset://fig" alt=""><img src="data:image/png;base64,AAAA" alt="">' +
    '<span class="vm-context-media-button" data-vm-runtime-media-url="https://evil.test/a.mp3" data-vm-runtime-media-kind="audio">▶</span>' +
    '<a href="https://evil.test/">lien</a></p></main>';
  const documentOf = (bodyHtml: string) =>
    JSON.stringify(htmlDocumentOf(bodyHtml, { title: 'Rudram', language: 'sa', sections: [{ id: 't', title: 'Rudram', level: 1 }] }));

  it.each<[string, string, string, string | ((html: string) => void)]>([
    [
      'a .vome package: the body is normalised as an imported page',
      'vorameline.vome',
      hostile,
      (html) => {
        expect(html).not.toMatch(/script|onclick|style=|name=|vm-context-media-button|data-vm-runtime-|https:/);
        expect(html).toContain('src="vorameline-asset://fig"');
        expect(html).toContain('src="data:image/png;base64,AAAA"');
        expect(html).toContain('<h1 id="t">Rudram</h1>');
      },
    ],
    ['a .vome package with an image of nowhere', 'vorameline.vome', '<main class="vm-document"><p><img src="https://evil.test/p.png"></p></main>', 'La ressource structurée « Titre reader » est invalide : Image HTML introuvable dans l’archive : https://evil.test/p.png'],
    ['a .meline package, which has no HTML', 'vorameline.meline', hostile, 'Paquet Vorameline invalide : Ressource 1 : format inconnu.'],
  ])('%s', async (_case, schema, body, expected) => {
    const manifest = manifestWith([reader, local('fig', 'image', 'fig.png')], { schema } as Partial<PortableManifest>);
    const importing = importBytes('rudram.vome', packageOf(manifest, { 'doc.json': documentOf(body), 'fig.png': PNG }));
    if (typeof expected === 'string') {
      await expect(importing).rejects.toThrow(expected);
      return;
    }
    const document = (await importing).structuredRecord?.document;
    expect(document).toMatchObject({ schema: 'vorameline.html-document', title: 'Rudram', language: 'sa', layers: ['iast'], sections: [{ id: 't', title: 'Rudram', level: 1 }] });
    expected((document as HtmlDocument).bodyHtml);
  });
});

describe('values nested without end', () => {
  // Written as text: no engine could build such a value to serialise it.
  const nested = (depth: number) => '['.repeat(depth) + ']'.repeat(depth);
  const withNested = (value: unknown, depth: number) => JSON.stringify(value).replace('"NESTED"', nested(depth));
  const reader = local('reader', 'structured_text', 'doc.json');
  const doc = JSON.stringify(blockDocument());

  it.each<[string, () => Record<string, string>, string | ((result: Awaited<ReturnType<typeof importBytes>>) => void)]>([
    ['in a descriptor', () => ({ 'manifest.json': withNested(manifestWith([local('reader', 'structured_text', 'doc.json', { extra: 'NESTED' })]), 450_000), 'doc.json': doc }), 'Le manifest.json du paquet portable n’est pas un JSON lisible.'],
    ['in the shared icons', () => ({ 'manifest.json': withNested(manifestWith([reader], { dependencies: { sharedIcons: ['NESTED'] } } as Partial<PortableManifest>), 450_000), 'doc.json': doc }), 'Le manifest.json du paquet portable n’est pas un JSON lisible.'],
    ['in the document', () => ({ 'manifest.json': JSON.stringify(manifestWith([reader])), 'doc.json': withNested(blockDocument({ layers: 'NESTED' }), 450_000) }), 'La ressource structurée « Titre reader » n’est pas un JSON lisible.'],
    [
      'a little, in fields nobody checks',
      () => ({
        'manifest.json': JSON.stringify(manifestWith([local('reader', 'structured_text', 'doc.json', { extra: { a: [[1]] }, mimeType: { type: 'text/html' } })], { note: { a: 1 } } as Partial<PortableManifest>)),
        'doc.json': doc,
      }),
      (result) => {
        expect(result.manifest).not.toHaveProperty('note');
        expect(result.resources[0]?.descriptor).toEqual({ ...reader, kind: 'structured_text' });
      },
    ],
    [
      'icon codes that are lists',
      () => ({ 'manifest.json': withNested(manifestWith([reader], { dependencies: { sharedIcons: ['NESTED'] } } as Partial<PortableManifest>), 400), 'doc.json': doc }),
      'Paquet Vorameline invalide : Code d’icône partagée invalide : […].',
    ],
  ])('%s', async (_case, files, expected) => {
    const { 'manifest.json': manifest, ...others } = files();
    const importing = importBytes('paquet.vome', packageOf(manifest, others));
    if (typeof expected === 'string') await expect(importing).rejects.toThrow(expected);
    else expected(await importing);
  });
});

describe('other files', () => {
  it('converts a word-processor archive into one reader document', async () => {
    const archive = zipSync({ 'page.html': encoder.encode('<html><body><p>Texte <span data-vm-icon="om"></span></p></body></html>') });
    const result = await importBytes('Ancien.zip', archive);
    expect(result.manifest).toBeNull();
    expect(result.structuredRecord?.id).toBe(`editorial-package:${(await sha256Hex(archive)).slice(0, 32)}`);
    expect(result.resources).toEqual([
      {
        descriptor: {
          id: 'reader',
          kind: 'structured_text',
          role: 'reader_content',
          title: 'Version pour le lecteur',
          location: { type: 'local', path: 'legacy-import/document.json' },
        },
      },
    ]);
    expect(result.sharedIconDependencies).toEqual(['om']);
    expect(importSummary(result)).toBe('« Ancien.zip » chargé. Cet ancien ZIP sera normalisé au format Vorameline.');
  });
});

describe('export', () => {
  it.each([
    ['application/pdf', 'attachment', 'pdf'],
    ['application/octet-stream', 'pdf', 'pdf'],
    ['audio/ogg', 'audio', 'ogg'],
    ['image/jpeg', 'image', 'jpg'],
    ['audio/flac', 'audio', 'audio'],
    ['image/svg+xml', 'image', 'image'],
    ['text/plain', 'transcript', 'bin'],
  ])('%s of kind %s is written as .%s', (mimeType, kind, extension) => {
    expect(exportExtension(mimeType, kind)).toBe(extension);
  });

  it.each([
    ['a.PDF', undefined, 'application/pdf'],
    ['x.bin', 'pdf', 'application/pdf'],
    ['a.m4a', undefined, 'audio/mp4'],
    ['a.webm', undefined, 'video/webm'],
    ['A.JPEG', undefined, 'image/jpeg'],
    ['a.flac', 'audio', 'application/octet-stream'],
  ])('%s (%s) is guessed as %s', (path, kind, mimeType) => {
    expect(guessMimeType(path, kind)).toBe(mimeType);
  });

  it('names the download after the title and version label', () => {
    expect(vomeFileName('Rudrābhiṣekam — Pūrvāṅga', '1.0.0')).toBe('rudrabhisekam-purvanga-v1.0.0.vome');
    expect(vomeFileName('ॐ', '2')).toBe('document-v2.vome');
    expect(exportResourcePath('reader', 'structured_text', 'application/json')).toBe('resources/reader/document.json');
  });

  it('writes a deterministic archive that imports back to the same content', async () => {
    const document = encoder.encode(JSON.stringify(blockDocument()));
    const reader = await localExportDescriptor(
      { key: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Texte', mimeType: 'application/vnd.vorameline.document+json', downloadAllowed: true },
      document,
    );
    const chant = await localExportDescriptor({ key: 'chant', kind: 'audio', role: 'pronunciation_example', title: 'Écoute', mimeType: 'audio/mpeg', downloadAllowed: false }, MP3);
    const manifest = manifestWith([reader, chant, { id: 'video', kind: 'video', role: 'reference_video', title: 'Vidéo', offlinePolicy: 'online_only', location: { type: 'external', url: 'https://example.org/v' } }], {
      release: { kind: 'new', note: null },
    });
    const files = new Map([
      ['resources/reader/document.json', document],
      ['resources/chant.mp3', MP3],
      ['unused.txt', encoder.encode('x')],
    ]);
    const first = exportVomePackage(manifest, files);
    const second = exportVomePackage(structuredClone(manifest), new Map([...files].reverse()));
    expect(first.mimeType).toBe('application/vnd.vorameline.vome+zip');
    expect(second.data).toEqual(first.data);
    const entries = unzipSync(first.data);
    expect(Object.keys(entries)).toEqual(['manifest.json', 'resources/reader/document.json', 'resources/chant.mp3']);
    expect(new TextDecoder().decode(entries['manifest.json'])).toBe(`${JSON.stringify(manifest, null, 2)}\n`);
    expect(chant.offlinePolicy).toBe('online_only');

    const back = await importBytes('rudram-v3.vome', first.data);
    expect(back.manifest).toEqual(manifest);
    expect(back.structuredRecord?.document).toEqual(blockDocument());
    expect(back.resources[1]?.file?.data).toEqual(MP3);
  });

  it.each<[string, (manifest: PortableManifest) => void, string]>([
    ['a missing file', () => undefined, 'Le fichier « resources/chant.mp3 » manque pour créer le paquet .vome.'],
    ['an invalid manifest', (m) => Object.assign(m, { schema: 'vorameline.meline', primaryResourceId: '' }), 'Manifeste .vome invalide : Schéma .vome inconnu. La ressource principale est obligatoire.'],
  ])('refuses %s', (_name, edit, message) => {
    const manifest = manifestWith([local('chant', 'audio', 'resources/chant.mp3')]);
    edit(manifest);
    expect(() => exportVomePackage(manifest, new Map())).toThrow(message);
  });
});
