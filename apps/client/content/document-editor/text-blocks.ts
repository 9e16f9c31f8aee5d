// Operations on text blocks and headings: their content, semantic type, size, alignment, spacing,
// the empty paragraphs and blank lines around them, and the heading level.

import type { HtmlDocument } from '../documents';
import {
  EDITOR_KIND,
  EDITOR_PART_ID,
  editElement,
  headingParts,
  headingTitle,
  isBlank,
  markCreated,
  markHeadingParts,
  retag,
  blockOf,
  setOrRemove,
  type EditOptions,
  type HeadingLevel,
} from './editor-dom';
import { replaceInlineContent } from './inline-html';

export const SEMANTIC_TYPES = ['normal', 'iast', 'devanagari', 'translation', 'instruction', 'explanation'] as const;
export type SemanticType = (typeof SEMANTIC_TYPES)[number];
export const TEXT_SIZES = ['small', 'normal', 'large', 'xlarge'] as const;
export type TextSize = (typeof TEXT_SIZES)[number];
export const ALIGNMENTS = ['auto', 'left', 'center', 'right'] as const;
export type Alignment = (typeof ALIGNMENTS)[number];
export const SPACINGS = ['auto', 'none', 'small', 'normal', 'large', 'xlarge'] as const;
export type Spacing = (typeof SPACINGS)[number];
export type Edge = 'before' | 'after';

export const LAYER_CLASSES: Record<Exclude<SemanticType, 'normal'>, string> = {
  iast: 'vm-mantra',
  devanagari: 'vm-devanagari',
  translation: 'vm-translation',
  instruction: 'vm-instruction',
  explanation: 'vm-explanation',
};
const ALL_LAYER_CLASSES = Object.values(LAYER_CLASSES);

const isText = (target: Element) => target.getAttribute(EDITOR_KIND) === 'text';

export function editText(document: HtmlDocument, editorId: string, html: string, partId?: string, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target, context) => {
      const kind = target.getAttribute(EDITOR_KIND);
      if (kind !== 'text' && kind !== 'heading') return false;
      const part = partId === undefined ? target : headingParts(target).find((candidate) => candidate.getAttribute(EDITOR_PART_ID) === partId);
      if (part === undefined) return false;
      replaceInlineContent(part, html);
      // Shared icons and images written into the text become selectable like the others.
      markCreated(context, part);
      return true;
    },
    options,
  );
}

export function setSemanticType(document: HtmlDocument, editorId: string, type: SemanticType, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target) => {
      if (!isText(target)) return false;
      target.classList.remove(...ALL_LAYER_CLASSES);
      if (type === 'normal') {
        target.removeAttribute('data-vm-layer');
      } else {
        target.setAttribute('data-vm-layer', type);
        target.classList.add(LAYER_CLASSES[type]);
      }
      if (target.tagName === 'P') target.classList.add('vm-paragraph');
      return true;
    },
    options,
  );
}

export function setTextSize(document: HtmlDocument, editorId: string, size: TextSize, options?: EditOptions): HtmlDocument {
  return editElement(document, editorId, (target) => isText(target) && (setOrRemove(target, 'data-vm-text-size', size, 'normal'), true), options);
}

export function setTextAlignment(document: HtmlDocument, editorId: string, alignment: Alignment, options?: EditOptions): HtmlDocument {
  return editElement(document, editorId, (target) => isText(target) && (setOrRemove(target, 'data-vm-text-align', alignment, 'auto'), true), options);
}

/** The element that carries a block's spacing: the block itself, or a figure, wrapper or paragraph around an image or table. */
export function spacedBlockOf(target: Element): Element | null {
  return target.getAttribute(EDITOR_KIND) === 'cell' ? null : blockOf(target);
}

export function setSpacing(document: HtmlDocument, editorId: string, edge: Edge, spacing: Spacing, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target) => {
      const block = spacedBlockOf(target);
      if (block === null) return false;
      setOrRemove(block, `data-vm-space-${edge}`, spacing, 'auto');
      return true;
    },
    options,
  );
}

export function isEmptyParagraph(element: Element | null): element is Element {
  return element !== null && element.tagName === 'P' && isBlank(element);
}

/** The consecutive empty paragraphs right before or after a block, nearest first. */
export function emptyParagraphsAround(block: Element, edge: Edge): Element[] {
  const found: Element[] = [];
  let next = edge === 'before' ? block.previousElementSibling : block.nextElementSibling;
  while (isEmptyParagraph(next)) {
    found.push(next);
    next = edge === 'before' ? next.previousElementSibling : next.nextElementSibling;
  }
  return found;
}

export function removeEmptyBlocks(document: HtmlDocument, editorId: string, edge: Edge, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target) => {
      const block = spacedBlockOf(target);
      const empty = block === null ? [] : emptyParagraphsAround(block, edge);
      for (const paragraph of empty) paragraph.remove();
      return empty.length > 0;
    },
    options,
  );
}

function isBlankLine(node: Node | null): node is Node {
  return node !== null && ((node.nodeType === 3 && (node.textContent ?? '').trim() === '') || (node.nodeType === 1 && (node as Element).tagName === 'BR'));
}

/** The line breaks and blank text at the start or the end of a paragraph. */
export function blankLinesAt(paragraph: Element, edge: Edge): Node[] {
  const found: Node[] = [];
  let node = edge === 'before' ? paragraph.firstChild : paragraph.lastChild;
  while (isBlankLine(node)) {
    found.push(node);
    node = edge === 'before' ? node.nextSibling : node.previousSibling;
  }
  return found;
}

export function removeBlankLines(document: HtmlDocument, editorId: string, edge: Edge, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target) => {
      if (target.tagName !== 'P') return false;
      const blank = blankLinesAt(target, edge);
      for (const node of blank) (node as ChildNode).remove();
      return blank.length > 0;
    },
    options,
  );
}

// ---------------------------------------------------------------------------------------------
// Heading level.

export type HeadingChoice = HeadingLevel | 'normal';

const HEADING_CLASSES = [
  'vm-document-title',
  'vm-section-title',
  'vm-section-title-major',
  'vm-section-title-minor',
  'vm-subsection-title',
  'doc-section',
  'doc-section-1',
  'doc-section-2',
  'doc-section-3',
  ...ALL_LAYER_CLASSES,
];
const LEVEL_TAG: Record<HeadingChoice, string> = { document: 'h1', '1': 'h2', '2': 'h2', '3': 'h3', normal: 'p' };
export const LEVEL_CLASSES: Record<HeadingLevel, string[]> = {
  document: ['vm-document-title'],
  '1': ['vm-section-title', 'vm-section-title-major'],
  '2': ['vm-section-title'],
  '3': ['vm-section-title', 'vm-section-title-minor'],
};
const PRESENTATION = ['data-vm-text-size', 'data-vm-text-align', 'data-vm-space-before', 'data-vm-space-after'];

const MAX_SLUG = 72;

/** A heading id from its text: letters and digits without accents, in lower case, joined by "-". */
export function slug(text: string): string {
  const plain = text
    .normalize('NFKD')
    .replace(/\p{M}/gu, '')
    .toLocaleLowerCase('fr')
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, MAX_SLUG)
    .replace(/-+$/, '');
  return plain === '' ? 'section' : plain;
}

/** `base`, else `base-2`, `base-3`, … the first id the body does not use. */
export function uniqueId(root: Element, base: string): string {
  const taken = new Set([...root.querySelectorAll('[id]')].map((element) => element.id));
  if (root.id !== '') taken.add(root.id);
  if (!taken.has(base)) return base;
  let n = 2;
  while (taken.has(`${base}-${n}`)) n += 1;
  return `${base}-${n}`;
}

/** Turns a new or converted element into a heading of a level, with an id when it has none. */
export function makeHeading(element: Element, level: HeadingLevel, root: Element): Element {
  const heading = retag(element, LEVEL_TAG[level]);
  heading.setAttribute('data-vm-heading', level);
  heading.setAttribute(EDITOR_KIND, 'heading');
  for (const name of PRESENTATION) heading.removeAttribute(name);
  heading.classList.add(...LEVEL_CLASSES[level]);
  if (heading.id === '') heading.id = uniqueId(root, slug(headingTitle(heading)));
  markHeadingParts(heading);
  return heading;
}

export function setHeadingLevel(document: HtmlDocument, editorId: string, level: HeadingChoice, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target, context) => {
      const kind = target.getAttribute(EDITOR_KIND);
      if (kind !== 'heading' && !(kind === 'text' && target.tagName === 'P')) return false;
      target.classList.remove(...HEADING_CLASSES);
      target.removeAttribute('data-vm-layer');
      if (level !== 'normal') {
        // The plain paragraph class a heading got when it was made a paragraph goes with it.
        target.classList.remove('vm-paragraph');
        makeHeading(target, level, context.root);
        return true;
      }
      const paragraph = retag(target, 'p');
      paragraph.removeAttribute('data-vm-heading');
      paragraph.setAttribute(EDITOR_KIND, 'text');
      paragraph.classList.add('vm-paragraph');
      for (const part of paragraph.querySelectorAll(`[${EDITOR_PART_ID}]`)) part.removeAttribute(EDITOR_PART_ID);
      return true;
    },
    options,
  );
}
