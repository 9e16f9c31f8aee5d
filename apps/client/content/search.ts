// Library search: one normalisation for the query and for every searched text, so that a member
// finds "Śiva" by typing "shiva" or "siva", and "l’eau" by typing "l eau".

export type SearchScope = 'title' | 'content';

/** Common transliterations folded onto the library's spelling, whole words only. */
const WORD_EQUIVALENTS: ReadonlyMap<string, string> = new Map([
  ['shiva', 'siva'],
  ['shakti', 'sakti'],
  ['pooja', 'puja'],
]);

const MARKS = /\p{M}+/gu;
const APOSTROPHES = /[’']/g;
const NOT_LETTER_OR_DIGIT = /[^\p{L}\p{N}]+/gu;

export function normaliseSearchText(text: string): string {
  const words = text
    .normalize('NFKD')
    .replace(MARKS, '')
    .toLocaleLowerCase('fr')
    .replace(APOSTROPHES, ' ')
    .replace(NOT_LETTER_OR_DIGIT, ' ')
    .trim();
  if (words === '') return '';
  return words
    .split(' ')
    .map((word) => WORD_EQUIVALENTS.get(word) ?? word)
    .join(' ');
}

/** The words a query asks for; none matches everything. */
export function queryWords(query: string): string[] {
  const normalised = normaliseSearchText(query);
  return normalised === '' ? [] : normalised.split(' ');
}

/** True when every word is found inside the normalised haystack. */
export function matchesWords(haystack: string, words: readonly string[]): boolean {
  for (const word of words) {
    if (!haystack.includes(word)) return false;
  }
  return true;
}

/** Words of tokens already normalised; texts of one library repeat the same words again and again. */
const tokenWords = new Map<string, readonly string[]>();
const TOKEN_CACHE_LIMIT = 200_000;
const NO_WORDS: readonly string[] = [];

/** The normalised words of one white-space-free token (a token such as "l’eau" gives two). */
function wordsOfToken(token: string): readonly string[] {
  let words = tokenWords.get(token);
  if (words === undefined) {
    const normalised = normaliseSearchText(token);
    words = normalised === '' ? NO_WORDS : normalised.split(' ');
    if (tokenWords.size >= TOKEN_CACHE_LIMIT) tokenWords.clear();
    tokenWords.set(token, words);
  }
  return words;
}

/** Calls `visit` with each normalised word of `text`, in order. */
function forEachWord(text: string, visit: (word: string) => void): void {
  for (const token of text.split(/\s+/)) {
    if (token === '') continue;
    for (const word of wordsOfToken(token)) visit(word);
  }
}

/**
 * Same result as `normaliseSearchText`, faster on long texts: white space is a run of non-letters,
 * so each white-space-separated token can be normalised alone, and each distinct token only once.
 */
export function normaliseLongText(text: string): string {
  const words: string[] = [];
  forEachWord(text, (word) => words.push(word));
  return words.join(' ');
}

/** Joins the non-empty texts and normalises them into one haystack. */
export function haystackOf(texts: readonly (string | null | undefined)[]): string {
  return normaliseLongText(texts.filter((text): text is string => typeof text === 'string' && text !== '').join(' '));
}

/** What content search reads of a content. */
export interface SearchableContent {
  id: string;
  title: string;
  description: string;
  searchAliases: readonly string[];
  searchableText: string;
}

export function contentHaystack(content: SearchableContent, scope: SearchScope): string {
  return haystackOf(contentTexts(content, scope));
}

/** An official practice is found by its title, and with scope `content` by what its items say. */
export function officialPracticeHaystack(
  practice: { title: string; description: string; items: readonly { contentId: string }[] },
  contentsById: ReadonlyMap<string, SearchableContent>,
  scope: SearchScope,
): string {
  if (scope === 'title') return haystackOf([practice.title]);
  const texts = [practice.title, practice.description];
  for (const item of practice.items) {
    const content = contentsById.get(item.contentId);
    if (content) texts.push(content.description, content.searchableText);
  }
  return haystackOf(texts);
}

/** A personal practice is found by its title, and with scope `content` by its items' titles and texts. */
export function personalPracticeHaystack(
  practice: { title: string; items: readonly { contentId: string }[] },
  contentsById: ReadonlyMap<string, SearchableContent>,
  scope: SearchScope,
): string {
  if (scope === 'title') return haystackOf([practice.title]);
  const texts = [practice.title];
  for (const item of practice.items) {
    const content = contentsById.get(item.contentId);
    if (content) texts.push(content.title, content.description, content.searchableText);
  }
  return haystackOf(texts);
}

export interface ContentSearch<T extends SearchableContent> {
  /** The contents matching `query`, in catalogue order. */
  search(query: string, scope: SearchScope): T[];
  /**
   * The contents matching `query` among those indexed so far, as 1 at their catalogue position;
   * null for a query without words (everything matches). Never builds the index: `complete` says
   * whether every content was searched.
   */
  searchIndexed(query: string, scope: SearchScope): { found: Uint8Array | null; complete: boolean };
  /**
   * Builds part of a scope's index ahead of the first query, until `enough()` says to pause;
   * true once the index is complete. Lets a page build it in idle slices instead of at a keystroke.
   */
  prepare(scope: SearchScope, enough: () => boolean): boolean;
}

/**
 * The distinct words of the haystacks indexed so far, each with the contents (ascending positions)
 * that hold it. Words are only ever appended, so a query word's matches found among the first
 * words stay valid as the index grows: only the words added since are looked at again.
 */
interface WordIndex {
  words: string[];
  postings: number[][];
  positionOfWord: Map<string, number>;
  /** Contents before this position are indexed. */
  next: number;
  /** Query word → positions in `words` of the words containing it, among the first `scanned`; a few recent ones. */
  recent: Map<string, { found: number[]; scanned: number }>;
}

const RECENT_WORDS = 64;

function contentTexts(content: SearchableContent, scope: SearchScope): readonly string[] {
  return scope === 'title'
    ? [content.title, ...content.searchAliases]
    : [content.title, content.description, content.searchableText, ...content.searchAliases];
}

const emptyWordIndex = (): WordIndex => ({ words: [], postings: [], positionOfWord: new Map(), next: 0, recent: new Map() });

function advanceWordIndex(index: WordIndex, contents: readonly SearchableContent[], scope: SearchScope, enough: () => boolean): boolean {
  const { words, postings, positionOfWord } = index;
  while (index.next < contents.length) {
    const position = index.next;
    const add = (word: string): void => {
      const at = positionOfWord.get(word);
      if (at === undefined) {
        positionOfWord.set(word, words.length);
        words.push(word);
        postings.push([position]);
        return;
      }
      const holders = postings[at] as number[];
      // Contents are visited in order, so a repeated word of this content is the last posting.
      if (holders[holders.length - 1] !== position) holders.push(position);
    };
    for (const text of contentTexts(contents[position] as SearchableContent, scope)) {
      if (typeof text === 'string') forEachWord(text, add);
    }
    index.next += 1;
    if (enough()) break;
  }
  return index.next === contents.length;
}

/**
 * Index words containing `word`. A recent query word found inside `word` already narrows the
 * candidates (whatever contains "sivay" contains "siva"), which is what typing produces.
 */
function wordsContaining(index: WordIndex, word: string): number[] {
  let known = index.recent.get(word);
  if (known === undefined) {
    let narrower: { found: number[]; scanned: number } | null = null;
    for (const [earlier, seen] of index.recent) {
      if (word.includes(earlier) && (narrower === null || seen.found.length < narrower.found.length)) narrower = seen;
    }
    known = { found: [], scanned: narrower?.scanned ?? 0 };
    for (const position of narrower?.found ?? []) {
      if ((index.words[position] as string).includes(word)) known.found.push(position);
    }
    if (index.recent.size >= RECENT_WORDS) index.recent.clear();
    index.recent.set(word, known);
  }
  for (let position = known.scanned; position < index.words.length; position += 1) {
    if ((index.words[position] as string).includes(word)) known.found.push(position);
  }
  known.scanned = index.words.length;
  return known.found;
}

/** 1 at the position of each of the `total` contents that holds every word (only indexed ones can). */
function contentsHolding(index: WordIndex, words: readonly string[], total: number): Uint8Array {
  // matched[i] = how many query words, taken in order, content i has matched so far (bytes while they can count).
  const matched = words.length < 255 ? new Uint8Array(total) : new Int32Array(total);
  for (let k = 0; k < words.length; k += 1) {
    let any = false;
    for (const position of wordsContaining(index, words[k] as string)) {
      for (const content of index.postings[position] as number[]) {
        if (matched[content] === k) {
          matched[content] = k + 1;
          any = true;
        }
      }
    }
    if (!any) return new Uint8Array(total);
  }
  if (words.length === 1 && matched instanceof Uint8Array) return matched;
  const found = new Uint8Array(total);
  for (let i = 0; i < total; i += 1) found[i] = matched[i] === words.length ? 1 : 0;
  return found;
}

/**
 * Search over one catalogue. A query word never holds a space, so it is inside a haystack exactly
 * when it is inside one of the haystack's words: the search looks the words up in an index of
 * distinct words, built once per scope (in slices ahead of time, or at once on a first search),
 * instead of scanning every text at each keystroke.
 */
export function createContentSearch<T extends SearchableContent>(contents: readonly T[]): ContentSearch<T> {
  const indexes: Record<SearchScope, WordIndex> = { title: emptyWordIndex(), content: emptyWordIndex() };
  const never = () => false;

  return {
    prepare(scope, enough) {
      return advanceWordIndex(indexes[scope], contents, scope, enough);
    },
    searchIndexed(query, scope) {
      const words = queryWords(query);
      const index = indexes[scope];
      const complete = index.next === contents.length;
      return { found: words.length === 0 ? null : contentsHolding(index, words, contents.length), complete };
    },
    search(query, scope) {
      const words = queryWords(query);
      if (words.length === 0) return [...contents];
      advanceWordIndex(indexes[scope], contents, scope, never);
      const found = contentsHolding(indexes[scope], words, contents.length);
      return contents.filter((_, position) => found[position] === 1);
    },
  };
}
