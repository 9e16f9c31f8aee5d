import { describe, expect, it } from 'vitest';
import { contentUsage, type LibraryUsage, type WorkingContentEntry } from '../../content/catalogue';
import { arrangeListing, changeOrder, componentsLine } from './library-listing';
import type { LibraryEntry } from './library-view';

describe('content usage', () => {
  it.each<[LibraryUsage | undefined, 'server' | 'personal', boolean, LibraryUsage]>([
    ['component', 'server', true, 'component'],
    ['standalone', 'server', true, 'standalone'],
    [undefined, 'personal', true, 'standalone'],
    [undefined, 'server', true, 'both'],
    [undefined, 'server', false, 'standalone'],
  ])('usage %s, %s, used by an official practice: %s → %s', (libraryUsage, origin, used, expected) => {
    expect(contentUsage({ libraryUsage, origin }, used)).toBe(expected);
  });
});

const entry = (id: string, origin: 'official' | 'personal' = 'official', libraryUsage?: LibraryUsage): LibraryEntry => ({
  type: 'content',
  origin,
  content: { id, title: id, libraryUsage } as WorkingContentEntry,
});
const practice: LibraryEntry = { type: 'practice', origin: 'personal', practice: { id: 'p', title: 'p', items: [], createdAt: '', updatedAt: '' } };
const ids = (entries: LibraryEntry[]) => entries.map((e) => (e.type === 'content' ? e.content.id : e.practice.id));

describe('library listing', () => {
  it('puts changed contents first in change order, keeps the rest in order, and sets components apart', () => {
    const shown = [entry('a'), entry('b', 'official', 'component'), entry('c'), practice, entry('d', 'official', 'component'), entry('e')];
    const listing = arrangeListing(shown, changeOrder(['e', 'gone', 'b', 'c']), (content) => content.libraryUsage ?? 'standalone');
    expect(ids(listing.entries)).toEqual(['e', 'c', 'a', 'p']);
    expect(ids(listing.components)).toEqual(['b', 'd']);
  });

  it('does not move a personal content that shares a changed id', () => {
    const listing = arrangeListing([entry('a'), entry('x', 'personal')], changeOrder(['x']), () => 'standalone');
    expect(ids(listing.entries)).toEqual(['a', 'x']);
  });

  it.each([
    [1, '1 contenu destiné principalement à être intégré à une pratique'],
    [2, '2 contenus destinés principalement à être intégrés à une pratique'],
  ])('count line for %i', (n, text) => {
    expect(componentsLine(n)).toBe(text);
  });
});
