// Validation and search text of a long document, as the catalogue build runs them on every structured
// text it loads. The block document is about 1 MB of JSON (4,000 blocks, a quarter of them tables);
// the HTML one carries a body of about 2 MB.

import { bench, describe } from 'vitest';
import { documentText, validateDocument } from './documents';
import { htmlDocumentOf, LONG_TRANSLITERATION, LONG_VERSE, longBlocks } from '../testing/long-document';

const verse = LONG_VERSE;
const transliteration = LONG_TRANSLITERATION;
const blocks = longBlocks(4_000);
const blockDocument = { schema: 'vorameline.document', version: 1, language: 'fr', title: 'Long', blocks };

const bodyHtml = `<main class="vm-document">${Array.from(
  { length: 4_000 },
  (_, i) =>
    `<h2 id="s-${i}" class="vm-section-title">Section ${i}</h2><p class="vm-devanagari" data-vm-layer="devanagari">${verse}</p>` +
    `<p class="vm-mantra" data-vm-layer="iast">${transliteration} &amp; &#x915;</p>`,
).join('')}</main>`;
const htmlDocument = htmlDocumentOf(bodyHtml, {
  title: 'Long',
  layers: ['devanagari', 'iast'],
  sections: Array.from({ length: 4_000 }, (_, i) => ({ id: `s-${i}`, title: `Section ${i}`, level: 2 as const })),
});

describe('a long document', () => {
  bench('block form: validate', () => {
    validateDocument(blockDocument);
  });
  bench('block form: document text', () => {
    documentText(blockDocument);
  });
  bench('HTML form: validate', () => {
    validateDocument(htmlDocument);
  });
  bench('HTML form: document text', () => {
    documentText(htmlDocument);
  });
});
