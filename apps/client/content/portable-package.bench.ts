// A package of about 20 MB as the editorial tools move them: a reader document of 5,000 paragraphs,
// a 16 MB recording that does not compress and 3 MB of images. Exporting it packs and deflates
// everything; reading it inflates, hashes and checks every file and validates the document.

import { bench, describe } from 'vitest';
import type { PortableManifest } from './portable-manifest';
import { exportVomePackage, importPortablePackage, localExportDescriptor } from './portable-package';

function noise(length: number, seed: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let state = seed;
  for (let i = 0; i < length; i += 1) {
    state = (Math.imul(state, 1_103_515_245) + 12_345) >>> 0;
    bytes[i] = state >>> 24;
  }
  return bytes;
}

const document = new TextEncoder().encode(
  JSON.stringify({
    schema: 'vorameline.document',
    version: 1,
    language: 'fr',
    title: 'Long',
    blocks: Array.from({ length: 5_000 }, (_, i) => ({
      type: 'paragraph',
      content: [{ type: 'text', text: `oṃ namaḥ śivāya ${i} — verser l’eau sur le liṅga en récitant`, tone: 'phonetic' }],
    })),
  }),
);
const audio = noise(16_000_000, 1);
const images = Array.from({ length: 3 }, (_, i) => noise(1_000_000, i + 2));

const resources = await Promise.all([
  localExportDescriptor({ key: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Texte', mimeType: 'application/json', downloadAllowed: true }, document),
  localExportDescriptor({ key: 'chant', kind: 'audio', role: 'pronunciation_example', title: 'Chant', mimeType: 'audio/mpeg', downloadAllowed: true }, audio),
  ...images.map((data, i) =>
    localExportDescriptor({ key: `fig-${i}`, kind: 'image', role: 'attachment', title: `Figure ${i}`, mimeType: 'image/png', downloadAllowed: true }, data),
  ),
]);
const manifest: PortableManifest = {
  schema: 'vorameline.vome',
  version: 1,
  item: { id: 'long', title: 'Long', description: '', version: 1, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } },
  release: { kind: 'new', note: null },
  primaryResourceId: 'reader',
  resources,
};
const files = new Map<string, Uint8Array>([
  ['resources/reader/document.json', document],
  ['resources/chant.mp3', audio],
  ...images.map((data, i) => [`resources/fig-${i}.png`, data] as [string, Uint8Array]),
]);
const packed = exportVomePackage(manifest, files).data;
const file = new File([packed as Uint8Array<ArrayBuffer>], 'long-v1.vome');

describe(`a package of ${(packed.byteLength / 1e6).toFixed(1)} MB`, () => {
  bench('export', () => {
    exportVomePackage(manifest, files);
  });
  bench('import', async () => {
    await importPortablePackage(file);
  });
});
