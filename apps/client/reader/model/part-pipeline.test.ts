// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { ResourceEntry, WorkingContentEntry } from '../../content/catalogue';
import type { BlockDocument } from '../../content/documents';
import type { SharedIcon } from '../../content/shared-assets';
import { contentAssetUrls, letterPart, renderPart, type PartRenderContext, type ReaderPart } from './part-pipeline';
import { htmlDocumentOf } from '../../testing/long-document';

function resource(fields: Partial<ResourceEntry>): ResourceEntry {
  return { id: 'r', key: '', kind: 'image', role: '', title: '', isPrimary: false, downloadAllowed: true, byteSize: 1, ...fields };
}

function content(title: string, resources: ResourceEntry[] = []): WorkingContentEntry {
  return {
    id: 'c1',
    title,
    description: '',
    kind: 'text',
    searchAliases: [],
    searchableText: '',
    activeVersion: 1,
    publishedVersion: '1',
    updatedAt: '',
    documentPath: '',
    sourceArchiveSha256: '',
    updateNote: '',
    resources,
    categoryLabel: '',
    updateImportance: 'minor',
    origin: 'server',
  };
}

const htmlDocument = (bodyHtml: string) => htmlDocumentOf(bodyHtml);

const blocks = (title: string): BlockDocument => ({
  schema: 'vorameline.document',
  version: 1,
  language: 'fr',
  title,
  blocks: [{ type: 'paragraph', content: [{ type: 'text', text: 'Om' }] }],
});

const alone: PartRenderContext = { sharedIcons: [], sharedImages: [], partCount: 1 };

describe('part assets', () => {
  it('maps image resources by id and by key, signed URL first', () => {
    const urls = contentAssetUrls([
      resource({ id: 'i1', key: 'lotus', accessUrl: 'https://signed.test/1', externalUrl: 'https://out.test/1' }),
      resource({ id: 'i2', key: '', externalUrl: 'https://out.test/2' }),
      resource({ id: 'a1', key: 'chant', kind: 'audio', accessUrl: 'https://signed.test/a' }),
      resource({ id: 'i3', key: 'vide' }),
    ]);
    expect([...urls]).toEqual([
      ['i1', 'https://signed.test/1'],
      ['lotus', 'https://signed.test/1'],
      ['i2', 'https://out.test/2'],
    ]);
  });
});

describe('rendering a part', () => {
  it('prefixes ids, resolves images over the personal ones, and replaces cues and shared icons', () => {
    const part: ReaderPart = {
      content: content('Gāyatrī', [
        resource({ id: 'i1', key: 'lotus', accessUrl: 'https://signed.test/lotus' }),
        resource({ id: 'a1', key: 'chant', kind: 'audio', title: 'Récitation', accessUrl: 'https://signed.test/chant' }),
      ]),
      document: htmlDocument(
        '<main class="vm-document"><h2 id="s1">Strophe</h2><img src="vorameline-asset://lotus" alt="Lotus"><img src="vorameline-asset://moi" alt="Moi">' +
          '<span data-vm-play-ref="chant" data-vm-play-start="3"></span><span data-vm-icon="lampe"></span></main>',
      ),
    };
    const personal = new Map([
      ['lotus', 'https://personal.test/lotus'],
      ['moi', 'https://personal.test/moi'],
    ]);
    const icons = [{ code: 'lampe', accessUrl: 'https://files.test/lampe.png', translations: {}, decorative: true, width: 0, height: 0 } as unknown as SharedIcon];
    const host = document.createElement('div');
    host.innerHTML = renderPart(part, 1, { ...alone, personalImageUrls: personal, sharedIcons: icons });
    expect(host.querySelector('h2')?.id).toBe('part-2-s1');
    expect([...host.querySelectorAll('img')].map((img) => img.getAttribute('src'))).toEqual([
      'https://signed.test/lotus',
      'https://personal.test/moi',
      'https://files.test/lampe.png',
    ]);
    expect(host.querySelector('button')?.getAttribute('data-vm-runtime-media-url')).toBe('https://signed.test/chant');
    expect(host.querySelector('.vm-composition-part-letter')).toBeNull();
  });

  it('letters each part of a practice and makes a title for a part without one', () => {
    const practice = { ...alone, partCount: 27 };
    const first = renderPart({ content: content('Gāyatrī'), document: htmlDocument('<main><h2 id="t" class="vm-section-title vm-section-title-major x">Gāyatrī</h2></main>') }, 0, practice);
    expect(first).toBe(
      '<div><h2 id="part-1-t" class="x vm-composition-part-title" data-vm-part-label="A"><span class="vm-composition-part-letter" aria-hidden="true">A.&nbsp;</span>Gāyatrī</h2></div>',
    );
    expect(renderPart({ content: content('  '), document: blocks('Sans titre') }, 1, practice)).toBe(
      '<h1 class="vm-document-title vm-composition-part-title" data-vm-part-label="B"><span class="vm-composition-part-letter" aria-hidden="true">B.&nbsp;</span>Partie B</h1>' +
        '<p class="doc-paragraph doc-body doc-align-left">Om</p>',
    );
    expect(renderPart({ content: content('Mantra'), document: blocks('x') }, 26, practice)).toContain('data-vm-part-label="AA"');
  });

  it('prefers the document title to the first heading and replaces an earlier letter', () => {
    const html = '<main><h2>Avant</h2><h1 class="vm-document-title"><span class="vm-composition-part-letter">Z.</span>Titre</h1></main>';
    const host = document.createElement('div');
    host.innerHTML = letterPart(html, 2, 'ignoré');
    expect(host.querySelector('h2')?.hasAttribute('data-vm-part-label')).toBe(false);
    expect(host.querySelector('h1')?.textContent).toBe('C.\u00a0Titre');
  });

  it('keeps the HTML an assembled part already has, lettering it only in a practice', () => {
    const resolved = '<main><h2 id="occ-1-a">Un</h2><span data-vm-icon="lampe"></span></main>';
    const part: ReaderPart = { content: content('Un'), document: blocks('ignoré'), resolvedHtml: resolved };
    expect(renderPart(part, 0, alone)).toBe(resolved);
    expect(renderPart(part, 0, { ...alone, partCount: 2 })).toContain('<h2 id="occ-1-a" class="vm-composition-part-title" data-vm-part-label="A">');
  });

  it('gives no HTML for a PDF part', () => {
    expect(renderPart({ content: content('Livret'), pdfUrl: 'https://files.test/livret.pdf' }, 0, alone)).toBe('');
  });
});
