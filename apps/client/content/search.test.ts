import { describe, expect, it } from 'vitest';
import {
  contentHaystack,
  createContentSearch,
  matchesWords,
  normaliseLongText,
  normaliseSearchText,
  officialPracticeHaystack,
  personalPracticeHaystack,
  queryWords,
  type SearchableContent,
} from './search';

function content(id: string, fields: Partial<SearchableContent> = {}): SearchableContent {
  return { id, title: id, description: '', searchAliases: [], searchableText: '', ...fields };
}

const contents = [
  content('rudra', { title: 'Rudrābhiṣekam', description: 'Offrande à Śiva', searchableText: 'oṃ namaḥ śivāya' }),
  content('devi', { title: 'Devī Pūjā', searchAliases: ['Śakti'], searchableText: 'l’eau du kalaśa' }),
  content('ganesa', { title: 'Gaṇeśa', description: 'Shivaratri', searchableText: 'ॐ गं गणपतये नमः' }),
];

describe('normaliseSearchText', () => {
  it.each<[string, string]>([
    ['Rudrābhiṣekam', 'rudrabhisekam'],
    ['  ÉTÉ  ', 'ete'],
    ['Shiva SHAKTI Pooja', 'siva sakti puja'],
    ['Shivaratri shiva-linga', 'shivaratri siva linga'],
    ['L’offrande d\'eau', 'l offrande d eau'],
    ['ﬁn — (1er) ; vers ½', 'fin 1er vers 1 2'],
    ['?!', ''],
  ])('%j → %j', (text, normalised) => {
    expect(normaliseSearchText(text)).toBe(normalised);
  });

  it.each([
    'Rudrābhiṣekam — L’offrande d\'eau (1er) ; shiva-linga ﬁn ½',
    '  Shiva\u00a0SHAKTI\tpooja\n\nΟΔΟΣ ΟΔΟΣ. ',
    'ॐ नमः शिवाय ॥ १ ॥',
    '',
  ])('reads a long text %j as the plain rule does', (text) => {
    expect(normaliseLongText(text)).toBe(normaliseSearchText(text));
    expect(normaliseLongText(text)).toBe(normaliseSearchText(text));
  });

  it('splits a query into words', () => {
    expect(queryWords(' Śiva  pūjā ')).toEqual(['siva', 'puja']);
    expect(queryWords('—')).toEqual([]);
  });
});

describe('content search', () => {
  const ids = (found: SearchableContent[]) => found.map((found) => found.id);

  it.each<[string, 'title' | 'content', string[]]>([
    ['', 'title', ['rudra', 'devi', 'ganesa']],
    ['rudrabhisekam', 'title', ['rudra']],
    ['RUDRĀBHIṢEKAM', 'title', ['rudra']],
    ['shiva', 'content', ['rudra']],
    ['siva', 'content', ['rudra']],
    ['shivar', 'content', ['ganesa']],
    ['shiva', 'title', []],
    ['shakti', 'title', ['devi']],
    ['pooja', 'title', ['devi']],
    ['l’eau', 'content', ['devi']],
    ["l'eau kalasa", 'content', ['devi']],
    ['l eau', 'title', []],
    ['puja eau', 'content', ['devi']],
    ['गणपतय', 'content', ['ganesa']],
  ])('%j with scope %s finds %j', (query, scope, expected) => {
    expect(ids(createContentSearch(contents).search(query, scope))).toEqual(expected);
  });

  it('gives the same answers while typing as a fresh search would', () => {
    const search = createContentSearch(contents);
    const typed = ['s', 'sh', 'shi', 'shiv', 'shiva', 'shiva ', 'shiva o', 'shiv', 'p', 'po', 'poo', 'pooj', 'pooja'];
    for (const scope of ['title', 'content'] as const) {
      for (const query of typed) {
        expect(ids(search.search(query, scope)), `${scope} ${query}`).toEqual(
          ids(createContentSearch(contents).search(query, scope)),
        );
      }
    }
  });

  it('builds an index in slices, with a search in the middle, to the same answers', () => {
    const sliced = createContentSearch(contents);
    expect(sliced.prepare('content', () => true)).toBe(false); // one content, then a pause
    expect(ids(sliced.search('shiva', 'content'))).toEqual(['rudra']); // finishes the rest at once
    expect(sliced.prepare('content', () => true)).toBe(true);
    let slices = 0;
    while (!sliced.prepare('title', () => true)) slices++;
    expect(slices).toBe(contents.length - 1);
    expect(ids(sliced.search('pooja', 'title'))).toEqual(['devi']);
  });

  it('answers from the contents indexed so far without building the rest, then as a full search', () => {
    const search = createContentSearch(contents);
    const positions = (query: string) => {
      const { found, complete } = search.searchIndexed(query, 'content');
      return { found: found && contents.filter((_, position) => found[position] === 1).map((content) => content.id), complete };
    };
    expect(positions('ka')).toEqual({ found: [], complete: false });
    search.prepare('content', () => true); // the first content only
    expect(positions('ka')).toEqual({ found: ['rudra'], complete: false });
    expect(positions('')).toEqual({ found: null, complete: false });
    while (!search.prepare('content', () => true));
    // "ka" was looked up before the other contents' words were indexed.
    expect(positions('ka')).toEqual({ found: ['rudra', 'devi'], complete: true });
    expect(positions('kal')).toEqual({ found: ['devi'], complete: true });
    expect(positions('ka')).toEqual({ found: ids(search.search('ka', 'content')), complete: true });
  });

  it('answers as the plain rule does: every query word inside the normalised haystack', () => {
    const search = createContentSearch(contents);
    const queries = ['a', 'iva', 'namah sivaya', 'ya na', 'siva siva', 'kalasa l', 'śivāya om', 'e', 'ea', 'eau', 'z', 'ॐ', 'rudra ganesa', 'om '.repeat(300)];
    for (const scope of ['title', 'content'] as const) {
      for (const query of [...queries, ...queries.reverse()]) {
        const words = queryWords(query);
        const expected = contents.filter((c) => matchesWords(contentHaystack(c, scope), words));
        expect(ids(search.search(query, scope)), `${scope} ${query}`).toEqual(ids(expected));
      }
    }
  });

  it('skips empty texts when building a haystack', () => {
    expect(contentHaystack(content('x', { title: 'A', searchAliases: ['', 'B'] }), 'content')).toBe('a b');
  });
});

describe('practice haystacks', () => {
  const byId = new Map(contents.map((c) => [c.id, c]));
  const items = [{ contentId: 'rudra' }, { contentId: 'missing' }];

  it.each<[string, string]>([
    ['title', 'pratique du lundi'],
    ['content', 'pratique du lundi pour le lundi offrande a siva om namah sivaya'],
  ])('official, scope %s', (scope, expected) => {
    const practice = { title: 'Pratique du lundi', description: 'Pour le lundi', items };
    expect(officialPracticeHaystack(practice, byId, scope as 'title' | 'content')).toBe(expected);
  });

  it('personal, scope content, reads its items’ titles too', () => {
    expect(personalPracticeHaystack({ title: 'Matin', items }, byId, 'content')).toBe(
      'matin rudrabhisekam offrande a siva om namah sivaya',
    );
  });
});
