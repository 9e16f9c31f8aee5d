// The text of a reading once its choices are made: each document occurrence rendered with its own
// `occ-<n>-` id prefix, unselected conditional passages removed, selected local ones unwrapped, and
// selected inclusions replaced by the resolved text of the document or practice they name. Nothing is
// shown unless the whole reading assembles: the first failure is the answer.

import { isHtmlDocument, type SectionLevel, type StructuredDocument, type TocEntry } from '../../content/documents';
import type { Selections } from '../../content/option-groups';
import { occurrenceIdPrefix } from './block-render';
import { within } from './dom-within';
import { parseInert } from './html-document';
import {
  checkInclusion,
  requireDocument,
  requirePractice,
  CONDITION_ATTRIBUTE,
  INCLUDE_ATTRIBUTE,
  INCLUDE_ID_ATTRIBUTE,
  inclusionKind,
  memoisingLoader,
  messageOf,
  missingTargetMessage,
  ReadingFailure,
  selectedChoiceIds,
  type LoadedDocument,
  type ReadingLoader,
  type ReadingRoot,
} from './option-resolution';

export const INCLUSION_CLASS = 'vm-conditional-inclusion';
const ENDNOTES = '[data-vm-role="endnotes"], .vm-endnotes, .vm-notes';

export interface AssembledPart {
  /** `occ-<n>`, counted from 1 within one assembly. */
  occurrenceId: string;
  sourceContentId: string;
  title: string;
  /** The resolved text. */
  html: string;
  /** The document read, an HTML one carrying the resolved text and the sections found in it. */
  document: StructuredDocument;
}

/** The reader's document-to-HTML function for one loaded document and an id prefix. */
export type DocumentRenderer = (loaded: LoadedDocument, prefix: string) => string | Promise<string>;

export type Assembly = { parts: AssembledPart[]; error: null } | { parts: []; error: string };

/** Headings with an id outside the endnotes, as the table of contents lists them. */
export function resolvedSections(root: Element): TocEntry[] {
  const sections: TocEntry[] = [];
  for (const heading of within(root, 'h1, h2, h3, h4, h5, h6')) {
    const id = heading.getAttribute('id');
    if (id === null || id === '' || heading.closest(ENDNOTES) !== null) continue;
    sections.push({
      id,
      title: (heading.textContent ?? '').replace(/\s+/g, ' ').trim(),
      level: Math.min(Number(heading.localName.slice(1)), 3) as SectionLevel,
    });
  }
  return sections;
}

/**
 * Assembles a reading with `selections`. A document root gives one part, a practice root one part per
 * item; `owner` is the document the HTML is parsed in.
 */
export async function assembleReadingText(
  root: ReadingRoot,
  source: ReadingLoader,
  selections: Selections,
  render: DocumentRenderer,
  owner: Document = document,
): Promise<Assembly> {
  const loader = memoisingLoader(source);
  const chosen = selectedChoiceIds(selections);
  let counter = 0;

  /**
   * One occurrence of a document, resolved in `template`: an HTML document keeps its first element
   * only, its root; a block document, which has no conditional elements, keeps all it renders.
   */
  async function occurrence(id: string, path: readonly string[], depth: number): Promise<{ loaded: LoadedDocument; template: HTMLTemplateElement; root: Element | null; n: number }> {
    const key = `document:${id}`;
    checkInclusion(key, path, depth);
    const loaded = await requireDocument(loader, id);
    counter += 1;
    const n = counter;
    const template = parseInert(await render(loaded, occurrenceIdPrefix(n)), owner);
    if (!isHtmlDocument(loaded.document)) return { loaded, template, root: null, n };
    const element = template.content.firstElementChild;
    template.content.replaceChildren(...(element === null ? [] : [element]));
    if (element === null) return { loaded, template, root: null, n };
    const inner = [...path, key];
    // Listed before any change, so an element moved out of an unwrapped passage keeps its turn.
    for (const conditional of element.querySelectorAll(`[${CONDITION_ATTRIBUTE}]`)) {
      // Inside a passage already removed: nothing of it is shown, so nothing of it is loaded.
      if (!element.contains(conditional)) continue;
      const choice = (conditional.getAttribute(CONDITION_ATTRIBUTE) ?? '').trim();
      if (!chosen.has(choice)) {
        conditional.remove();
        continue;
      }
      const kind = inclusionKind(conditional.getAttribute(INCLUDE_ATTRIBUTE)?.trim());
      if (kind === 'local') {
        conditional.replaceWith(...conditional.childNodes);
        continue;
      }
      const targetId = (conditional.getAttribute(INCLUDE_ID_ATTRIBUTE) ?? '').trim();
      if (targetId === '') throw new ReadingFailure(missingTargetMessage(kind, choice));
      const nodes = kind === 'document' ? await documentNodes(targetId, inner, depth + 1) : await practiceNodes(targetId, inner, depth + 1);
      // Made in the template's inert document, and filled by moving nodes, never by parsing again.
      const inclusion = element.ownerDocument.createElement('div');
      inclusion.className = INCLUSION_CLASS;
      inclusion.setAttribute('data-vm-occurrence', `occ-${counter}`);
      inclusion.append(...nodes);
      conditional.replaceWith(inclusion);
    }
    return { loaded, template, root: element, n };
  }

  async function documentNodes(id: string, path: readonly string[], depth: number): Promise<Node[]> {
    return [...(await occurrence(id, path, depth)).template.content.childNodes];
  }

  /** A practice spliced in reads as its items' resolved texts one after the other. */
  async function practiceNodes(id: string, path: readonly string[], depth: number): Promise<Node[]> {
    const key = `practice:${id}`;
    checkInclusion(key, path, depth);
    const practice = await requirePractice(loader, id);
    const nodes: Node[] = [];
    for (const item of practice.items) nodes.push(...(await documentNodes(item, [...path, key], depth + 1)));
    return nodes;
  }

  async function part(id: string, path: readonly string[], depth: number): Promise<AssembledPart> {
    const { loaded, template, root: element, n } = await occurrence(id, path, depth);
    const html = template.innerHTML;
    const document: StructuredDocument = isHtmlDocument(loaded.document)
      ? { ...loaded.document, bodyHtml: html, sections: element === null ? [] : resolvedSections(element) }
      : loaded.document;
    return { occurrenceId: `occ-${n}`, sourceContentId: loaded.id, title: loaded.title, html, document };
  }

  try {
    if (root.kind === 'document') return { parts: [await part(root.id, [], 0)], error: null };
    const key = `practice:${root.id}`;
    checkInclusion(key, [], 0);
    const practice = await requirePractice(loader, root.id);
    const parts: AssembledPart[] = [];
    for (const item of practice.items) parts.push(await part(item, [key], 1));
    return { parts, error: null };
  } catch (failure) {
    return { parts: [], error: messageOf(failure) };
  }
}
