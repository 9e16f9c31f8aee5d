// The library view over a large library: a keystroke must stay well under a frame (16 ms) whatever
// the library's size. A change runs the view's query (filter rows worked out ahead, a query that adds
// to the previous one narrowing its rows); the index, the filters' rows and the word indexes are built
// once per library, so they are measured apart.

import { bench, describe } from 'vitest';
import type { OfficialPart } from '../../content/catalogue-build';
import type { CompositionEntry, ContentCategory, LibraryUsage, UpdateImportance, WorkingContentEntry } from '../../content/catalogue';
import type { SearchScope } from '../../content/search';
import type { PersonalComposition } from '../account/personal-data';
import { changesSinceLastVisit } from './library-changes';
import { changeOrder } from './library-listing';
import { libraryQuery } from './library-query';
import { indexLibrary, type TypeFilter } from './library-view';

const SYLLABLES = ['ra', 'śi', 'vā', 'ga', 'ṇe', 'dha', 'kṣa', 'nā', 'ma', 'pū', 'jā', 'ya', 'ti', 'su', 'bhi', 'ṣe', 'kam', 'ndra', 'ta', 'va', 'lo', 'ke', 'mi', 'an', 'ou', 'é'];

/** A fixed pseudo-random sequence, so that every run measures the same library. */
function generator(seed: number): () => number {
  let state = seed;
  return () => {
    state = (state * 1_103_515_245 + 12_345) % 2_147_483_648;
    return state / 2_147_483_648;
  };
}

const random = generator(11);
const pick = <T,>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
const VOCABULARY = Array.from({ length: 50_000 }, () => Array.from({ length: 2 + Math.floor(random() * 3) }, () => pick(SYLLABLES)).join(''));
const word = (): string => VOCABULARY[Math.floor(VOCABULARY.length * random() ** 3)] as string;
const phrase = (length: number): string => Array.from({ length }, word).join(' ');

const KINDS = ['mantra', 'prayer', 'hymn', 'stotra', 'commentary', 'ritual', 'song', 'teaching', 'story', 'calendar', 'glossary', 'other'];
const categories: ContentCategory[] = KINDS.slice(0, 10).map((id, i) => ({ id, label: `Catégorie ${id}`, description: '', enabled: i !== 9, sortOrder: i }));
const THEMES = Array.from({ length: 40 }, (_, i) => ({ id: `theme-${i}`, label: `Thème ${phrase(1)} ${i}` }));
const DEITIES = ['Śiva', 'Shiva', 'Gaṇeśa', 'Viṣṇu', 'Devī', 'Kṛṣṇa', 'Rāma', 'Hanumān', 'Sarasvatī', 'Lakṣmī', 'Durgā', 'Sūrya'];
const IMPORTANCES: UpdateImportance[] = ['new', 'critical', 'content', 'minor'];
const USAGES: (LibraryUsage | undefined)[] = [undefined, undefined, undefined, 'component', 'standalone', 'both'];

function libraryOf(size: number) {
  const contents: WorkingContentEntry[] = Array.from({ length: size }, (_, i) => {
    const kind = pick(KINDS);
    return {
      id: `content.${i}`,
      title: `${phrase(3)} ${i}`,
      description: phrase(12),
      kind,
      categoryLabel: `Libellé ${kind}`,
      searchAliases: [phrase(2)],
      searchableText: phrase(120),
      activeVersion: 2,
      publishedVersion: `1.${Math.floor(random() * 4)}.0`,
      updatedAt: new Date(Date.UTC(2026, 0, 1) + Math.floor(random() * 300) * 86_400_000).toISOString(),
      documentPath: '',
      sourceArchiveSha256: '',
      updateNote: random() < 0.5 ? phrase(6) : '',
      updateImportance: pick(IMPORTANCES),
      origin: i % 20 === 0 ? 'personal' : 'server',
      libraryUsage: pick(USAGES),
      libraryCategories: random() < 0.7 ? [pick(THEMES), pick(THEMES)] : [],
      libraryDeities: random() < 0.5 ? [pick(DEITIES)] : [],
      resources: [],
    };
  });
  const itemsOf = (n: number) => Array.from({ length: n }, () => ({ contentId: `content.${Math.floor(random() * contents.length)}` }));
  const compositions: CompositionEntry[] = Array.from({ length: size * 0.03 }, (_, i) => ({
    id: `practice.${i}`,
    title: `${phrase(2)} ${i}`,
    description: phrase(10),
    version: '1',
    updateNote: '',
    items: itemsOf(3 + Math.floor(random() * 8)),
  }));
  const personal: PersonalComposition[] = Array.from({ length: 60 }, (_, i) => ({
    id: `mine.${i}`,
    title: `${phrase(2)} ${i}`,
    items: itemsOf(2 + Math.floor(random() * 6)).map((item, n) => ({ id: `item.${n}`, ...item })),
    createdAt: '2026-01-01T00:00:00Z',
    updatedAt: '2026-01-01T00:00:00Z',
  }));
  const official: OfficialPart = { contents, compositions, documents: new Map() };
  // The member saw every content at version 1.1.0 and a third of the new ones: a few thousand changes.
  const acknowledgements = {
    acknowledgedNewContentIds: contents.filter((_, i) => i % 3 === 0).map((content) => content.id),
    acknowledgedContentVersions: Object.fromEntries(contents.map((content) => [content.id, '1.1.0'])),
  };
  return { official, personal, acknowledgements };
}

/** One to three words, whole or typed in part without diacritics. */
const queries = Array.from({ length: 300 }, () => {
  const piece = (): string => {
    const whole = word().normalize('NFD').replace(/\p{M}/gu, '');
    return random() < 0.5 ? whole : whole.slice(0, 2 + Math.floor(random() * 3));
  };
  return Array.from({ length: 1 + Math.floor(random() * 3) }, piece).join(' ');
});
// Each query typed one letter at a time, then cleared: what the view is asked at each keystroke.
const typed = queries.flatMap((query) => [...Array.from(query, (_, i) => query.slice(0, i + 1)), '']);

let n = 0;
const next = <T,>(list: readonly T[]): T => list[n++ % list.length] as T;

for (const size of [10_000, 50_000]) {
  const { official, personal, acknowledgements } = libraryOf(size);
  const label = `library view, ${size.toLocaleString('en')} contents, ${official.compositions.length + personal.length} practices`;
  const changed = changeOrder(changesSinceLastVisit(official.contents, acknowledgements).map((change) => change.contentId));
  const index = indexLibrary(official, categories, personal);
  const rows = libraryQuery(index, changed);
  // What the view builds in slices once the library shows, before the member's first change.
  const whole = () => false;
  rows.prepare(whole);
  index.prepareSearch('title', whole);
  index.prepareSearch('content', whole);

  const filters: TypeFilter[] = [
    'all',
    'practice',
    'practice_official',
    'text_official',
    'text_personal',
    ...categories.filter((category) => category.enabled).map((category): TypeFilter => `category:${category.id}`),
    ...index.facetFilters.slice(0, 10).map((option) => option.id),
  ];
  const keystroke = (filter: TypeFilter, query: string, scope: SearchScope) => rows.list(filter, query, scope);

  // Keystrokes first: the builds below leave much garbage whose collection would land on them.
  describe(`${label}: one change`, () => {
    bench('filter change, no query', () => {
      keystroke(next(filters), '', 'title');
    });

    bench('typing, scope title', () => {
      keystroke('all', next(typed), 'title');
    });

    bench('typing, scope content', () => {
      keystroke('all', next(typed), 'content');
    });

    bench('a new query of 1–3 words each time, scope content', () => {
      keystroke('all', next(queries), 'content');
    });

    bench('typing under a facet filter, scope content', () => {
      keystroke(filters[filters.length - 1] as TypeFilter, next(typed), 'content');
    });
  });

  describe(`${label}: once per library`, () => {
    bench('indexLibrary, shared library already indexed (a practice was edited)', () => {
      indexLibrary(official, categories, personal.slice(1));
    });

    bench('indexLibrary, new shared library', () => {
      indexLibrary({ ...official }, categories, personal);
    });

    bench('the filters’ rows, worked out ahead', () => {
      libraryQuery(index, changed).prepare(whole);
    });

    bench(
      'both word indexes and the practices’ texts',
      () => {
        const fresh = indexLibrary({ ...official }, categories, personal);
        fresh.prepareSearch('title', whole);
        fresh.prepareSearch('content', whole);
      },
      { iterations: 3, time: 0 },
    );

    bench('changesSinceLastVisit', () => {
      changesSinceLastVisit(official.contents, acknowledgements);
    });
  });
}
