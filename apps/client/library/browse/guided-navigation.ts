// "Aide-moi à trouver": two questions (what kind of entry, then optionally a category) for a member who
// does not know what to search for. The answer stays short; past a dozen results a category or the
// search narrows better than scrolling.

import type { FacetCount } from './library-facets';
import { countFacets } from './library-facets';
import type { LibraryEntry, LibraryIndex } from './library-view';

export type GuidedKind = 'practices' | 'documents' | 'everything';

export const GUIDED_RESULT_LIMIT = 12;
export const GUIDED_MORE_NOTE = '12 premiers résultats affichés. Utilise ensuite une catégorie ou la recherche pour affiner.';

function ofKind(entry: LibraryEntry, kind: GuidedKind): boolean {
  if (kind === 'everything') return true;
  return kind === 'practices' ? entry.type === 'practice' : entry.type === 'content';
}

/** The categories worth offering for a kind: those its entries have, most frequent first. */
export function guidedCategories(index: Pick<LibraryIndex, 'entries' | 'facetsOf'>, kind: GuidedKind): FacetCount[] {
  return countFacets(index.entries.filter((entry) => ofKind(entry, kind)).map(index.facetsOf));
}

export interface GuidedResults {
  results: LibraryEntry[];
  /** The note shown when results were cut, else null. */
  note: string | null;
}

/** Entries of the kind (and of the category, when one is chosen), by title. */
export function guidedResults(
  index: Pick<LibraryIndex, 'entries' | 'facetsOf'>,
  kind: GuidedKind,
  categoryId: string | null,
): GuidedResults {
  const results: LibraryEntry[] = [];
  let more = false;
  for (const entry of index.entries) {
    if (!ofKind(entry, kind)) continue;
    if (categoryId !== null && !index.facetsOf(entry).some((facet) => facet.id === categoryId)) continue;
    if (results.length === GUIDED_RESULT_LIMIT) {
      more = true;
      break;
    }
    results.push(entry);
  }
  return { results, note: more ? GUIDED_MORE_NOTE : null };
}
