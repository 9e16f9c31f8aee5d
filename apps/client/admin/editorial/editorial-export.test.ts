// @vitest-environment happy-dom
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { importPortablePackage } from '../../content/portable-package';
import { readPublication, type EditorialResource } from '../../library/backend/editorial-records';
import { htmlDocumentOf } from '../../testing/long-document';
import { exportPublication } from './editorial-export';

const encoder = new TextEncoder();
const documentBytes = encoder.encode(
  JSON.stringify(
    htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast"><span data-vm-icon="lotus"></span>oṃ <span data-vm-image="mandala"></span></p></main>', {
      title: 'Rudrābhiṣekam',
    }),
  ),
);
const pdfBytes = new Uint8Array([0x25, 0x50, 0x44, 0x46, 1]);

const publication = readPublication({
  id: '7c9e6679-7425-40de-944b-e07fc1f90ae7',
  title: 'Rudrābhiṣekam — Pūrvāṅga',
  description: 'Hymne',
  kind: 'stotra',
  categoryLabel: 'Stotras',
  activeVersion: 2,
  versionLabel: '1.0.0',
  sourceContentId: 'vome:rudram',
  downloadAllowed: true,
  updateImportance: 'content',
  updateNote: 'Plus complet.',
  resources: [
    { key: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Lecteur', storagePath: 's/reader.json', mimeType: 'application/vnd.vorameline.html-document+json', byteSize: 1, sha256: 'a' },
    { key: 'pdf', kind: 'pdf', role: 'printable', title: 'PDF', isPrimary: true, storagePath: 's/a.pdf', mimeType: 'application/pdf', byteSize: 1, sha256: 'b', downloadAllowed: false },
    { key: 'video', kind: 'video', role: 'reference_video', title: 'Récitation', locationType: 'external', externalUrl: 'https://v.test/r' },
  ],
});

const download = async (resource: EditorialResource) => (resource.key === 'reader' ? documentBytes : pdfBytes);

describe('exporting a publication', () => {
  it('names the package after the title and label, and declares what the HTML document uses', async () => {
    const exported = await exportPublication(publication, download);
    expect(exported.fileName).toBe('rudrabhisekam-purvanga-v1.0.0.vome');
    expect(exported.mimeType).toBe('application/vnd.vorameline.vome+zip');
    const entries = unzipSync(exported.data);
    expect(Object.keys(entries).sort()).toEqual(['manifest.json', 'resources/pdf.pdf', 'resources/reader/document.json']);
    const manifest = JSON.parse(new TextDecoder().decode(entries['manifest.json']));
    expect(manifest.item).toMatchObject({ id: 'rudram', version: 2, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } });
    expect(manifest.release).toEqual({ kind: 'content', note: 'Plus complet.' });
    expect(manifest.dependencies).toEqual({ sharedIcons: ['lotus'], sharedImages: ['mandala'] });
    expect(manifest.primaryResourceId).toBe('pdf');
    expect(manifest.resources.map((resource: { offlinePolicy: string }) => resource.offlinePolicy)).toEqual(['optional', 'online_only', 'optional']);
  });

  it('gives a package the import reads back whole', async () => {
    const exported = await exportPublication(publication, download);
    const file = new File([exported.data as Uint8Array<ArrayBuffer>], exported.fileName);
    const result = await importPortablePackage(file);
    expect(result.structuredRecord?.document).toEqual(JSON.parse(new TextDecoder().decode(documentBytes)));
    expect(result.resources.map((resource) => [resource.descriptor.id, resource.file?.data.byteLength ?? null])).toEqual([
      ['reader', null],
      ['pdf', pdfBytes.byteLength],
      ['video', null],
    ]);
  });

  it.each([
    ['a link without address', { resources: [{ ...publication.resources[2]!, externalUrl: null }] }, 'Le lien « Récitation » est incomplet.'],
    ['no resource', { resources: [] }, 'Cette publication ne possède aucune ressource exportable.'],
  ])('refuses %s', async (_case, patch, message) => {
    await expect(exportPublication({ ...publication, ...patch }, download)).rejects.toThrow(message);
  });
});
