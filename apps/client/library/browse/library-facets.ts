// Category facets: what a content or a practice is about, gathered from every place a category can
// come from, so that the library and the guided navigation offer one list of categories.

import { categorySlug, type ContentCategory, type WorkingContentEntry } from '../../content/catalogue';

export interface Facet {
  id: string;
  label: string;
}

export interface FacetCount extends Facet {
  count: number;
}

type FacetSource = Pick<WorkingContentEntry, 'kind' | 'categoryLabel' | 'libraryCategories' | 'libraryDeities'>;

/** Keeps the first facet of each id. */
function distinctById(facets: Iterable<Facet>): Facet[] {
  const byId = new Map<string, Facet>();
  for (const facet of facets) if (!byId.has(facet.id)) byId.set(facet.id, facet);
  return [...byId.values()];
}

/** Labels repeat across a library (a few deities, a few category names): each is folded once. */
const slugs = new Map<string, string>();
const SLUG_CACHE_LIMIT = 10_000;

function cachedSlug(label: string): string {
  let slug = slugs.get(label);
  if (slug === undefined) {
    slug = categorySlug(label);
    if (slugs.size >= SLUG_CACHE_LIMIT) slugs.clear();
    slugs.set(label, slug);
  }
  return slug;
}

/**
 * A content's facets: its own categories, then its deities, then the enabled category of its kind —
 * or, when its kind has none, the category its label names.
 */
export function contentFacets(content: FacetSource, enabledById: ReadonlyMap<string, ContentCategory>): Facet[] {
  // A content has a handful of facets: a linear check for duplicates is cheaper than a map.
  const facets: Facet[] = [];
  const add = (facet: Facet): void => {
    if (!facets.some((known) => known.id === facet.id)) facets.push(facet);
  };
  for (const category of content.libraryCategories ?? []) add(category);
  for (const deity of content.libraryDeities ?? []) add({ id: `deity:${cachedSlug(deity)}`, label: deity });
  const category = enabledById.get(content.kind);
  if (category) add({ id: category.id, label: category.label });
  else if (content.categoryLabel?.trim()) add({ id: cachedSlug(content.categoryLabel), label: content.categoryLabel.trim() });
  return facets;
}

/** A practice is about whatever its items are about; items naming no known content add nothing. */
export function practiceFacets(items: readonly { contentId: string }[], facetsByContentId: ReadonlyMap<string, readonly Facet[]>): Facet[] {
  return distinctById(items.flatMap((item) => facetsByContentId.get(item.contentId) ?? []));
}

export const frenchCollator = new Intl.Collator('fr');

/** How many facet lists hold each facet; most frequent first, then by label. */
export function countFacets(lists: Iterable<readonly Facet[]>): FacetCount[] {
  const counts = new Map<string, FacetCount>();
  for (const facets of lists) {
    for (const facet of facets) {
      const known = counts.get(facet.id);
      if (known) known.count += 1;
      else counts.set(facet.id, { id: facet.id, label: facet.label, count: 1 });
    }
  }
  return [...counts.values()].sort((a, b) => b.count - a.count || frenchCollator.compare(a.label, b.label));
}
