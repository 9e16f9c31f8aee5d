// The content categories as the editorial page manages them ("Gérer les catégories"): their order,
// the identifier a new one gets, what refuses it, the order proposed for the next one, and the
// categories a content's form offers. Pure functions.

import type { ContentCategory } from '../../content/catalogue';

export const CATEGORY_MESSAGES = {
  newIncomplete: 'Indique un identifiant et un libellé pour la nouvelle catégorie.',
  exists: (id: string) => `La catégorie « ${id} » existe déjà.`,
  saved: (label: string) => `Catégorie « ${label} » enregistrée.`,
  added: (label: string) => `Catégorie « ${label} » ajoutée.`,
} as const;

export const MIN_CATEGORY_ORDER = 0;
export const MAX_CATEGORY_ORDER = 100_000;
/** The order proposed for the first new category, and the least one proposed after it. */
export const FIRST_CATEGORY_ORDER = 100;

const collator = new Intl.Collator('fr');

/** By order, then by label as French sorts it. */
export function orderedCategories(categories: readonly ContentCategory[]): ContentCategory[] {
  return [...categories].sort((a, b) => a.sortOrder - b.sortOrder || collator.compare(a.label, b.label));
}

/** The identifier typed for a new category: trimmed, in French lower case, blanks as "_". */
export function categoryIdOf(typed: string): string {
  return typed.trim().toLocaleLowerCase('fr').replace(/\s+/g, '_');
}

/** An order within the accepted range; what is not a number reads as the first proposed order. */
export function categoryOrder(value: number): number {
  if (!Number.isFinite(value)) return FIRST_CATEGORY_ORDER;
  return Math.min(MAX_CATEGORY_ORDER, Math.max(MIN_CATEGORY_ORDER, Math.round(value)));
}

export interface NewCategory {
  id: string;
  label: string;
  description: string;
  sortOrder: number;
}

/** The category to create from the typed fields, or why it cannot be; a new category is enabled. */
export function newCategory(existing: readonly ContentCategory[], typed: NewCategory): { category: ContentCategory; error: '' } | { category: null; error: string } {
  const id = categoryIdOf(typed.id);
  const label = typed.label.trim();
  if (id === '' || label === '') return { category: null, error: CATEGORY_MESSAGES.newIncomplete };
  if (existing.some((category) => category.id === id)) return { category: null, error: CATEGORY_MESSAGES.exists(id) };
  return { category: { id, label, description: typed.description.trim(), enabled: true, sortOrder: categoryOrder(typed.sortOrder) }, error: '' };
}

/** An existing category as it is saved: its identifier kept, texts trimmed, its order in range. */
export function editedCategory(category: ContentCategory): ContentCategory {
  return { ...category, label: category.label.trim(), description: category.description.trim(), sortOrder: categoryOrder(category.sortOrder) };
}

/** The order proposed once a category was added with `added`. */
export const nextCategoryOrder = (added: number): number => Math.max(FIRST_CATEGORY_ORDER, added + 10);

/**
 * The categories a content's form offers, in order: the enabled ones, and the content's own when it
 * was disabled since, so that saving it again keeps it.
 */
export function categoryChoices(categories: readonly ContentCategory[], currentKind: string): ContentCategory[] {
  return orderedCategories(categories.filter((category) => category.enabled || category.id === currentKind));
}
