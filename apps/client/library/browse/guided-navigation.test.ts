import { describe, expect, it } from 'vitest';
import type { Facet } from './library-facets';
import type { LibraryEntry } from './library-view';
import { guidedCategories, guidedResults, type GuidedKind } from './guided-navigation';

const facet = (id: string): Facet => ({ id, label: id.toUpperCase() });
const content = (id: string): LibraryEntry => ({ type: 'content', origin: 'official', content: { id, title: id } as never });
const practice = (id: string): LibraryEntry => ({ type: 'practice', origin: 'personal', practice: { id, title: id, items: [], createdAt: '', updatedAt: '' } });

// In title order, as the index keeps them.
const entries: LibraryEntry[] = [
  content('c01'), practice('p01'), content('c02'), content('c03'), practice('p02'), content('c04'), content('c05'),
  content('c06'), content('c07'), content('c08'), content('c09'), content('c10'), content('c11'), content('c12'), content('c13'),
];
const facets = new Map<LibraryEntry, Facet[]>(entries.map((e, i) => [e, i % 2 === 0 ? [facet('matin'), facet('siva')] : [facet('aube')]]));
const index = { entries, facetsOf: (e: LibraryEntry) => facets.get(e) ?? [] };
const ids = (list: LibraryEntry[]) => list.map((e) => (e.type === 'content' ? e.content.id : e.practice.id));

describe('guided navigation', () => {
  it.each<[GuidedKind, string | null, string[], boolean]>([
    ['practices', null, ['p01', 'p02'], false],
    ['documents', null, ['c01', 'c02', 'c03', 'c04', 'c05', 'c06', 'c07', 'c08', 'c09', 'c10', 'c11', 'c12'], true],
    ['everything', 'aube', ['p01', 'c03', 'c04', 'c06', 'c08', 'c10', 'c12'], false],
    ['documents', 'siva', ['c01', 'c02', 'c05', 'c07', 'c09', 'c11', 'c13'], false],
    ['practices', 'nothing', [], false],
  ])('%s in %s', (kind, category, expected, cut) => {
    const { results, note } = guidedResults(index, kind, category);
    expect(ids(results)).toEqual(expected);
    expect(note).toBe(cut ? '12 premiers résultats affichés. Utilise ensuite une catégorie ou la recherche pour affiner.' : null);
  });

  it('exactly twelve results need no note', () => {
    expect(guidedResults({ ...index, entries: entries.slice(0, 14) }, 'documents', null).note).toBeNull();
  });

  it('offers the categories of the chosen kind', () => {
    const of = (kind: GuidedKind) => guidedCategories(index, kind).map((f) => `${f.id} ${f.count}`);
    expect(of('documents')).toEqual(['matin 7', 'siva 7', 'aube 6']);
    expect(of('practices')).toEqual(['aube 1', 'matin 1', 'siva 1']);
  });
});
