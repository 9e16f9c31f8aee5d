// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import type { StructuredDocument } from '../../content/documents';
import type { PersonalComposition } from '../../content/personal-compositions';
import { assembleReading, prepareReading, readingLoader, readingPlan, type ReadingContext, type ReadingTarget } from './reading-opening';
import { htmlDocumentOf } from '../../testing/long-document';
import { conditional, group, htmlDoc, libraryContent } from '../../testing/reading-fixtures';

const practice = (id: string, contentIds: string[], fields: Partial<CompositionEntry> = {}): CompositionEntry => ({
  id,
  title: `Pratique ${id}`,
  description: '',
  version: '1',
  updateNote: '',
  items: contentIds.map((contentId) => ({ contentId })),
  ...fields,
});

const personal = (id: string, contentIds: string[], title = 'Matin'): PersonalComposition => ({
  id,
  title,
  items: contentIds.map((contentId, index) => ({ id: `part-${index}`, contentId })),
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
});

function context(contents: WorkingContentEntry[], documents: Record<string, StructuredDocument>, extra: Partial<ReadingContext> = {}): ReadingContext {
  return {
    official: { contents, compositions: [], documents: new Map(Object.entries(documents).map(([id, document]) => [`server:${id}`, document])) },
    fetchDocument: () => Promise.resolve({ ok: false, status: 404, json: () => Promise.resolve(null) }),
    ...extra,
  };
}

describe('the plan of a reading', () => {
  it.each<[string, ReadingTarget, string, string, object]>([
    ['a content', { type: 'content', content: libraryContent('a') }, 'Titre a', 'content:a', { kind: 'document', id: 'a' }],
    ['an official practice of one item', { type: 'practice', practice: practice('p', ['a']) }, 'Pratique p', 'practice:p', { kind: 'practice', id: 'practice:p' }],
    ['a personal practice of one item', { type: 'personal_practice', practice: personal('x', ['a']) }, 'Matin', 'personal-practice:x', { kind: 'document', id: 'a' }],
    ['the unsaved composition', { type: 'personal_practice', practice: personal('', ['a', 'b'], '  ') }, 'Pratique personnelle', 'personal-practice:draft', { kind: 'practice', id: 'personal-practice:draft' }],
  ])('of %s', (_, target, title, scope, root) => {
    expect(readingPlan(target)).toMatchObject({ title, scope, root });
  });
});

describe('the documents of a reading', () => {
  const respond = (ok: boolean, status: number, body: unknown) => () => Promise.resolve({ ok, status, json: () => Promise.resolve(body) });
  it.each<[string, WorkingContentEntry[], Partial<ReadingContext>, string]>([
    ['a content outside the library', [], {}, 'Contenu introuvable : a'],
    ['a personal PDF', [libraryContent('a', { origin: 'personal', title: 'Scan' }, 'pdf')], {}, 'Le PDF « Scan » ne peut pas être inclus dans une pratique structurée.'],
    ['a content for a newer program', [libraryContent('a', { requiresNewerClient: true })], {}, 'Ce contenu nécessite une version plus récente d’Zodozi Quillore.'],
    ['a document the assets lack', [libraryContent('a')], { fetchDocument: respond(false, 404, null) }, 'Le document « Titre a » est indisponible (404).'],
    ['an invalid fetched document', [libraryContent('a')], { fetchDocument: respond(true, 200, { schema: 'autre' }) }, 'Le document « Titre a » est invalide : '],
    ['an empty document', [libraryContent('a')], { personalDocuments: new Map([['server:a', htmlDoc('  ')]]) }, 'Le contenu « Titre a » est vide.'],
  ])('refuses %s', async (_, contents, extra, message) => {
    const loader = readingLoader(readingPlan({ type: 'content', content: libraryContent('a') }), context(contents, {}, extra));
    await expect(Promise.resolve().then(() => loader.loadDocument('a'))).rejects.toThrow(message);
  });

  it('fetches a document missing from the caches from the program’s assets', async () => {
    const asked: string[] = [];
    const fetched = htmlDocumentOf('<p>servi</p>');
    const ctx = context([libraryContent('a')], {}, {
      fetchDocument: (path) => {
        asked.push(path);
        return Promise.resolve({ ok: true, status: 200, json: () => Promise.resolve(fetched) });
      },
    });
    const loaded = await readingLoader(readingPlan({ type: 'content', content: libraryContent('a') }), ctx).loadDocument('a');
    expect(asked).toEqual(['/documents/a.json']);
    expect(loaded.document).toEqual(fetched);
  });
});

describe('opening a reading', () => {
  const contents = [libraryContent('a'), libraryContent('b')];
  const documents = {
    a: htmlDoc(`<article><h1 id="t">A</h1>${conditional('long', '<p>version longue</p>')}</article>`),
    b: htmlDoc('<article><h1 id="t">B</h1></article>'),
  };
  const groups = [group('forme', 'exactly_one', [['court', true], ['long']], 'Forme')];

  it('opens a reading without groups directly, with one part per item', async () => {
    const target: ReadingTarget = { type: 'personal_practice', practice: personal('x', ['a', 'b']) };
    const ctx = context(contents, documents);
    expect((await prepareReading(target, ctx)).needsOptions).toBe(false);
    const reading = await assembleReading(target, ctx);
    expect(reading.scope).toBe('personal-practice:x');
    expect(reading.parts.map((part) => [part.content.id, part.occurrenceId, part.resolvedHtml])).toEqual([
      ['a', 'occ-1', '<article><h1 id="occ-1-t">A</h1></article>'],
      ['b', 'occ-2', '<article><h1 id="occ-2-t">B</h1></article>'],
    ]);
  });

  it('asks for options when an official practice declares groups, and assembles with the choices made', async () => {
    const target: ReadingTarget = { type: 'practice', practice: practice('p', ['a'], { optionGroups: groups }) };
    const ctx = context(contents, documents);
    const prepared = await prepareReading(target, ctx);
    expect(prepared).toMatchObject({ needsOptions: true, resolution: { selections: { forme: ['court'] }, canStart: true } });
    const reading = await assembleReading(target, { ...ctx, selections: { forme: ['long'] } });
    expect(reading.parts[0]?.resolvedHtml).toContain('version longue');
  });

  it('stops the opening on incompatible declarations, their messages joined', async () => {
    const clash = [group('forme', 'exactly_one', [['court', true], ['long']], 'Autre')];
    const ctx = context(contents, { a: htmlDoc('<p>a</p>', clash), b: documents.b });
    const target: ReadingTarget = { type: 'practice', practice: practice('p', ['a', 'b'], { optionGroups: groups }) };
    await expect(prepareReading(target, ctx)).rejects.toThrow('Définitions incompatibles pour le groupe d’options « forme ».');
  });

  it('throws the assembly failure and returns no part', async () => {
    const ctx = context(contents, { a: htmlDoc(`<div>${conditional('long', '', 'document', 'ghost')}</div>`), b: documents.b }, { selections: { forme: ['long'] } });
    await expect(assembleReading({ type: 'content', content: contents[0] as WorkingContentEntry }, ctx)).rejects.toThrow(
      'Document requis manquant « ghost » : Contenu introuvable : ghost',
    );
  });
});
