// @vitest-environment happy-dom
import { unzipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { isHtmlDocument, validateHtmlDocument } from './documents';
import { diagnosticDocument, diagnosticPackage, TEST_BENCH_MESSAGES } from './icon-test-bench';
import { importPortablePackage } from './portable-package';
import { readSharedIcon, type SharedIcon } from './shared-assets';
import { sha256Hex } from './sha256';

const icon = (code: string, translations: Record<string, { name: string; alt: string }> = {}) =>
  readSharedIcon({ id: code, code, storagePath: `shared-icons/u/${code}/f.png`, translations }) as SharedIcon;
const chosen = [icon('lotus', { fr: { name: 'Lotus', alt: 'Fleur' }, en: { name: 'Lotus flower', alt: 'Flower' } }), icon('akshata')];

describe('icon test bench', () => {
  it('packs the diagnostic page with its manifest, the codes sorted, under its fixed file name', async () => {
    const made = await diagnosticPackage(chosen, { language: 'fr', showMissing: false });
    expect([made.fileName, made.mimeType, made.message]).toEqual(['diagnostic-icones-partagees-v1.vome', 'application/vnd.vorameline.vome+zip', 'Document de diagnostic créé avec 2 icône(s).']);
    const files = unzipSync(made.data);
    const page = files['document/index.html'] as Uint8Array;
    const manifest = JSON.parse(new TextDecoder().decode(files['manifest.json']));
    expect(manifest).toEqual({
      schema: 'vorameline.vome',
      version: 1,
      item: {
        id: 'diagnostic-icones-partagees',
        title: 'Diagnostic des icônes partagées',
        description: 'Document technique temporaire pour vérifier le rendu et les dépendances des icônes partagées.',
        version: 1,
        offlinePolicy: 'online_only',
        category: { id: 'liturgical_text', label: 'Texte liturgique' },
      },
      release: { kind: 'new', note: null },
      dependencies: { sharedIcons: ['akshata', 'lotus'] },
      primaryResourceId: 'reader',
      resources: [
        {
          id: 'reader',
          kind: 'html',
          role: 'reader_content',
          title: 'Diagnostic des icônes partagées',
          location: { type: 'local', path: 'document/index.html', mimeType: 'text/html; charset=utf-8', byteSize: page.byteLength, sha256: await sha256Hex(page) },
        },
      ],
    });
  });

  it('makes a package the editorial import reads back, each icon shown in four ways', async () => {
    const made = await diagnosticPackage(chosen, { language: 'en', showMissing: false });
    const file = Object.assign(new Blob([made.data as Uint8Array<ArrayBuffer>]), { name: made.fileName });
    const imported = await importPortablePackage(file);
    expect(imported.sharedIconDependencies).toEqual(['akshata', 'lotus']);
    expect(imported.warnings).toEqual([]);
    const document = imported.structuredRecord?.document;
    expect(isHtmlDocument(document) && document.bodyHtml.match(/data-vm-icon="lotus"/g)?.length).toBe(4);
    expect(isHtmlDocument(document) && document.bodyHtml).toContain('Lotus flower — lotus');
  });

  it('gives the preview a valid reader document, with the missing icon on request', () => {
    const document = diagnosticDocument(chosen, { language: 'fr', showMissing: true });
    expect(validateHtmlDocument(document).errors).toEqual([]);
    expect(document.bodyHtml).toMatch(/^<article class="vm-document" lang="fr">/);
    expect(document.sections.map((section) => section.id)).toEqual(['diagnostic-titre', 'icone-akshata', 'icone-lotus', 'icone-icone-inexistante']);
  });

  it('refuses an empty selection', async () => {
    await expect(diagnosticPackage([], { language: 'fr', showMissing: true })).rejects.toThrow(TEST_BENCH_MESSAGES.noSelection);
  });
});
