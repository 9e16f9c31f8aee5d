// @vitest-environment happy-dom
// Hostile archives, through both importers that read ZIP files: the editorial package import and the
// member's personal import.
import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { fileOf } from '../testing/personal-records';
import { importPersonalFile } from './personal/file-import';
import { importPortablePackage } from './portable-package';

const encoder = new TextEncoder();
const PAGE = '<html><body><p>Texte</p></body></html>';
const manifestNaming = (path: string) => ({
  schema: 'vorameline.vome',
  version: 1,
  item: { id: 'rudram', title: 'Rudram', description: 'Hymne', version: 1, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } },
  release: { kind: 'new', note: null },
  primaryResourceId: 'chant',
  resources: [{ id: 'chant', kind: 'audio', role: 'attachment', title: 'Chant', location: { type: 'local', path } }],
});

/** Each importer, with the archive it reads holding `name` → `data` (read by the import) beside what it needs. */
const importers = [
  {
    label: 'package',
    archive: (name: string, data: Uint8Array) => zipSync({ 'manifest.json': encoder.encode(JSON.stringify(manifestNaming(name))), [name]: data }),
    run: (bytes: Uint8Array) => importPortablePackage(fileOf('paquet.vome', bytes)),
    damaged: 'Le paquet portable n’est pas une archive ZIP lisible.',
    tooMany: 'Le paquet portable contient plus de 500 fichiers.',
    unsafe: 'Le paquet portable contient un chemin interdit : ',
  },
  {
    label: 'personal import',
    archive: (name: string, data: Uint8Array) => zipSync({ 'page.html': encoder.encode(PAGE), [name]: data }),
    run: (bytes: Uint8Array) => importPersonalFile(fileOf('texte.zip', bytes), 'account-1'),
    damaged: 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.',
    tooMany: 'L’archive contient plus de 500 fichiers.',
    unsafe: 'L’archive contient un chemin interdit : ',
  },
];

/** The offsets of the last entry's local header and of its central directory record. */
function lastEntryHeaders(bytes: Uint8Array): { local: number; central: number } {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const end = bytes.length - 22;
  let central = view.getUint32(end + 16, true);
  for (let entry = 1; entry < view.getUint16(end + 10, true); entry += 1) {
    central += 46 + view.getUint16(central + 28, true) + view.getUint16(central + 30, true) + view.getUint16(central + 32, true);
  }
  return { local: view.getUint32(central + 42, true), central };
}

/** Writes a 32-bit field of the last entry in both of its headers (local offset, central offset). */
function forge(bytes: Uint8Array, localField: number, centralField: number, value: number): Uint8Array {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const { local, central } = lastEntryHeaders(bytes);
  view.setUint32(local + localField, value, true);
  view.setUint32(central + centralField, value, true);
  return bytes;
}
const declaringSize = (bytes: Uint8Array, size: number) => forge(bytes, 22, 24, size);
const declaringCrc = (bytes: Uint8Array, crc: number) => forge(bytes, 14, 16, crc);

describe('entries that lie about their contents', () => {
  const image = new Uint8Array(300_000).map((_, i) => (i * 7) % 251);
  const cases = [
    ['inflates beyond its declared size', (archive: (name: string, data: Uint8Array) => Uint8Array) => declaringSize(archive('fig.png', image), 1_000)],
    ['inflates short of its declared size', (archive: (name: string, data: Uint8Array) => Uint8Array) => declaringSize(archive('fig.png', image), 300_001)],
    ['a zero-filled bomb declared tiny', (archive: (name: string, data: Uint8Array) => Uint8Array) => declaringSize(archive('fig.png', new Uint8Array(16 * 1_048_576)), 100)],
    ['does not match its CRC-32', (archive: (name: string, data: Uint8Array) => Uint8Array) => declaringCrc(archive('fig.png', image), 0x12345678)],
  ] as const;

  it.each(importers.flatMap((importer) => cases.map(([label, build]) => [importer.label, label, importer, build] as const)))(
    '%s: refuses an entry that %s',
    async (_importer, _label, importer, build) => {
      await expect(importer.run(build(importer.archive))).rejects.toThrow(importer.damaged);
    },
  );
});

describe('the end record', () => {
  it.each(importers)('$label: refuses an archive whose end record declares millions of entries, by that count alone', async (importer) => {
    const bytes = importer.archive('fig.png', new Uint8Array([1, 2, 3]));
    const view = new DataView(bytes.buffer);
    // Entries on this disk and in total, far beyond what the directory holds.
    view.setUint16(bytes.length - 22 + 8, 60_000, true);
    view.setUint16(bytes.length - 22 + 10, 60_000, true);
    await expect(importer.run(bytes)).rejects.toThrow(importer.tooMany);
  });
});

describe('entry names', () => {
  const FULL_WIDTH_DOT = '\uFF0E';
  const hostile: [string, string][] = [
    ['../fig.png', '../fig.png'],
    ['/etc/fig.png', '/etc/fig.png'],
    ['images\\..\\..\\fig.png', 'images\\..\\..\\fig.png'],
    ['C:fig.png', 'C:fig.png'],
    ['fig\u0000.png', 'fig\uFFFD.png'],
    ['%2e%2e/fig.png', '%2e%2e/fig.png'],
    [`${FULL_WIDTH_DOT}${FULL_WIDTH_DOT}/fig.png`, `${FULL_WIDTH_DOT}${FULL_WIDTH_DOT}/fig.png`],
    // Two bytes that are no UTF-8, put in place of "XY" below.
    ['XY.png', '\uFFFD\uFFFD.png'],
  ];

  it.each(importers.flatMap((importer) => hostile.map(([name, shown]) => [importer.label, name, shown, importer] as const)))(
    '%s: refuses the entry name %j',
    async (_importer, name, shown, importer) => {
      const bytes = importer.archive(name, new Uint8Array([1, 2, 3]));
      if (name === 'XY.png') {
        const { local, central } = lastEntryHeaders(bytes);
        bytes.set([0xff, 0xfe], local + 30);
        bytes.set([0xff, 0xfe], central + 46);
      }
      await expect(importer.run(bytes)).rejects.toThrow(`${importer.unsafe}${shown}.`);
    },
  );

  it.each(importers)('$label: keeps honest names, with folders, backslashes and accents', async (importer) => {
    for (const name of ['./images/fig.png', 'images\\fig.png', 'Pūjā du matin.png', 'a..b.png']) {
      await expect(importer.run(importer.archive(name, new Uint8Array([1, 2, 3])))).resolves.toBeTruthy();
    }
  });
});
