// What the library view lists: the type filter with its counts, and the text search over contents
// and practices. Pure, so the view only renders what comes out.

import type { OfficialPart } from '../../content/catalogue-build';
import type { CompositionEntry, ContentCategory, WorkingContentEntry } from '../../content/catalogue';
import { createContentSearch, matchesWords, officialPracticeHaystack, queryWords, type ContentSearch, type SearchScope } from '../../content/search';
import type { PersonalComposition } from '../account/personal-data';

export type TypeFilter = 'all' | 'practice' | 'practice_personal' | 'practice_official' | 'text_official' | 'text_personal' | `category:${string}`;

export type LibraryEntry =
  | { type: 'content'; origin: 'official' | 'personal'; content: WorkingContentEntry }
  | { type: 'practice'; origin: 'official'; practice: CompositionEntry }
  | { type: 'practice'; origin: 'personal'; practice: PersonalComposition };

export interface FilterOption {
  id: TypeFilter;
  label: string;
}

export interface LibraryIndex {
  entries: LibraryEntry[];
  filters: FilterOption[];
  select(filter: TypeFilter, query: string, scope: SearchScope): LibraryEntry[];
}

const titleOf = (entry: LibraryEntry) => (entry.type === 'content' ? entry.content.title : entry.practice.title);
const byTitle = (a: LibraryEntry, b: LibraryEntry) => titleOf(a).localeCompare(titleOf(b), 'fr');

function inFilter(entry: LibraryEntry, filter: TypeFilter): boolean {
  switch (filter) {
    case 'all':
      return true;
    case 'practice':
      return entry.type === 'practice';
    case 'practice_personal':
      return entry.type === 'practice' && entry.origin === 'personal';
    case 'practice_official':
      return entry.type === 'practice' && entry.origin === 'official';
    case 'text_official':
      return entry.type === 'content' && entry.origin === 'official';
    case 'text_personal':
      return entry.type === 'content' && entry.origin === 'personal';
    default:
      return entry.type === 'content' && entry.content.kind === filter.slice('category:'.length);
  }
}

/** Built once per library; `select` runs at each keystroke. */
export function indexLibrary(
  official: OfficialPart,
  categories: readonly ContentCategory[],
  personalPractices: readonly PersonalComposition[] = [],
): LibraryIndex {
  const contents = official.contents;
  const entries: LibraryEntry[] = [
    ...contents.map((content): LibraryEntry => ({ type: 'content', origin: content.origin === 'personal' ? 'personal' : 'official', content })),
    ...official.compositions.map((practice): LibraryEntry => ({ type: 'practice', origin: 'official', practice })),
    ...personalPractices.map((practice): LibraryEntry => ({ type: 'practice', origin: 'personal', practice })),
  ].sort(byTitle);

  const count = (filter: TypeFilter) => entries.filter((entry) => inFilter(entry, filter)).length;
  const fixed: [TypeFilter, string][] = [
    ['all', 'Tout'],
    ['practice', 'Toutes les pratiques'],
    ['practice_personal', 'Pratiques personnelles'],
    ['practice_official', 'Pratiques officielles'],
    ['text_official', 'Contenus officiels'],
    ['text_personal', 'Documents personnels'],
  ];
  const filters: FilterOption[] = [
    ...fixed.map(([id, label]) => ({ id, label: `${label} (${count(id)})` })),
    ...[...categories]
      .filter((category) => category.enabled)
      .sort((a, b) => a.sortOrder - b.sortOrder || a.label.localeCompare(b.label, 'fr'))
      .map((category) => {
        const id: TypeFilter = `category:${category.id}`;
        return { id, label: `${category.label} (${count(id)})` };
      }),
  ];

  const search: ContentSearch<WorkingContentEntry> = createContentSearch(contents);
  const byId = new Map(contents.map((content) => [content.id, content]));

  return {
    entries,
    filters,
    select(filter, query, scope) {
      const words = queryWords(query);
      const foundContents = words.length === 0 ? null : new Set(search.search(query, scope));
      return entries.filter((entry) => {
        if (!inFilter(entry, filter)) return false;
        if (foundContents === null) return true;
        if (entry.type === 'content') return foundContents.has(entry.content);
        return matchesWords(officialPracticeHaystack({ description: '', ...entry.practice }, byId, scope), words);
      });
    },
  };
}
