// Search speed over a large library: each keystroke must answer within 5 ms (median) for 10,000
// contents. The synthetic texts draw on a vocabulary of 200,000 words with diacritics, skewed towards
// common words as real texts are; queries rotate through more distinct words than the search keeps
// from earlier keystrokes, so that most lookups start from the whole vocabulary.

import { bench, describe } from 'vitest';
import { createContentSearch, type SearchableContent } from './search';

const SYLLABLES = [
  'ra', 'śi', 'vā', 'ga', 'ṇe', 'dha', 'kṣa', 'nā', 'ma', 'pū', 'jā', 'ya', 'ti', 'su', 'bhi',
  'ṣe', 'kam', 'ndra', 'ta', 'va', 'lo', 'ke', 'mi', 'an', 'ou', 'é', 'ri', 'mu', 'ha', 'sa',
];

/** A fixed pseudo-random sequence, so that every run measures the same catalogue. */
function generator(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

const random = generator(7);
const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
const VOCABULARY = Array.from({ length: 200_000 }, () =>
  Array.from({ length: 2 + Math.floor(random() * 4) }, () => pick(SYLLABLES)).join(''),
);
/** Common words come up far more often than rare ones. */
const word = (): string => VOCABULARY[Math.floor(VOCABULARY.length * random() ** 3)] as string;
const phrase = (length: number): string => Array.from({ length }, word).join(' ');

const contents: SearchableContent[] = Array.from({ length: 10_000 }, (_, i) => ({
  id: `content.${i}`,
  title: `${phrase(3)} ${i}`,
  description: phrase(15),
  searchAliases: [`content ${i}`, phrase(2), phrase(1)],
  searchableText: phrase(150),
}));

/** Queries of one or two words: whole words, or pieces of 3 to 6 letters typed without diacritics. */
const queries = Array.from({ length: 400 }, () => {
  const piece = (): string => {
    const whole = word().normalize('NFD').replace(/\p{M}/gu, '');
    const start = Math.floor(random() * Math.max(1, whole.length - 3));
    return random() < 0.5 ? whole : whole.slice(start, start + 3 + Math.floor(random() * 4));
  };
  return random() < 0.5 ? piece() : `${piece()} ${piece()}`;
});

describe('search over 10,000 contents, one keystroke', () => {
  for (const scope of ['title', 'content'] as const) {
    const search = createContentSearch(contents);
    search.search('x', scope); // builds the index once, as the library's first search does
    let next = 0;
    bench(`scope ${scope}, a new query each time`, () => {
      search.search(queries[next] as string, scope);
      next = (next + 1) % queries.length;
    });
  }

  const typing = createContentSearch(contents);
  typing.search('x', 'content');
  const keystrokes = queries.flatMap((query) => Array.from(query, (_, i) => query.slice(0, i + 1)));
  let next = 0;
  bench('scope content, typing the queries one keystroke at a time', () => {
    typing.search(keystrokes[next] as string, 'content');
    next = (next + 1) % keystrokes.length;
  });
});

describe('index of 10,000 contents (once per catalogue change)', () => {
  bench(
    'scope content, first search',
    () => {
      createContentSearch(contents).search('siva', 'content');
    },
    { iterations: 5, time: 0 },
  );
});
