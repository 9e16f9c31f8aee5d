import { describe, expect, it } from 'vitest';
import type { ContentCategory } from '../../content/catalogue';
import { contentFacets, countFacets, practiceFacets, type Facet } from './library-facets';

const enabledById = new Map<string, ContentCategory>([
  ['mantra', { id: 'mantra', label: 'Mantras', description: '', enabled: true, sortOrder: 1 }],
]);

describe('content facets', () => {
  it.each<[string, Parameters<typeof contentFacets>[0], string[]]>([
    [
      'own categories, then deities, then the category of the kind',
      { kind: 'mantra', categoryLabel: 'Mantra', libraryCategories: [{ id: 'matin', label: 'Matin' }], libraryDeities: ['Gaṇeśa'] },
      ['matin', 'deity:ganesa', 'mantra'],
    ],
    ['the label’s category when the kind has no enabled category', { kind: 'hymn', categoryLabel: 'Hymnes védiques' }, ['hymnes-vediques']],
    ['no category from a blank label', { kind: 'hymn', categoryLabel: '  ' }, []],
    [
      'one facet per id, the first kept',
      { kind: 'mantra', categoryLabel: 'Mantra', libraryCategories: [{ id: 'mantra', label: 'Mantra' }], libraryDeities: ['Shiva', 'Śiva', 'Siva'] },
      ['mantra', 'deity:siva'],
    ],
  ])('%s', (_, content, ids) => {
    expect(contentFacets(content, enabledById).map((facet) => facet.id)).toEqual(ids);
  });

  it('keeps the label a category or deity is known by', () => {
    expect(contentFacets({ kind: 'mantra', categoryLabel: '', libraryDeities: ['Śiva'] }, enabledById)).toEqual([
      { id: 'deity:siva', label: 'Śiva' },
      { id: 'mantra', label: 'Mantras' },
    ]);
  });
});

describe('practice facets and counts', () => {
  const a: Facet = { id: 'a', label: 'Zénith' };
  const b: Facet = { id: 'b', label: 'Éveil' };
  const c: Facet = { id: 'c', label: 'Eau' };

  it('a practice has the union of its items’ facets; unknown items add nothing', () => {
    const byContent = new Map<string, Facet[]>([
      ['x', [a, b]],
      ['y', [b, c]],
    ]);
    expect(practiceFacets([{ contentId: 'x' }, { contentId: 'missing' }, { contentId: 'y' }], byContent).map((f) => f.id)).toEqual(['a', 'b', 'c']);
  });

  it('orders by count, then by label in French', () => {
    expect(countFacets([[a, b, c], [a], [b, c]]).map((f) => `${f.label} ${f.count}`)).toEqual(['Eau 2', 'Éveil 2', 'Zénith 2']);
    expect(countFacets([[a], [a], [b], [c]]).map((f) => f.id)).toEqual(['a', 'c', 'b']);
  });
});
