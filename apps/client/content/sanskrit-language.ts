// Which Sanskrit text is which language, for the `lang` attribute that lets a screen reader switch
// voice: Devanāgarī is "sa", IAST transliteration "sa-Latn". Layered and verse text says it by its
// marks; free text (titles, summaries) is told word by word by its letters.

export type SanskritLanguage = 'sa' | 'sa-Latn';

const LAYER_LANGUAGES: Readonly<Record<string, SanskritLanguage>> = { devanagari: 'sa', iast: 'sa-Latn' };
const VERSE_FIELD_LANGUAGES: Readonly<Record<string, SanskritLanguage>> = { original: 'sa', transliteration: 'sa-Latn' };

/** The language of a document layer (`data-vm-layer`); null for the translation and every other layer. */
export function layerLanguage(layer: string): SanskritLanguage | null {
  return Object.hasOwn(LAYER_LANGUAGES, layer) ? (LAYER_LANGUAGES[layer] as SanskritLanguage) : null;
}

/** The language of a verse block's field: the original in Devanāgarī, its transliteration in IAST. */
export function verseFieldLanguage(field: string): SanskritLanguage | null {
  return Object.hasOwn(VERSE_FIELD_LANGUAGES, field) ? (VERSE_FIELD_LANGUAGES[field] as SanskritLanguage) : null;
}

const DEVANAGARI = /[\u0900-\u097F\u1CD0-\u1CFF\uA8E0-\uA8FF]/u;
/** Letters of IAST that French never writes (compared in composed form). */
const IAST_ONLY = /[āīūṛṝḷḹṃṁḥṅñṭḍṇśṣ]/iu;
/** Letters of French that IAST never writes: a word holding one is not Sanskrit. */
const FRENCH_ONLY = /[àâçéèêëîïôœùûüÿæ]/iu;
/** Short French words that look plain: never read as Sanskrit. */
const FRENCH_WORDS = new Set(['et', 'ou', 'de', 'du', 'des', 'la', 'le', 'les', 'un', 'une', 'en', 'au', 'aux', 'sur', 'pour', 'par', 'avec', 'dans', 'est', 'son', 'sa', 'ses']);
/** At most this many plain words between two Sanskrit words are read as Sanskrit too ("tat savitur vareṇyaṃ"). */
const BRIDGED_WORDS = 3;

type WordKind = SanskritLanguage | 'plain' | 'french';

function wordKind(word: string): WordKind {
  const composed = word.normalize('NFC');
  if (DEVANAGARI.test(composed)) return 'sa';
  if (IAST_ONLY.test(composed)) return 'sa-Latn';
  return FRENCH_ONLY.test(composed) || FRENCH_WORDS.has(composed.toLowerCase().replace(/[^\p{L}]/gu, '')) ? 'french' : 'plain';
}

export interface LanguageRun {
  text: string;
  /** Null: the surrounding language. */
  lang: SanskritLanguage | null;
}

/** `text` cut into runs of one language each; joined back they give `text` unchanged. */
export function languageRuns(text: string): LanguageRun[] {
  const pieces = text.split(/(\s+)/u);
  const words = pieces.filter((_, index) => index % 2 === 0);
  const kinds = words.map(wordKind);
  // Plain words between two words of one Sanskrit language, few enough, take that language.
  const langs: (SanskritLanguage | null)[] = kinds.map((kind) => (kind === 'sa' || kind === 'sa-Latn' ? kind : null));
  for (let start = 0; start < kinds.length; start++) {
    const lang = langs[start];
    if (lang === null || lang === undefined) continue;
    let end = start + 1;
    while (end < kinds.length && kinds[end] === 'plain' && end - start <= BRIDGED_WORDS) end++;
    if (end > start + 1 && end < kinds.length && langs[end] === lang) for (let n = start + 1; n < end; n++) langs[n] = lang;
  }
  // A space between two words of one language belongs to it; any other space to the surroundings.
  const runs: LanguageRun[] = [];
  const add = (piece: string, lang: SanskritLanguage | null) => {
    const last = runs[runs.length - 1];
    if (last && last.lang === lang) last.text += piece;
    else if (piece !== '') runs.push({ text: piece, lang });
  };
  pieces.forEach((piece, index) => {
    const word = index / 2;
    if (index % 2 === 0) add(piece, langs[word] ?? null);
    else add(piece, langs[Math.floor(word)] === langs[Math.ceil(word)] ? (langs[Math.floor(word)] ?? null) : null);
  });
  return runs;
}
