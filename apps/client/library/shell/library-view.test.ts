import { describe, expect, it } from 'vitest';
import type { CompositionEntry, ContentCategory, WorkingContentEntry } from '../../content/catalogue';
import type { PersonalComposition } from '../account/personal-data';
import { indexLibrary, type LibraryEntry, type TypeFilter } from './library-view';

const content = (id: string, title: string, kind: string, extra: Partial<WorkingContentEntry> = {}) =>
  ({ id, title, kind, description: '', searchAliases: [], searchableText: '', resources: [], ...extra }) as unknown as WorkingContentEntry;

const official = {
  contents: [
    content('gayatri', 'Gāyatrī mantra', 'mantra', { searchableText: 'om bhur bhuvah svah' }),
    content('shanti', 'Śānti pāṭha', 'prayer'),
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
  ])('%s with “%s” (%s)', (filter, query, scope, expected) => {
    expect(index.select(filter, query, scope).map(idOf)).toEqual(expected);
  });
});
