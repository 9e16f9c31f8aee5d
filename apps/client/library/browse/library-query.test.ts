import { describe, expect, it } from 'vitest';
import type { CompositionEntry, ContentCategory, LibraryUsage, WorkingContentEntry } from '../../content/catalogue';
import type { SearchScope } from '../../content/search';
import type { PersonalComposition } from '../account/personal-data';
import { arrangeListing, changeOrder } from './library-listing';
import { libraryQuery } from './library-query';
import { entryKey, indexLibrary, type LibraryEntry, type TypeFilter } from './library-view';

// Titles and texts from a few syllables, so that queries typed one letter at a time narrow slowly.
const SYLLABLES = ['ra', 'śi', 'vā', 'ga', 'ṇe', 'ma', 'pū', 'jā', 'ti', 'lo'];
const wordOf = (n: number) => `${SYLLABLES[n % 10]}${SYLLABLES[Math.floor(n / 10) % 10]}${SYLLABLES[Math.floor(n / 100) % 10]}`;
const USAGES: (LibraryUsage | undefined)[] = [undefined, 'component', 'standalone', undefined, 'both'];

const contents = Array.from(
  { length: 120 },
  (_, i) =>
    ({
      id: `c${i}`,
      title: `${wordOf(i * 7)} ${wordOf(i * 13 + 5)}`,
      description: '',
      kind: ['mantra', 'prayer', 'hymn'][i % 3],
      searchAliases: [],
      searchableText: `${wordOf(i * 31 + 2)} ${wordOf(i * 17 + 9)} eau`,
      origin: i % 11 === 0 ? 'personal' : 'server',
      libraryUsage: USAGES[i % 5],
      libraryCategories: i % 4 === 0 ? [{ id: 'paix', label: 'Paix' }] : [],
      resources: [],
    }) as unknown as WorkingContentEntry,
);
const compositions = Array.from({ length: 6 }, (_, i) => ({
  id: `o${i}`,
  title: `${wordOf(i * 41 + 3)} pratique`,
  description: '',
  version: '1',
  updateNote: '',
  items: [{ contentId: `c${i * 9}` }, { contentId: `c${i * 9 + 4}` }],
})) as CompositionEntry[];
const personal: PersonalComposition[] = [{ id: 'p0', title: `${wordOf(77)} soir`, items: [{ id: 'i', contentId: 'c8' }], createdAt: '', updatedAt: '' }];
const categories: ContentCategory[] = [
  { id: 'mantra', label: 'Mantras', description: '', enabled: true, sortOrder: 1 },
  { id: 'prayer', label: 'Prières', description: '', enabled: true, sortOrder: 2 },
];
const changes = changeOrder(['c40', 'c3', 'c90', 'c1', 'c11']);

const keys = (entries: readonly LibraryEntry[]) => entries.map(entryKey);

/** Each step after the first changes one thing, as the member does: a letter typed or erased, a filter or the scope. */
const WALK: [TypeFilter, string, SearchScope][] = [
  ['all', '', 'title'],
  ['all', 'r', 'title'],
  ['all', 'ra', 'title'],
  ['all', 'ras', 'title'],
  ['all', 'ra', 'title'],
  ['all', 'ra s', 'title'],
  ['all', 'ra si', 'title'],
  ['all', 'ra si', 'content'],
  ['all', 'ra si e', 'content'],
  ['all', 'ra si eau', 'content'],
  ['category:mantra', 'ra si eau', 'content'],
  ['category:mantra', 'pratique', 'title'],
  ['practice', 'pratique', 'title'],
  ['practice', 'soir', 'content'],
  ['facet:paix', 'soir', 'content'],
  ['facet:paix', '', 'content'],
  ['text_personal', 'ma', 'title'],
  ['all', '', 'title'],
];

describe('library query', () => {
  const index = indexLibrary({ contents, compositions, documents: new Map() }, categories, personal);
  const whole = () => false;
  index.prepareSearch('title', whole);
  index.prepareSearch('content', whole);
  const expected = (filter: TypeFilter, query: string, scope: SearchScope) => {
    const listing = arrangeListing(index.select(filter, query, scope), changes, index.usageOf);
    return { entries: keys(listing.entries), components: keys(listing.components) };
  };

  it.each([
    ['with every filter worked out ahead', true],
    ['with filters worked out on first use', false],
  ])('lists what a fresh select and arrangement list, step after step (%s)', (_, prepared) => {
    const query = libraryQuery(index, changes);
    if (prepared) {
      let slices = 0;
      while (!query.prepare(() => true)) slices++;
      expect(slices).toBeGreaterThan(0);
    }
    for (const step of WALK) {
      const listing = query.list(...step);
      expect({ entries: keys(listing.entries), components: keys(listing.components) }, step.join(' | ')).toEqual(expected(...step));
      expect(listing.complete).toBe(true);
    }
  });

  it('keeps a filter’s rows between changes, so the list drawn for it keeps its identity', () => {
    const query = libraryQuery(index, changes);
    const mantras = query.list('category:mantra', '', 'title');
    query.list('category:mantra', 'ra', 'title');
    expect(query.list('category:mantra', '', 'title').entries).toBe(mantras.entries);
  });

  it('answers from what is indexed so far, says so, and completes once the indexes are built', () => {
    // A library of its own: the indexes above are already built.
    const fresh = indexLibrary({ contents: [...contents], compositions, documents: new Map() }, categories, personal);
    const query = libraryQuery(fresh, changes);
    const before = query.list('all', 'eau', 'content');
    expect(before).toMatchObject({ entries: [], components: [], complete: false });
    let slices = 0;
    const once = () => slices++ > 0;
    fresh.prepareSearch('content', once); // the first content or two
    const partial = query.list('all', 'eau', 'content');
    expect(partial.complete).toBe(false);
    expect(partial.entries.length + partial.components.length).toBeGreaterThan(0);
    while (!fresh.prepareSearch('content', () => true));
    const after = query.list('all', 'eau', 'content');
    expect(after.complete).toBe(true);
    expect({ entries: keys(after.entries), components: keys(after.components) }).toEqual(expected('all', 'eau', 'content'));
  });
});
