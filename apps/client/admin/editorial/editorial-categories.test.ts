import { describe, expect, it } from 'vitest';
import type { ContentCategory } from '../../content/catalogue';
import { categoryChoices, categoryIdOf, categoryOrder, editedCategory, newCategory, nextCategoryOrder, orderedCategories } from './editorial-categories';

const category = (id: string, label: string, sortOrder = 100, enabled = true): ContentCategory => ({ id, label, description: '', enabled, sortOrder });

describe('content categories', () => {
  it('are listed by order, then by label as French sorts it', () => {
    const listed = orderedCategories([category('z', 'Zodiaque', 10), category('e2', 'Étude', 50), category('o', 'Offrandes', 50), category('e1', 'Eau', 50), category('a', 'Arati', 200)]);
    expect(listed.map((entry) => entry.label)).toEqual(['Zodiaque', 'Eau', 'Étude', 'Offrandes', 'Arati']);
  });

  it.each([
    ['  Chants du Matin ', 'chants_du_matin'],
    ['ÉTUDES', 'études'],
    ['Texte\tliturgique', 'texte_liturgique'],
    ['stotra', 'stotra'],
  ])('the identifier typed %j becomes %j', (typed, id) => {
    expect(categoryIdOf(typed)).toBe(id);
  });

  it.each([
    [-5, 0],
    [100_001, 100_000],
    [42.4, 42],
    [Number.NaN, 100],
  ])('an order of %d is saved as %d', (typed, saved) => {
    expect(categoryOrder(typed)).toBe(saved);
  });

  it.each([
    ['no identifier', { id: '  ', label: 'Stotras' }, 'Indique un identifiant et un libellé pour la nouvelle catégorie.'],
    ['no label', { id: 'stotra', label: ' ' }, 'Indique un identifiant et un libellé pour la nouvelle catégorie.'],
    ['an identifier already used once normalised', { id: ' Texte liturgique', label: 'Autre' }, 'La catégorie « texte_liturgique » existe déjà.'],
  ])('refuses a new category with %s', (_case, typed, error) => {
    expect(newCategory([category('texte_liturgique', 'Texte liturgique')], { description: '', sortOrder: 100, ...typed })).toEqual({ category: null, error });
  });

  it('creates a new category enabled, from the trimmed fields', () => {
    expect(newCategory([], { id: 'Chants du soir', label: ' Chants du soir ', description: ' Vêpres ', sortOrder: 130 })).toEqual({
      category: { id: 'chants_du_soir', label: 'Chants du soir', description: 'Vêpres', enabled: true, sortOrder: 130 },
      error: '',
    });
  });

  it('keeps an existing category’s identifier and flag when it is saved', () => {
    expect(editedCategory({ id: 'Stotra', label: ' Hymnes ', description: ' ', enabled: false, sortOrder: 200_000 })).toEqual({ id: 'Stotra', label: 'Hymnes', description: '', enabled: false, sortOrder: 100_000 });
  });

  it.each([
    [0, 100],
    [95, 105],
    [300, 310],
  ])('after adding one at %d, proposes %d', (added, proposed) => {
    expect(nextCategoryOrder(added)).toBe(proposed);
  });

  it('a content’s form offers the enabled categories, and its own even when disabled', () => {
    const categories = [category('old', 'Ancienne', 1, false), category('stotra', 'Stotras', 20), category('mantra', 'Mantras', 10)];
    expect(categoryChoices(categories, 'stotra').map((entry) => entry.id)).toEqual(['mantra', 'stotra']);
    expect(categoryChoices(categories, 'old').map((entry) => entry.id)).toEqual(['old', 'mantra', 'stotra']);
  });
});
