import { describe, expect, it } from 'vitest';
import type { TocEntry } from '../../content/documents';
import { cleanSectionTitle, documentSections, partFallbackTitle, partLetter, practiceHeading, readingToc, titlesMatch, type TocPart } from './reading-toc';

describe('part letters', () => {
  it.each([
    [0, 'A'],
    [1, 'B'],
    [25, 'Z'],
    [26, 'AA'],
    [27, 'AB'],
    [51, 'AZ'],
    [52, 'BA'],
    [701, 'ZZ'],
    [702, 'AAA'],
  ])('part %d is lettered %s', (index, letter) => {
    expect(partLetter(index)).toBe(letter);
  });

  it('names a part without title by its letter', () => {
    expect(partFallbackTitle('  ', 26)).toBe('Partie AA');
    expect(partFallbackTitle('Gāyatrī', 0)).toBe('Gāyatrī');
    expect(practiceHeading(3)).toBe('Pratique en 3 parties');
  });
});

describe('titles of block sections', () => {
  it.each([
    ['Gāyatrī12.', 'Gāyatrī.'],
    ['Om2 tat sat', 'Om tat sat'],
    ['Prière (fin)3', 'Prière (fin)'],
    ['[a]12, suite', '[a], suite'],
    ['Śiva\u03014 !', 'Śiva\u0301 !'],
    ['Mantra 108', 'Mantra 108'],
    ['H2O', 'H2O'],
    ['  Deux \n  lignes ', 'Deux lignes'],
    ['3. Offrande 12', '3. Offrande'],
    ['3) Offrande 7', '3) Offrande'],
    ['12 Offrande 7', '12 Offrande'],
    ['3. Offrande 108', '3. Offrande 108'],
    ['Offrande 12', 'Offrande 12'],
  ])('%j is listed as %j', (title, cleaned) => {
    expect(cleanSectionTitle(title)).toBe(cleaned);
  });

  it('cleans block sections only, and lists nothing for a PDF part', () => {
    const block = {
      schema: 'vorameline.document',
      version: 1,
      language: 'fr',
      title: 'B',
      blocks: [
        { type: 'section', id: 'a', title: 'Invocation3', level: 1 },
        { type: 'note', text: 'x' },
      ],
    };
    const html = {
      schema: 'vorameline.html-document',
      version: 1,
      format: 'vorameline-html-v1',
      sections: [{ id: 'h', title: 'Invocation3', level: 2 }],
    };
    expect(documentSections(block)).toEqual([{ id: 'a', title: 'Invocation', level: 1 }]);
    expect(documentSections(html)).toEqual([{ id: 'h', title: 'Invocation3', level: 2 }]);
    expect(documentSections(undefined)).toEqual([]);
  });

  it.each([
    ['Gāyatrī mantra', 'GAYATRI — Mantra !', true],
    ['Pūjā du matin', 'Puja', true],
    ['Pūjā', 'Offrande', false],
    ['Pūjā', '—', false],
  ])('%j and %j match: %s', (a, b, match) => {
    expect(titlesMatch(a, b)).toBe(match);
  });
});

const section = (id: string, level: 1 | 2 | 3, title = id): TocEntry => ({ id, title, level });

describe('table of contents of one part', () => {
  const part: TocPart = { title: 'Gāyatrī', idPrefix: 'part-1-', sections: [section('a', 1), section('b', 2), section('c', 3)] };

  it.each([
    [1, ['part-1-a']],
    [2, ['part-1-a', 'part-1-b']],
    [3, ['part-1-a', 'part-1-b', 'part-1-c']],
  ] as const)('depth %d keeps the sections up to that level', (depth, targets) => {
    const entries = readingToc([part], depth);
    expect(entries.map((entry) => entry.targetId)).toEqual(targets);
    expect(entries.every((entry) => entry.kind === 'section' && entry.partIndex === 0)).toBe(true);
  });

  it('lists the part itself when it has no sections', () => {
    expect(readingToc([{ ...part, sections: [] }], 1)).toEqual([
      { id: 'reader-part-1', title: 'Gāyatrī', level: 1, targetId: 'reader-part-1', kind: 'part', partIndex: 0 },
    ]);
  });

  it('targets ids as they are when the part was assembled with its own prefixes', () => {
    const assembled: TocPart = { title: 'P', idPrefix: '', sections: [section('occ-1-a', 1)] };
    expect(readingToc([assembled], 3)[0]?.targetId).toBe('occ-1-a');
  });
});

describe('table of contents of several parts', () => {
  const parts: TocPart[] = [
    { title: 'Gāyatrī mantra', idPrefix: 'part-1-', sections: [section('t', 1, 'GAYATRI — Mantra'), section('v', 2), section('w', 3)] },
    { title: 'Offrande', idPrefix: 'part-2-', sections: [section('o', 1, 'Préparation'), section('p', 2)] },
    { title: 'Clôture', idPrefix: 'part-3-', sections: [section('y', 2, 'Clôture'), section('z', 3)] },
    { title: 'Partition', idPrefix: 'part-4-', sections: [] },
  ];

  it('lists each part, drops a first level-1 section repeating its title and shifts the levels under it', () => {
    expect(readingToc(parts, 3).map(({ targetId, level, kind, partIndex }) => [targetId, level, kind, partIndex])).toEqual([
      ['reader-part-1', 1, 'part', 0],
      ['part-1-v', 2, 'section', 0],
      ['part-1-w', 3, 'section', 0],
      ['reader-part-2', 1, 'part', 1],
      ['part-2-o', 2, 'section', 1],
      ['part-2-p', 3, 'section', 1],
      ['reader-part-3', 1, 'part', 2],
      ['part-3-y', 2, 'section', 2],
      ['part-3-z', 3, 'section', 2],
      ['reader-part-4', 1, 'part', 3],
    ]);
  });

  it('keeps only the parts at depth 1', () => {
    expect(readingToc(parts, 1).map((entry) => entry.id)).toEqual(['reader-part-1', 'reader-part-2', 'reader-part-3', 'reader-part-4']);
  });

  it('leaves out sections hidden with their layer, never the parts', () => {
    const visible = new Set(['part-1-w', 'part-2-o']);
    expect(readingToc(parts, 3, visible).map((entry) => entry.id)).toEqual([
      'reader-part-1',
      'part-1-w',
      'reader-part-2',
      'part-2-o',
      'reader-part-3',
      'reader-part-4',
    ]);
    expect(readingToc(parts, 3, null)).toHaveLength(10);
  });
});
