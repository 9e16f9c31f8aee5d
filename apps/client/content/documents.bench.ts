// Validation and search text of a long document, as the catalogue build runs them on every structured
// text it loads. The block document is about 1 MB of JSON (4,000 blocks, a quarter of them tables);
// the HTML one carries a body of about 2 MB.

import { bench, describe } from 'vitest';
import { documentText, validateDocument, type Block } from './documents';

const verse = 'ॐ त्र्यम्बकं यजामहे सुगन्धिं पुष्टिवर्धनम् । उर्वारुकमिव बन्धनान्मृत्योर्मुक्षीय माऽमृतात् ॥';
const transliteration = 'oṃ tryambakaṃ yajāmahe sugandhiṃ puṣṭivardhanam | urvārukam iva bandhanān mṛtyor mukṣīya māmṛtāt ||';

const blocks: Block[] = Array.from({ length: 4_000 }, (_, i): Block => {
  switch (i % 4) {
    case 0:
      return { type: 'section', id: `section-${i}`, title: `Section ${i}`, level: 1 + (i % 3) as 1 | 2 | 3 };
    case 1:
      return { type: 'verse', original: verse, transliteration, translation: 'Nous adorons le Seigneur aux trois yeux.' };
    case 2:
      return {
        type: 'paragraph',
        content: [
          { type: 'text', text: transliteration, tone: 'phonetic' },
          { type: 'break' },
          { type: 'text', text: 'Réciter lentement, en suivant le souffle.', marks: ['italic'] },
        ],
      };
    default:
      return {
        type: 'table',
        rows: [{ cells: [{ blocks: [{ type: 'note', text: verse }] }, { blocks: [{ type: 'instruction', text: 'Verser l’eau.' }] }] }],
      };
  }
});
const blockDocument = { schema: 'vorameline.document', version: 1, language: 'fr', title: 'Long', blocks };

const bodyHtml = `<main class="vm-document">${Array.from(
  { length: 4_000 },
  (_, i) =>
    `<h2 id="s-${i}" class="vm-section-title">Section ${i}</h2><p class="vm-devanagari" data-vm-layer="devanagari">${verse}</p>` +
    `<p class="vm-mantra" data-vm-layer="iast">${transliteration} &amp; &#x915;</p>`,
).join('')}</main>`;
const htmlDocument = {
  schema: 'vorameline.html-document',
  version: 1,
  format: 'vorameline-html-v1',
  language: 'fr',
  title: 'Long',
  bodyHtml,
  layers: ['devanagari', 'iast'],
  features: { iastQuillore: false, vedicAccents: false, endnotes: false },
  sections: Array.from({ length: 4_000 }, (_, i) => ({ id: `s-${i}`, title: `Section ${i}`, level: 2 })),
};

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
