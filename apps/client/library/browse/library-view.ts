// What the library view lists: the type filter with its counts, the category facets, and the text
// search over contents and practices. Pure, so the view only renders what comes out. What a keystroke
// needs (facets, usages, practice haystacks) is worked out once per library, not at each keystroke.

import type { OfficialPart } from '../../content/catalogue-build';
import { contentUsage, type CompositionEntry, type ContentCategory, type LibraryUsage, type WorkingContentEntry } from '../../content/catalogue';
import {
  createContentSearch,
  matchesWords,
  officialPracticeHaystack,
  personalPracticeHaystack,
  queryWords,
  type ContentSearch,
  type SearchScope,
} from '../../content/search';
import type { PersonalComposition } from '../account/personal-data';
import { contentFacets, countFacets, frenchCollator, practiceFacets, type Facet, type FacetCount } from './library-facets';

export type TypeFilter =
  | 'all'
  | 'practice'
  | 'practice_personal'
  | 'practice_official'
  | 'text_official'
  | 'text_personal'
  | `category:${string}`
  | `facet:${string}`;

export type LibraryEntry =
  | { type: 'content'; origin: 'official' | 'personal'; content: WorkingContentEntry }
  | { type: 'practice'; origin: 'official'; practice: CompositionEntry }
  | { type: 'practice'; origin: 'personal'; practice: PersonalComposition };

export interface FilterOption {
  id: TypeFilter;
  label: string;
}

export interface LibraryIndex {
  /** Every content and practice, by title. */
  entries: LibraryEntry[];
  /** The type filter: fixed entries, then one per enabled category. */
  filters: FilterOption[];
  /** Facets of every entry, most frequent first. */
  facets: FacetCount[];
  /** The facets offered beside the type filter: those an enabled category entry does not already offer. */
  facetFilters: FilterOption[];
  facetsOf(entry: LibraryEntry): readonly Facet[];
  usageOf(content: WorkingContentEntry): LibraryUsage;
  select(filter: TypeFilter, query: string, scope: SearchScope): LibraryEntry[];
  includes(filter: TypeFilter, entry: LibraryEntry): boolean;
  /** A content's place in the search's catalogue (what `IndexedMatches.contents` is indexed by); -1 for a practice. */
  searchPositionOf(entry: LibraryEntry): number;
  /**
   * What a query finds among what is indexed so far, without indexing anything (see `prepareSearch`);
   * null for a query without words, which every entry matches.
   */
  findIndexed(query: string, scope: SearchScope): IndexedMatches | null;
  /** Builds part of the search index ahead of the first query; true when it is complete. */
  prepareSearch(scope: SearchScope, enough: () => boolean): boolean;
}

export interface IndexedMatches {
  /** 1 at the search position of each content found. */
  contents: Uint8Array;
  practiceFound(entry: PracticeEntry): boolean;
  /** Whether everything was searched: the scope's index and the practices' texts were complete. */
  complete: boolean;
}

export const titleOf = (entry: LibraryEntry): string => (entry.type === 'content' ? entry.content.title : entry.practice.title);
export const entryKey = (entry: LibraryEntry): string =>
  `${entry.type}:${entry.origin}:${entry.type === 'content' ? entry.content.id : entry.practice.id}`;

const NO_FACETS: readonly Facet[] = [];

export type PracticeEntry = Extract<LibraryEntry, { type: 'practice' }>;

/**
 * What depends only on the shared library and the categories. A member's practices change far more
 * often than these; keeping it means editing a practice neither sorts 10,000 titles again nor
 * drops the search's word indexes.
 */
interface SharedIndex {
  entries: LibraryEntry[];
  enabled: ContentCategory[];
  enabledById: Map<string, ContentCategory>;
  facetsByContentId: Map<string, readonly Facet[]>;
  facetsByEntry: Map<LibraryEntry, readonly Facet[]>;
  usedByOfficialPractice: Set<string>;
  search: ContentSearch<WorkingContentEntry>;
  byId: Map<string, WorkingContentEntry>;
  searchPositions: Map<WorkingContentEntry, number>;
  practiceHaystacks: Record<SearchScope, Map<LibraryEntry, string>>;
}

const sharedIndexes = new WeakMap<OfficialPart, WeakMap<readonly ContentCategory[], SharedIndex>>();

const byTitle = (titles: ReadonlyMap<LibraryEntry, string>) => (a: LibraryEntry, b: LibraryEntry) =>
  frenchCollator.compare(titles.get(a) as string, titles.get(b) as string);

function sortByTitle(entries: LibraryEntry[]): LibraryEntry[] {
  const titles = new Map(entries.map((entry) => [entry, titleOf(entry)]));
  return entries.sort(byTitle(titles));
}

function sharedIndex(official: OfficialPart, categories: readonly ContentCategory[]): SharedIndex {
  let byCategories = sharedIndexes.get(official);
  if (byCategories === undefined) sharedIndexes.set(official, (byCategories = new WeakMap()));
  const known = byCategories.get(categories);
  if (known) return known;

  const contents = official.contents;
  const entries = sortByTitle([
    ...contents.map((content): LibraryEntry => ({ type: 'content', origin: content.origin === 'personal' ? 'personal' : 'official', content })),
    ...official.compositions.map((practice): LibraryEntry => ({ type: 'practice', origin: 'official', practice })),
  ]);
  const enabled = [...categories]
    .filter((category) => category.enabled)
    .sort((a, b) => a.sortOrder - b.sortOrder || frenchCollator.compare(a.label, b.label));
  const enabledById = new Map(enabled.map((category) => [category.id, category]));
  const facetsByContentId = new Map<string, readonly Facet[]>();
  for (const content of contents) facetsByContentId.set(content.id, contentFacets(content, enabledById));
  const facetsByEntry = new Map<LibraryEntry, readonly Facet[]>();
  for (const entry of entries) {
    facetsByEntry.set(
      entry,
      entry.type === 'content'
        ? (facetsByContentId.get(entry.content.id) ?? NO_FACETS)
        : practiceFacets(entry.practice.items, facetsByContentId),
    );
  }
  const shared: SharedIndex = {
    entries,
    enabled,
    enabledById,
    facetsByContentId,
    facetsByEntry,
    usedByOfficialPractice: new Set(official.compositions.flatMap((practice) => practice.items.map((item) => item.contentId))),
    search: createContentSearch(contents),
    byId: new Map(contents.map((content) => [content.id, content])),
    searchPositions: new Map(contents.map((content, position) => [content, position])),
    practiceHaystacks: { title: new Map(), content: new Map() },
  };
  byCategories.set(categories, shared);
  return shared;
}

/** Merges two lists already in title order. */
function mergeByTitle(left: readonly LibraryEntry[], right: readonly LibraryEntry[]): LibraryEntry[] {
  if (right.length === 0) return [...left];
  const merged: LibraryEntry[] = [];
  let i = 0;
  let j = 0;
  while (i < left.length && j < right.length) {
    const a = left[i] as LibraryEntry;
    const b = right[j] as LibraryEntry;
    if (frenchCollator.compare(titleOf(a), titleOf(b)) <= 0) {
      merged.push(a);
      i += 1;
    } else {
      merged.push(b);
      j += 1;
    }
  }
  for (; i < left.length; i += 1) merged.push(left[i] as LibraryEntry);
  for (; j < right.length; j += 1) merged.push(right[j] as LibraryEntry);
  return merged;
}

/** Built once per library (the shared index, once per shared library); `select` runs at each keystroke. */
export function indexLibrary(
  official: OfficialPart,
  categories: readonly ContentCategory[],
  personalPractices: readonly PersonalComposition[] = [],
): LibraryIndex {
  const shared = sharedIndex(official, categories);
  const { enabled, enabledById, byId, search } = shared;
  const personal = sortByTitle(personalPractices.map((practice): LibraryEntry => ({ type: 'practice', origin: 'personal', practice })));
  const entries = mergeByTitle(shared.entries, personal);
  const personalFacets = new Map<LibraryEntry, readonly Facet[]>();
  for (const entry of personal) {
    if (entry.type === 'practice') personalFacets.set(entry, practiceFacets(entry.practice.items, shared.facetsByContentId));
  }
  const facetsOf = (entry: LibraryEntry): readonly Facet[] =>
    shared.facetsByEntry.get(entry) ?? personalFacets.get(entry) ?? NO_FACETS;
  const usageOf = (content: WorkingContentEntry): LibraryUsage => contentUsage(content, shared.usedByOfficialPractice.has(content.id));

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
        if (filter.startsWith('facet:')) {
          const id = filter.slice('facet:'.length);
          return facetsOf(entry).some((facet) => facet.id === id);
        }
        return entry.type === 'content' && entry.content.kind === filter.slice('category:'.length);
    }
  }

  // Every entry counted once for all the fixed and category entries, not once per entry of the filter.
  const counts = new Map<TypeFilter, number>();
  const countIn = (filter: TypeFilter) => counts.set(filter, (counts.get(filter) ?? 0) + 1);
  for (const entry of entries) {
    countIn('all');
    if (entry.type === 'practice') {
      countIn('practice');
      countIn(entry.origin === 'personal' ? 'practice_personal' : 'practice_official');
    } else {
      countIn(entry.origin === 'official' ? 'text_official' : 'text_personal');
      countIn(`category:${entry.content.kind}`);
    }
  }
  const count = (filter: TypeFilter) => counts.get(filter) ?? 0;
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
    ...enabled.map((category) => {
      const id: TypeFilter = `category:${category.id}`;
      return { id, label: `${category.label} (${count(id)})` };
    }),
  ];
  const facets = countFacets(entries.map(facetsOf));
  const facetFilters = facets
    .filter((facet) => !enabledById.has(facet.id))
    .map((facet): FilterOption => ({ id: `facet:${facet.id}`, label: `${facet.label} (${facet.count})` }));

  // Official practices' haystacks live with the shared index; a member's are few and rebuilt with the index.
  const personalHaystacks: Record<SearchScope, Map<LibraryEntry, string>> = { title: new Map(), content: new Map() };
  const haystackOf = (entry: PracticeEntry, scope: SearchScope): string => {
    const cache = entry.origin === 'official' ? shared.practiceHaystacks[scope] : personalHaystacks[scope];
    let haystack = cache.get(entry);
    if (haystack === undefined) {
      haystack =
        entry.origin === 'official'
          ? officialPracticeHaystack(entry.practice, byId, scope)
          : personalPracticeHaystack(entry.practice, byId, scope);
      cache.set(entry, haystack);
    }
    return haystack;
  };

  const knownHaystack = (entry: PracticeEntry, scope: SearchScope): string | undefined =>
    (entry.origin === 'official' ? shared.practiceHaystacks[scope] : personalHaystacks[scope]).get(entry);
  // A practice's title haystack costs no more than a title; its contents haystack gathers its items' texts.
  const practicesReady: Record<SearchScope, boolean> = { title: true, content: false };

  return {
    entries,
    filters,
    facets,
    facetFilters,
    facetsOf,
    usageOf,
    prepareSearch(scope, enough) {
      if (!search.prepare(scope, enough)) return false;
      // Then the practices' texts, which a first search would otherwise gather all at once.
      if (practicesReady[scope]) return true;
      for (const entry of entries) {
        if (entry.type !== 'practice' || knownHaystack(entry, scope) !== undefined) continue;
        haystackOf(entry, scope);
        if (enough()) return false; // the next slice finds the rest, or that nothing is left
      }
      practicesReady[scope] = true;
      return true;
    },
    includes: (filter, entry) => inFilter(entry, filter),
    searchPositionOf: (entry) => (entry.type === 'content' ? (shared.searchPositions.get(entry.content) ?? -1) : -1),
    findIndexed(query, scope) {
      const words = queryWords(query);
      if (words.length === 0) return null;
      const { found, complete } = search.searchIndexed(query, scope);
      const ready = practicesReady[scope];
      return {
        contents: found ?? new Uint8Array(official.contents.length).fill(1),
        practiceFound(entry) {
          const haystack = ready || scope === 'title' ? haystackOf(entry, scope) : knownHaystack(entry, scope);
          return haystack !== undefined && matchesWords(haystack, words);
        },
        complete: complete && ready,
      };
    },
    select(filter, query, scope) {
      const words = queryWords(query);
      const foundContents = words.length === 0 ? null : new Set(search.search(query, scope));
      return entries.filter((entry) => {
        if (!inFilter(entry, filter)) return false;
        if (foundContents === null) return true;
        if (entry.type === 'content') return foundContents.has(entry.content);
        return matchesWords(haystackOf(entry, scope), words);
      });
    },
  };
}
