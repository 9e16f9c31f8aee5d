// What the library list shows for a filter and a query, at a cost that follows what changes rather
// than the library's size: the listing order (changes first, components apart) is worked out once
// per library, each filter's rows once (ahead of time, in slices), and a query that only adds to
// the previous one narrows the previous rows instead of starting again from the filter's.

import type { SearchScope } from '../../content/search';
import { queryWords } from '../../content/search';
import { arrangeListing, type LibraryListing } from './library-listing';
import type { IndexedMatches, LibraryEntry, LibraryIndex, PracticeEntry, TypeFilter } from './library-view';

export interface QueriedListing extends LibraryListing {
  /** False while the search indexes are still being built: more rows may match once they are. */
  complete: boolean;
}

export interface LibraryQuery {
  list(filter: TypeFilter, query: string, scope: SearchScope): QueriedListing;
  /** Works out part of the filters' rows ahead of the first filter change, until `enough()`; true once every offered filter is done. */
  prepare(enough: () => boolean): boolean;
}

/** Rows in listing order, with each one's search position (-1 for a practice). */
interface Rows {
  entries: LibraryEntry[];
  positions: Int32Array;
}

interface Listed {
  entries: Rows;
  components: Rows;
}

function rowsOf(entries: LibraryEntry[], positionOf: (entry: LibraryEntry) => number): Rows {
  return { entries, positions: Int32Array.from(entries, positionOf) };
}

/** The rows of `from` at the ascending `indices`; `from` itself when that is all of them, so a list that did not change keeps its identity. */
function pick(from: Rows, indices: readonly number[]): Rows {
  if (indices.length === from.entries.length) return from;
  return {
    entries: indices.map((i) => from.entries[i] as LibraryEntry),
    positions: Int32Array.from(indices, (i) => from.positions[i] as number),
  };
}

/** The rows of `from` that `keep` accepts, in order. */
function narrow(from: Rows, keep: (entry: LibraryEntry) => boolean): Rows {
  const kept: number[] = [];
  for (let i = 0; i < from.entries.length; i += 1) if (keep(from.entries[i] as LibraryEntry)) kept.push(i);
  return pick(from, kept);
}

/** The rows of `from` whose content is found, or whose practice `practiceFound` accepts. */
function narrowToFound(from: Rows, found: IndexedMatches): Rows {
  const kept: number[] = [];
  const { positions, entries } = from;
  const contents = found.contents;
  for (let i = 0; i < positions.length; i += 1) {
    const position = positions[i] as number;
    if (position >= 0 ? contents[position] === 1 : found.practiceFound(entries[i] as PracticeEntry)) kept.push(i);
  }
  return pick(from, kept);
}

/** Whatever matches `words` matches `earlier` when each earlier word is inside one of `words`. */
const narrows = (words: readonly string[], earlier: readonly string[]): boolean =>
  earlier.every((before) => words.some((word) => word.includes(before)));

const listingOf = (listed: Listed, complete: boolean): QueriedListing => ({
  entries: listed.entries.entries,
  components: listed.components.entries,
  complete,
});

// Filters are worked out in slices of this many rows between checks of the time left.
const ROWS_PER_CHECK = 512;

export function libraryQuery(index: LibraryIndex, changes: ReadonlyMap<string, number>): LibraryQuery {
  const arranged = arrangeListing(index.entries, changes, index.usageOf);
  const positionOf = (entry: LibraryEntry) => index.searchPositionOf(entry);
  const all: Listed = { entries: rowsOf(arranged.entries, positionOf), components: rowsOf(arranged.components, positionOf) };
  const byFilter = new Map<TypeFilter, Listed>([['all', all]]);
  const filtered = (filter: TypeFilter): Listed => {
    let listed = byFilter.get(filter);
    if (listed === undefined) {
      const keep = (entry: LibraryEntry) => index.includes(filter, entry);
      listed = { entries: narrow(all.entries, keep), components: narrow(all.components, keep) };
      byFilter.set(filter, listed);
    }
    return listed;
  };

  // What `prepare` has left: the offered filters, and how far into the current one it got.
  const offered = [...index.filters, ...index.facetFilters].map((option) => option.id);
  const partial = { filter: 0, kept: { entries: [] as number[], components: [] as number[] }, part: 'entries' as keyof Listed, row: 0 };

  let last: { filter: TypeFilter; scope: SearchScope; words: string[]; listed: Listed; complete: boolean } | null = null;

  return {
    list(filter, query, scope) {
      const base = filtered(filter);
      const words = queryWords(query);
      const found = index.findIndexed(query, scope);
      if (found === null) {
        last = null;
        return listingOf(base, true);
      }
      const from =
        last !== null && last.complete && last.filter === filter && last.scope === scope && narrows(words, last.words) ? last.listed : base;
      const listed = { entries: narrowToFound(from.entries, found), components: narrowToFound(from.components, found) };
      last = { filter, scope, words, listed, complete: found.complete };
      return listingOf(listed, found.complete);
    },
    prepare(enough) {
      while (partial.filter < offered.length) {
        const filter = offered[partial.filter] as TypeFilter;
        if (byFilter.has(filter)) {
          partial.filter += 1;
          continue;
        }
        const rows = all[partial.part];
        const kept = partial.kept[partial.part];
        const end = Math.min(rows.entries.length, partial.row + ROWS_PER_CHECK);
        for (let i = partial.row; i < end; i += 1) if (index.includes(filter, rows.entries[i] as LibraryEntry)) kept.push(i);
        partial.row = end;
        if (end === rows.entries.length) {
          if (partial.part === 'entries') partial.part = 'components';
          else {
            byFilter.set(filter, { entries: pick(all.entries, partial.kept.entries), components: pick(all.components, partial.kept.components) });
            partial.filter += 1;
            partial.part = 'entries';
            partial.kept = { entries: [], components: [] };
          }
          partial.row = 0;
        }
        if (enough()) return partial.filter >= offered.length;
      }
      return true;
    },
  };
}
