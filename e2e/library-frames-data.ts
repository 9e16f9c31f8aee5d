// A synthetic shared library for the window's frame benchmark (10,000 contents by default): 20
// categories, 40 themes, a dozen deities, 3 official practices for 100 contents, 40 new
// contents whatever the size, and texts made of a few thousand words so that titles share words
// and a search narrows as it is typed. A fixed seed: every run measures the same library.

import type { CompositionEntry, ContentCategory, ResourceEntry, UpdateImportance, WorkingContentEntry } from '../apps/client/content/catalogue';
import type { OfficialPart } from '../apps/client/content/catalogue-build';
import type { TypeFilter } from '../apps/client/library/browse/library-view';

export const CONTENT_COUNT = 10_000;
const PRACTICES_PER_CONTENT = 0.03;
// The changes panel lists the new contents: as many at every size, as after a usual update.
const NEW_CONTENTS = 40;

export interface SyntheticLibrary {
  part: OfficialPart;
  categories: ContentCategory[];
  /** Three type-filter entries chosen in turn; the last one lists everything again. */
  filters: [TypeFilter, TypeFilter, TypeFilter];
  /** Three words, without diacritics, found together in one title. */
  query: string;
}

// mulberry32: consecutive draws of a plain linear congruential generator are correlated enough
// to tie a content's usage to the words of its title.
function generator(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4_294_967_296;
  };
}

const CATEGORIES: [string, string][] = [
  ['mantra', 'Mantras'],
  ['stotra', 'Stotras'],
  ['hymne', 'Hymnes'],
  ['priere', 'Prières'],
  ['chant', 'Chants dévotionnels'],
  ['commentaire', 'Commentaires'],
  ['rituel', 'Rituels'],
  ['enseignement', 'Enseignements'],
  ['recit', 'Récits'],
  ['calendrier', 'Calendrier des fêtes'],
  ['glossaire', 'Glossaire'],
  ['meditation', 'Méditations guidées'],
  ['souffle', 'Exercices du souffle'],
  ['posture', 'Postures'],
  ['lecture', 'Lectures suivies'],
  ['upanishad', 'Upaniṣad'],
  ['sutra', 'Sūtra'],
  ['purana', 'Purāṇa'],
  ['poeme', 'Poèmes'],
  ['divers', 'Divers'],
];
const DEITIES = ['Śiva', 'Gaṇeśa', 'Viṣṇu', 'Devī', 'Kṛṣṇa', 'Rāma', 'Hanumān', 'Sarasvatī', 'Lakṣmī', 'Durgā', 'Sūrya', 'Skanda'];
const SYLLABLES = ['ra', 'śi', 'vā', 'ga', 'ṇe', 'dha', 'kṣa', 'nā', 'ma', 'pū', 'jā', 'ya', 'ti', 'su', 'bhi', 'ṣe', 'kam', 'ndra', 'ta', 'va', 'lo', 'ke', 'mi', 'an', 'ru', 'dya'];
const FRENCH = (
  'le la les du des un une et de à au aux pour dans sur par avec sans chant matin soir lumière souffle cœur ' +
  'paix silence offrande louange récitation strophe verset commentaire maître disciple chemin présence joie ' +
  'nuit jour eau feu terre ciel source refuge protection guérison sagesse connaissance dévotion grâce'
).split(' ');
const HEADS = ['Hymne à', 'Louange de', 'Prière à', 'Chant pour', 'Strophes de', 'Méditation sur', 'Les noms de', 'Invocation de'];
const IMPORTANCES: UpdateImportance[] = ['critical', 'content', 'minor', 'minor', 'minor'];

const stripMarks = (text: string) => text.normalize('NFD').replace(/\p{M}/gu, '').toLowerCase();

/**
 * `template` is a content of a library the program built itself, when one is at hand: every
 * synthetic content keeps its fields and replaces what the list and the search read.
 */
export function syntheticLibrary(template?: WorkingContentEntry, count = CONTENT_COUNT): SyntheticLibrary {
  const random = generator(23);
  const pick = <T>(list: readonly T[]): T => list[Math.floor(random() * list.length)] as T;
  // A few thousand words, some far more frequent than others, as in real texts.
  const vocabulary = Array.from({ length: 4_000 }, () => Array.from({ length: 2 + Math.floor(random() * 3) }, () => pick(SYLLABLES)).join(''));
  const word = () => (random() < 0.35 ? pick(FRENCH) : (vocabulary[Math.floor(vocabulary.length * random() ** 2)] as string));
  const words = (count: number) => Array.from({ length: count }, word).join(' ');
  const sentence = (count: number) => {
    const text = words(count);
    return `${text.charAt(0).toUpperCase()}${text.slice(1)}.`;
  };
  const paragraph = (sentences: number) => Array.from({ length: sentences }, () => sentence(8 + Math.floor(random() * 10))).join(' ');

  const categories: ContentCategory[] = CATEGORIES.map(([id, label], sortOrder) => ({
    id,
    label,
    description: `${label} de la bibliothèque.`,
    enabled: true,
    sortOrder,
  }));
  const themes = Array.from({ length: 40 }, (_, i) => ({ id: `theme-${i}`, label: `${pick(FRENCH)} ${pick(vocabulary)}` }));

  // The template's own tags would land on every content.
  const { libraryTags: _ownTags, ...modelled } = template ?? ({} as Partial<WorkingContentEntry>);
  const base: WorkingContentEntry = template ? (modelled as WorkingContentEntry) : {
    id: '',
    title: '',
    description: '',
    kind: '',
    searchAliases: [],
    searchableText: '',
    activeVersion: 1,
    publishedVersion: '1.0.0',
    updatedAt: '',
    documentPath: '',
    sourceArchiveSha256: '',
    updateNote: '',
    resources: [],
    categoryLabel: '',
    updateImportance: 'minor',
    origin: 'server',
  };
  const resourcesOf = (id: string): ResourceEntry[] =>
    base.resources.map(({ accessUrl: _expired, ...resource }) => ({ ...resource, id: `${resource.id}.${id}`, key: `${resource.key}.${id}` }));

  let query = '';
  const queryAt = Math.floor(count * 0.4321);
  const newEvery = Math.max(1, Math.floor(count / NEW_CONTENTS));
  const contents: WorkingContentEntry[] = Array.from({ length: count }, (_, i) => {
    const [kind, kindLabel] = pick(CATEGORIES);
    const id = `synthetic-${String(i).padStart(5, '0')}`;
    const named = Array.from({ length: 3 }, () => pick(vocabulary));
    const title = `${pick(HEADS)} ${random() < 0.4 ? pick(DEITIES) : pick(vocabulary)} : ${named.join(' ')}`;
    if (i === queryAt) query = stripMarks(named.join(' '));
    const version = 1 + Math.floor(random() * 4);
    return {
      ...base,
      id,
      title,
      description: paragraph(1 + Math.floor(random() * 2)),
      kind,
      categoryLabel: kindLabel,
      searchAliases: random() < 0.3 ? [words(2)] : [],
      searchableText: paragraph(8 + Math.floor(random() * 10)),
      activeVersion: version,
      publishedVersion: `1.${version}.0`,
      updatedAt: new Date(Date.UTC(2026, 0, 1) + Math.floor(random() * 330) * 86_400_000).toISOString(),
      documentPath: '',
      documentSourceId: `server:${id}`,
      updateNote: random() < 0.2 ? sentence(8) : '',
      updateImportance: i % newEvery === 0 ? 'new' : pick(IMPORTANCES),
      origin: 'server',
      libraryUsage: random() < 0.1 ? 'component' : undefined,
      libraryCategories: random() < 0.7 ? [pick(themes), pick(themes)].filter((theme, n, all) => all.indexOf(theme) === n) : [],
      libraryDeities: random() < 0.5 ? [pick(DEITIES)] : [],
      resources: resourcesOf(id),
    };
  });

  const compositions: CompositionEntry[] = Array.from({ length: Math.round(count * PRACTICES_PER_CONTENT) }, (_, i) => ({
    id: `synthetic-practice-${i}`,
    title: `Pratique ${pick(FRENCH)} ${pick(vocabulary)} ${i + 1}`,
    description: sentence(10 + Math.floor(random() * 10)),
    version: `1.${Math.floor(random() * 3)}.0`,
    updateNote: '',
    items: Array.from({ length: 3 + Math.floor(random() * 8) }, () => ({ contentId: (pick(contents) as WorkingContentEntry).id })),
  }));

  return {
    part: { contents, compositions, documents: new Map() },
    categories,
    filters: ['text_official', `category:${CATEGORIES[3]![0]}`, 'all'],
    query,
  };
}
