// The table of contents of a reading and the letters of its parts. Works on section lists, not on
// the page: the page only tells which heading ids are visible once hidden layers are applied.

import { isHtmlDocument, tableOfContents, type SectionLevel, type TocEntry } from '../../content/documents';

export const TOC_TITLE = 'Sommaire';
export const TOC_EMPTY = 'Aucun titre détecté.';

export interface ReadingTocEntry {
  id: string;
  title: string;
  level: SectionLevel;
  targetId: string;
  kind: 'part' | 'section';
  partIndex: number;
}

export interface TocPart {
  /** The content's title. */
  title: string;
  sections: readonly TocEntry[];
  /** What the rendered headings put before a section id; empty when the ids are already the rendered ones. */
  idPrefix: string;
}

/** A, B, …, Z, AA, AB, … for the part at `index` (from 0). */
export function partLetter(index: number): string {
  let n = Math.max(0, Math.floor(index)) + 1;
  let letters = '';
  while (n > 0) {
    n -= 1;
    letters = String.fromCharCode(65 + (n % 26)) + letters;
    n = Math.floor(n / 26);
  }
  return letters;
}

/** The id of the article holding the part at `index`, which part entries target. */
export function partElementId(index: number): string {
  return `reader-part-${index + 1}`;
}

/** The heading given to a part whose HTML has none. */
export function partFallbackTitle(title: string, index: number): string {
  return title.trim() === '' ? `Partie ${partLetter(index)}` : title;
}

/** "Pratique en {n} parties", shown above a reading of more than one part. */
export function practiceHeading(partCount: number): string {
  return `Pratique en ${partCount} parties`;
}

/**
 * A block section's title as listed: note numbers glued to a word ("Gāyatrī12.") removed, white
 * space collapsed, and for a numbered title ("3. Offrande 12") a trailing page-like number dropped.
 */
export function cleanSectionTitle(title: string): string {
  const cleaned = title
    .replace(/(?<=[\p{L}\p{M})\]])\d+(?=[\s.,;:!?]|$)/gu, '')
    .replace(/\s+/g, ' ')
    .trim();
  return /^\d+[.)]? /.test(cleaned) ? cleaned.replace(/ \d{1,2}$/, '') : cleaned;
}

/** The sections a part lists: declared ones for HTML, top-level block sections with cleaned titles, none otherwise. */
export function documentSections(document: unknown): TocEntry[] {
  if (document === null || document === undefined) return [];
  const sections = tableOfContents(document);
  return isHtmlDocument(document) ? sections : sections.map((section) => ({ ...section, title: cleanSectionTitle(section.title) }));
}

/** Titles compared without accents, case or punctuation. */
function fold(title: string): string {
  return title
    .normalize('NFKD')
    .replace(/\p{M}+/gu, '')
    .toLocaleLowerCase('fr')
    .replace(/[^\p{L}\p{N}]+/gu, ' ')
    .trim();
}

/** True when one title contains the other once folded: the section merely repeats the part's title. */
export function titlesMatch(a: string, b: string): boolean {
  const left = fold(a);
  const right = fold(b);
  return left !== '' && right !== '' && (left.includes(right) || right.includes(left));
}

function partEntry(part: TocPart, index: number): ReadingTocEntry {
  const id = partElementId(index);
  return { id, title: part.title, level: 1, targetId: id, kind: 'part', partIndex: index };
}

function sectionEntry(section: TocEntry, level: SectionLevel, part: TocPart, index: number): ReadingTocEntry {
  const targetId = part.idPrefix + section.id;
  return { id: targetId, title: section.title, level, targetId, kind: 'section', partIndex: index };
}

function allEntries(parts: readonly TocPart[]): ReadingTocEntry[] {
  if (parts.length === 1) {
    const part = parts[0] as TocPart;
    if (part.sections.length === 0) return [partEntry(part, 0)];
    return part.sections.map((section) => sectionEntry(section, section.level, part, 0));
  }
  const entries: ReadingTocEntry[] = [];
  parts.forEach((part, index) => {
    entries.push(partEntry(part, index));
    const first = part.sections[0];
    const kept = first !== undefined && first.level === 1 && titlesMatch(first.title, part.title) ? part.sections.slice(1) : part.sections;
    const lowest = Math.min(...kept.map((section) => section.level));
    for (const section of kept) {
      const level = Math.min(2 + Math.max(0, section.level - lowest), 3) as SectionLevel;
      entries.push(sectionEntry(section, level, part, index));
    }
  });
  return entries;
}

/**
 * The entries of the reading's table of contents up to `depth`; when the page's visible heading ids
 * are known, sections under a hidden layer are left out (part entries always stay).
 */
export function readingToc(parts: readonly TocPart[], depth: 1 | 2 | 3, visibleIds?: ReadonlySet<string> | null): ReadingTocEntry[] {
  return allEntries(parts).filter(
    (entry) => entry.level <= depth && (visibleIds == null || entry.kind === 'part' || visibleIds.has(entry.targetId)),
  );
}
