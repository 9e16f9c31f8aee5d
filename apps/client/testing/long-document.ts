// A long synthetic block document for benchmarks: a verse, its transliteration and translation,
// instructions and notes, repeated; a quarter of the blocks are tables. Optionally an inline image.

import type { Block, HtmlDocument } from '../content/documents';

export const LONG_VERSE = 'ॐ त्र्यम्बकं यजामहे सुगन्धिं पुष्टिवर्धनम् । उर्वारुकमिव बन्धनान्मृत्योर्मुक्षीय माऽमृतात् ॥';
export const LONG_TRANSLITERATION =
  'oṃ tryambakaṃ yajāmahe sugandhiṃ puṣṭivardhanam | urvārukam iva bandhanān mṛtyor mukṣīya māmṛtāt ||';

export function longBlocks(count: number, options: { inlineImage?: string; titleSuffix?: string } = {}): Block[] {
  return Array.from({ length: count }, (_, i): Block => {
    switch (i % 4) {
      case 0:
        return { type: 'section', id: `section-${i}`, title: `Section ${i}${options.titleSuffix ?? ''}`, level: (1 + (i % 3)) as 1 | 2 | 3 };
      case 1:
        return { type: 'verse', original: LONG_VERSE, transliteration: LONG_TRANSLITERATION, translation: 'Nous adorons le Seigneur aux trois yeux.' };
      case 2:
        return {
          type: 'paragraph',
          content: [
            { type: 'text', text: LONG_TRANSLITERATION, tone: 'phonetic' },
            { type: 'break' },
            ...(options.inlineImage ? [{ type: 'image' as const, resourceId: options.inlineImage, alt: options.inlineImage }] : []),
            { type: 'text', text: 'Réciter lentement, en suivant le souffle.', marks: ['italic'] },
          ],
        };
      default:
        return {
          type: 'table',
          rows: [{ cells: [{ blocks: [{ type: 'note', text: LONG_VERSE }] }, { blocks: [{ type: 'instruction', text: 'Verser l’eau.' }] }] }],
        };
    }
  });
}

/** An HTML document around a body, for tests and benchmarks; the rest takes plain values. */
export function htmlDocumentOf(bodyHtml: string, patch: Partial<HtmlDocument> = {}): HtmlDocument {
  return {
    schema: 'vorameline.html-document',
    version: 1,
    format: 'vorameline-html-v1',
    language: 'fr',
    title: 'Texte',
    bodyHtml,
    layers: ['iast'],
    features: { iastQuillore: false, vedicAccents: false, endnotes: false },
    sections: [],
    ...patch,
  };
}
