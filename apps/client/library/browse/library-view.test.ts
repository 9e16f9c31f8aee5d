import { describe, expect, it } from 'vitest';
import type { CompositionEntry, ContentCategory, WorkingContentEntry } from '../../content/catalogue';
import type { PersonalComposition } from '../account/personal-data';
import { indexLibrary, type LibraryEntry, type TypeFilter } from './library-view';

const content = (id: string, title: string, kind: string, extra: Partial<WorkingContentEntry> = {}) =>
  ({ id, title, kind, description: '', searchAliases: [], searchableText: '', resources: [], ...extra }) as unknown as WorkingContentEntry;

const official = {
  contents: [
    content('gayatri', 'Gāyatrī mantra', 'mantra', { searchableText: 'om bhur bhuvah svah', libraryDeities: ['Savitṛ'] }),
    content('shanti', 'Śānti pāṭha', 'prayer', { libraryCategories: [{ id: 'paix', label: 'Paix' }] }),
    content('notes', 'Mes notes', 'mantra', { origin: 'personal' }),
  ],
  compositions: [{ id: 'matin', title: 'Pratique du matin', description: '', version: '1', updateNote: '', items: [{ contentId: 'gayatri' }] }] as CompositionEntry[],
  documents: new Map(),
};
const categories: ContentCategory[] = [
  { id: 'prayer', label: 'Prières', description: '', enabled: true, sortOrder: 2 },
  { id: 'mantra', label: 'Mantras', description: '', enabled: true, sortOrder: 1 },
  { id: 'hidden', label: 'Cachée', description: '', enabled: false, sortOrder: 0 },
];
const personal: PersonalComposition[] = [{ id: 'soir', title: 'Soir', items: [{ id: 'i', contentId: 'shanti' }], createdAt: '', updatedAt: '' }];

const idOf = (entry: LibraryEntry) => (entry.type === 'content' ? entry.content.id : entry.practice.id);

describe('library filters', () => {
  const index = indexLibrary(official, categories, personal);

  it('labels every filter with its count, enabled categories in their order', () => {
    expect(index.filters.map((filter) => filter.label)).toEqual([
      'Tout (5)',
      'Toutes les pratiques (2)',
      'Pratiques personnelles (1)',
      'Pratiques officielles (1)',
      'Contenus officiels (2)',
      'Documents personnels (1)',
      'Mantras (2)',
      'Prières (1)',
    ]);
  });

  it.each<[TypeFilter, string, 'title' | 'content', string[]]>([
    ['all', '', 'title', ['gayatri', 'notes', 'matin', 'shanti', 'soir']],
    ['practice', '', 'title', ['matin', 'soir']],
    ['text_official', '', 'title', ['gayatri', 'shanti']],
    ['category:mantra', '', 'title', ['gayatri', 'notes']],
    ['all', 'gayatri', 'title', ['gayatri']],
    ['all', 'SANTI', 'title', ['shanti']],
    ['all', 'bhuvah', 'title', []],
    ['all', 'bhuvah', 'content', ['gayatri', 'matin']],
    ['practice', 'matin', 'title', ['matin']],
    // A personal practice is also found by its items' titles.
    ['all', 'santi', 'content', ['shanti', 'soir']],
    ['facet:paix', '', 'title', ['shanti', 'soir']],
    ['facet:deity:savitr', 'bhuvah', 'content', ['gayatri', 'matin']],
  ])('%s with “%s” (%s)', (filter, query, scope, expected) => {
    expect(index.select(filter, query, scope).map(idOf)).toEqual(expected);
  });
});

describe('library facets', () => {
  const index = indexLibrary(official, categories, personal);

  it('gives practices their items’ facets', () => {
    const soir = index.entries.find((entry) => idOf(entry) === 'soir') as LibraryEntry;
    expect(index.facetsOf(soir)).toEqual([
      { id: 'paix', label: 'Paix' },
      { id: 'prayer', label: 'Prières' },
    ]);
  });

  it('offers beside the type filter only the facets no category entry already offers', () => {
    expect(index.facetFilters).toEqual([
      { id: 'facet:paix', label: 'Paix (2)' },
      { id: 'facet:deity:savitr', label: 'Savitṛ (2)' },
    ]);
  });

  it.each([
    ['gayatri', 'both'],
    ['shanti', 'standalone'],
    ['notes', 'standalone'],
  ])('usage of %s is %s', (id, usage) => {
    const entry = index.entries.find((e) => idOf(e) === id);
    expect(entry?.type === 'content' && index.usageOf(entry.content)).toBe(usage);
  });
});

describe('re-indexing the same shared library', () => {
  it('follows new categories and new practices', () => {
    const before = indexLibrary(official, categories, personal);
    const renamed = categories.map((category) => (category.id === 'prayer' ? { ...category, label: 'Oraisons' } : category));
    const after = indexLibrary(official, renamed, []);
    expect(after.filters.at(-1)?.label).toBe('Oraisons (1)');
    expect(after.entries.map(idOf)).toEqual(before.entries.map(idOf).filter((id) => id !== 'soir'));
    expect(after.select('all', 'santi', 'content').map(idOf)).toEqual(['shanti']);
  });
});
