// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { HtmlDocument, StructuredDocument } from '../../content/documents';
import { renderDocument } from './html-document';
import type { LoadedDocument } from './option-resolution';
import { assembleReadingText, resolvedSections } from './reading-assembly';
import { conditional, fixtureLoader, htmlDoc, inclusionChain } from '../../testing/reading-fixtures';

const render = (loaded: LoadedDocument, prefix: string) => renderDocument(loaded.document, new Map(), prefix);
const compact = (html: string) => html.replace(/\s+/g, ' ');

describe('assembling a practice', () => {
  const documents = {
    ouverture: htmlDoc(
      `<article><h1 id="t">Ouverture</h1>${conditional('omis', '<p>omis</p>')}${conditional('garde', '<p id="g">gardé</p>')}` +
        `${conditional('annexe', '', 'document', 'annexe')}<div class="vm-endnotes"><h2 id="n">Notes</h2></div></article>`,
    ),
    annexe: htmlDoc('<section><h4 id="a">Annexe   en  plus</h4></section>'),
    cloture: htmlDoc('<article><h2 id="t">Clôture</h2></article>'),
  };
  const selections = { g: ['garde', 'annexe'] };

  it('numbers occurrences across parts and inclusions, resolves conditions and rebuilds sections', async () => {
    const loader = fixtureLoader(documents, { P: { items: ['ouverture', 'cloture'] } });
    const { parts, error } = await assembleReadingText({ kind: 'practice', id: 'P' }, loader, selections, render);
    expect(error).toBeNull();
    expect(parts.map((part) => [part.occurrenceId, part.sourceContentId, part.title])).toEqual([
      ['occ-1', 'ouverture', 'Titre ouverture'],
      ['occ-3', 'cloture', 'Titre cloture'],
    ]);
    expect(compact(parts[0]?.html ?? '')).toBe(
      '<article><h1 id="occ-1-t">Ouverture</h1><p id="occ-1-g">gardé</p>' +
        '<div class="vm-conditional-inclusion" data-vm-occurrence="occ-2"><section><h4 id="occ-2-a">Annexe en plus</h4></section></div>' +
        '<div class="vm-endnotes"><h2 id="occ-1-n">Notes</h2></div></article>',
    );
    expect((parts[0]?.document as HtmlDocument).sections).toEqual([
      { id: 'occ-1-t', title: 'Ouverture', level: 1 },
      { id: 'occ-2-a', title: 'Annexe en plus', level: 3 },
    ]);
    expect((parts[1]?.document as HtmlDocument).bodyHtml).toBe('<article><h2 id="occ-3-t">Clôture</h2></article>');
  });

  it('splices a practice in as its items one after the other', async () => {
    const loader = fixtureLoader(
      { racine: htmlDoc(`<div>${conditional('serie', '', 'practice', 'S')}</div>`), a: htmlDoc('<p>a</p>'), b: htmlDoc('<p>b</p>') },
      { S: { items: ['a', 'b'] } },
    );
    const { parts } = await assembleReadingText({ kind: 'document', id: 'racine' }, loader, { g: ['serie'] }, render);
    expect(parts[0]?.html).toBe('<div><div class="vm-conditional-inclusion" data-vm-occurrence="occ-3"><p>a</p><p>b</p></div></div>');
  });

  it('leaves an unselected inclusion unloaded', async () => {
    const loader = fixtureLoader({ racine: htmlDoc(`<div>${conditional('x', '', 'document', 'ghost')}<p>reste</p></div>`) });
    const { parts } = await assembleReadingText({ kind: 'document', id: 'racine' }, loader, {}, render);
    expect(parts[0]?.html).toBe('<div><p>reste</p></div>');
    expect(loader.calls).toEqual(['document:racine']);
  });

  it.each([
    ['an inclusion without a target', { r: htmlDoc(`<div>${conditional('x', '', 'document', '')}</div>`) }, {}, 'Insertion document sans ID cible pour le choix « x ».'],
    ['a missing document', { r: htmlDoc(`<div>${conditional('x', '', 'document', 'ghost')}</div>`) }, {}, 'Document requis manquant « ghost » : Contenu introuvable : ghost'],
    ['a missing practice', { r: htmlDoc(`<div>${conditional('x', '', 'practice', 'Q')}</div>`) }, {}, 'Pratique requise manquante « Q » : absente du catalogue local'],
    [
      'a practice including itself',
      { r: htmlDoc(`<div>${conditional('x', '', 'practice', 'R')}</div>`) },
      { R: { items: ['r'] } },
      'Cycle d’inclusion détecté : document:r → practice:R → document:r.',
    ],
  ])('fails on %s, with no part', async (_, documents: Record<string, HtmlDocument>, practices, message) => {
    const assembly = await assembleReadingText({ kind: 'document', id: 'r' }, fixtureLoader(documents, practices), { g: ['x'] }, render);
    expect(assembly).toEqual({ parts: [], error: message });
  });

  it.each([
    [31, null],
    [32, 'Profondeur maximale d’inclusion atteinte (32).'],
  ])('assembles a chain of %i nested inclusions with error %j', async (n, error) => {
    const assembly = await assembleReadingText({ kind: 'document', id: 'd0' }, fixtureLoader(inclusionChain(n)), { profondeur: ['deep'] }, render);
    expect(assembly.error).toBe(error);
    if (error === null) expect(assembly.parts[0]?.html).toContain(`data-vm-occurrence="occ-${n + 1}"`);
  });

  it('keeps a block document whole, every block it renders included', async () => {
    const block: StructuredDocument = { schema: 'vorameline.document', version: 1, language: 'fr', title: 'B', blocks: [
      { type: 'paragraph', content: [{ type: 'text', text: 'un' }] },
      { type: 'paragraph', content: [{ type: 'text', text: 'deux' }] },
    ] };
    const loader = { loadDocument: (id: string) => ({ id, title: 'B', document: block }), loadPractice: () => Promise.reject(new Error('aucune')) };
    const { parts } = await assembleReadingText({ kind: 'document', id: 'b' }, loader, {}, render);
    expect(parts[0]?.document).toBe(block);
    expect(parts[0]?.html).toBe(renderDocument(block, new Map(), 'occ-1-'));
    expect(parts[0]?.html).toMatch(/un.*deux/);
  });
});

describe('sections of a resolved text', () => {
  it('skips headings without an id or inside any endnotes container', () => {
    const root = document.createElement('div');
    root.innerHTML =
      '<h2 id="a">A</h2><h3>sans id</h3><div data-vm-role="endnotes"><h2 id="b">B</h2></div><div class="vm-notes"><h2 id="c">C</h2></div><h6 id="d">D</h6>';
    expect(resolvedSections(root)).toEqual([
      { id: 'a', title: 'A', level: 2 },
      { id: 'd', title: 'D', level: 3 },
    ]);
  });
});
