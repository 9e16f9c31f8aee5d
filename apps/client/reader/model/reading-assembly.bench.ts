// @vitest-environment happy-dom
// Opening a practice of five long HTML parts with one option group of four choices: resolution walks
// the reading once per choice, then the assembly renders and resolves every occurrence.

import { bench, describe } from 'vitest';
import { LONG_TRANSLITERATION, LONG_VERSE } from '../../testing/long-document';
import { renderDocument } from './html-document';
import { resolveReading } from './option-resolution';
import { assembleReadingText } from './reading-assembly';
import { conditional, fixtureLoader, group, htmlDoc } from '../../testing/reading-fixtures';

const CHOICES = ['eau', 'feu', 'fleurs', 'encens'];
const body = (part: number) =>
  `<div class="vm-document">${Array.from(
    { length: 400 },
    (_, i) =>
      `<h2 id="s${i}">Strophe ${i}</h2><p data-vm-layer="devanagari">${LONG_VERSE}</p>` +
      conditional(CHOICES[i % CHOICES.length] as string, `<p data-vm-layer="iast">${LONG_TRANSLITERATION}</p>`) +
      (i === 0 ? conditional('encens', '', 'document', 'annexe') : ''),
  ).join('')}</div><!-- ${part} -->`;

const documents = Object.fromEntries(Array.from({ length: 5 }, (_, i) => [`d${i}`, htmlDoc(body(i))]));
documents.annexe = htmlDoc(body(9));
const practices = { P: { items: ['d0', 'd1', 'd2', 'd3', 'd4'], optionGroups: [group('offrandes', 'many', CHOICES.map((id) => [id, id !== 'feu'] as [string, boolean]))] } };
const root = { kind: 'practice', id: 'P' } as const;
const render = (loaded: { document: Parameters<typeof renderDocument>[0] }, prefix: string) => renderDocument(loaded.document, new Map(), prefix);

describe('practice opening', () => {
  bench('resolve: 5 parts of 400 strophes, 4 choices', async () => {
    await resolveReading(root, fixtureLoader(documents, practices));
  });
  bench('assemble: 5 parts of 400 strophes and one inclusion', async () => {
    await assembleReadingText(root, fixtureLoader(documents, practices), { offrandes: ['eau', 'fleurs', 'encens'] }, render);
  });
});
