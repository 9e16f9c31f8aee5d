// The table of contents an HTML body implies: every heading with an id, outside the endnotes, in
// document order, with its text (note calls left out) and its level capped at 3. The importer writes
// it into `sections`; comparing both tells whether a document's table of contents matches its body.

import type { SectionLevel, TocEntry } from './documents';
import { tokenizeHtml } from './html-tokens';

/** Elements that never hold content, so they never wait for a closing tag. */
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
const HEADING = /^h([1-6])$/;

interface OpenElement {
  name: string;
  inEndnotes: boolean;
  inNoteCall: boolean;
}

function classes(attributes: Record<string, string>): string[] {
  return (attributes.class ?? '').toLowerCase().split(/\s+/);
}

function isEndnotes(attributes: Record<string, string>): boolean {
  const names = classes(attributes);
  return attributes['data-vm-role'] === 'endnotes' || names.includes('vm-endnotes') || names.includes('vm-notes');
}

function isNoteCall(name: string, attributes: Record<string, string>): boolean {
  return attributes['data-vm-role'] === 'endnote-ref' || (name === 'a' && classes(attributes).includes('vm-note-ref'));
}

export function bodySections(bodyHtml: string): TocEntry[] {
  const sections: TocEntry[] = [];
  const open: OpenElement[] = [];
  let heading: { id: string; level: SectionLevel; text: string[]; depth: number } | null = null;

  const finishHeading = (): void => {
    if (heading === null) return;
    // A heading without text has no entry to show.
    const title = heading.text.join('').replace(/\s+/g, ' ').trim();
    if (title !== '') sections.push({ id: heading.id, title, level: heading.level });
    heading = null;
  };

  for (const token of tokenizeHtml(bodyHtml)) {
    const parent = open[open.length - 1];
    if (token.kind === 'text') {
      if (heading !== null && !(parent?.inNoteCall ?? false)) heading.text.push(token.text);
    } else if (token.kind === 'start') {
      if (VOID.has(token.name)) continue;
      const element: OpenElement = {
        name: token.name,
        inEndnotes: (parent?.inEndnotes ?? false) || isEndnotes(token.attributes),
        inNoteCall: (parent?.inNoteCall ?? false) || isNoteCall(token.name, token.attributes),
      };
      open.push(element);
      const level = HEADING.exec(token.name)?.[1];
      const id = token.attributes.id?.trim() ?? '';
      if (heading === null && level !== undefined && id !== '' && !element.inEndnotes) {
        heading = { id, level: Math.min(Number(level), 3) as SectionLevel, text: [], depth: open.length };
      }
    } else if (token.kind === 'end') {
      // An end tag closes the nearest open element of its name and everything opened inside it.
      const at = open.map((element) => element.name).lastIndexOf(token.name);
      if (at < 0) continue;
      open.length = at;
      if (heading !== null && open.length < heading.depth) finishHeading();
    }
  }
  finishHeading();
  return sections;
}
