// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { CompositionEntry } from '../content/catalogue';
import type { HtmlDocument } from '../content/documents';
import type { ReadingContext } from './model/reading-opening';
import { createReadingSession } from './reading-session';
import { conditional, group, htmlDoc, libraryContent } from '../testing/reading-fixtures';

const contents = [libraryContent('a'), libraryContent('b')];
const practice = (optionGroups?: CompositionEntry['optionGroups']): CompositionEntry => ({
  id: 'p',
  title: 'Pratique',
  description: '',
  version: '1',
  updateNote: '',
  items: [{ contentId: 'a' }, { contentId: 'b' }],
  ...(optionGroups ? { optionGroups } : {}),
});

function context(documents: Record<string, HtmlDocument>): () => ReadingContext {
  return () => ({
    official: { contents, compositions: [], documents: new Map(Object.entries(documents).map(([id, document]) => [`server:${id}`, document])) },
    fetchDocument: () => Promise.resolve({ ok: false, status: 404, json: () => Promise.resolve(null) }),
  });
}

const extras = [group('extras', 'zero_or_one', [['bis'], ['ailleurs']], 'Extras')];
const documents = {
  a: htmlDoc(`<div><p>a</p>${conditional('bis', '<p>bis</p>')}${conditional('ailleurs', '', 'document', 'ghost')}</div>`),
  b: htmlDoc('<p>b</p>'),
};

describe('a reading session', () => {
  it('shows a reading without groups directly', async () => {
    const session = createReadingSession({ type: 'practice', practice: practice() }, context(documents));
    expect(session.phase.value).toBe('loading');
    await session.open();
    expect(session.phase.value).toBe('reading');
    expect(session.hasOptions.value).toBe(false);
    expect(session.parts.value.map((part) => part.resolvedHtml)).toEqual(['<div><p>a</p></div>', '<p>b</p>']);
  });

  it('goes through the dialog, keeps its choices for a reopening, and will not start on an unavailable choice', async () => {
    const session = createReadingSession({ type: 'practice', practice: practice(extras) }, context(documents));
    await session.open();
    expect([session.phase.value, session.canCancel.value]).toEqual(['options', false]);
    await session.choose({ extras: ['bis'] });
    await session.start();
    expect(session.phase.value).toBe('reading');
    expect(session.parts.value[0]?.resolvedHtml).toBe('<div><p>a</p><p>bis</p></div>');

    session.reopenOptions();
    expect([session.phase.value, session.resolution.value?.selections]).toEqual(['options', { extras: ['bis'] }]);
    session.cancelOptions();
    expect(session.phase.value).toBe('reading');

    await session.choose({ extras: ['ailleurs'] });
    expect(session.resolution.value?.canStart).toBe(false);
    await session.start();
    expect(session.parts.value[0]?.resolvedHtml).toBe('<div><p>a</p><p>bis</p></div>');
  });

  it('shows why it cannot open in place of the text', async () => {
    const clash = { a: htmlDoc('<p>a</p>', [group('extras', 'zero_or_one', [['bis']], 'Autre')]), b: documents.b };
    const session = createReadingSession({ type: 'practice', practice: practice(extras) }, context(clash));
    await session.open();
    expect([session.phase.value, session.error.value]).toEqual(['failed', 'Définitions incompatibles pour le groupe d’options « extras ».']);
  });

  it('keeps the shown parts when a later assembly fails, and shows its message instead', async () => {
    let current: Record<string, HtmlDocument> = documents;
    const session = createReadingSession({ type: 'practice', practice: practice(extras) }, () => context(current)());
    await session.open();
    await session.start();
    const shown = session.parts.value;
    session.reopenOptions();
    current = { a: documents.a };
    await session.start();
    expect([session.phase.value, session.error.value]).toEqual(['failed', 'Document requis manquant « b » : Le document « Titre b » est indisponible (404).']);
    expect(session.parts.value).toBe(shown);
  });
});
