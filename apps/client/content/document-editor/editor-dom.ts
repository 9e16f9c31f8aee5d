// The editor's view of a document body: a detached tree parsed from `bodyHtml`, the editor marks
// that name its editable elements, the one way an operation runs (parse, change, serialise,
// recompute the title and the table of contents), and the small pieces of the body format every
// operation shares (blocks, blank content, new images). Nothing here touches the page's live document.

import { ASSET_URL_PREFIX, type HtmlDocument, type SectionLevel, type TocEntry } from '../documents';

/** Parses an HTML text into a detached document; the web view's DOMParser by default. */
export type ParseHtml = (html: string) => Document;

export const defaultParser: ParseHtml = (html) => new DOMParser().parseFromString(html, 'text/html');

export const EDITOR_ID = 'data-vm-editor-id';
export const EDITOR_KIND = 'data-vm-editor-kind';
export const EDITOR_PART_ID = 'data-vm-editor-part-id';
export const EDITOR_MARKS = [EDITOR_ID, EDITOR_KIND, EDITOR_PART_ID] as const;

export type EditorKind = 'table' | 'cell' | 'image' | 'heading' | 'text';

const ENDNOTES = '[data-vm-role="endnotes"], .vm-endnotes, .vm-notes';
const IMAGE = 'img, [data-vm-image], [data-vm-icon]';
const MARKABLE = `table, td, th, h1, h2, h3, h4, h5, h6, p, li, figcaption, ${IMAGE}`;
const HEADING_TAG = /^H[1-6]$/;

/** The kind an element is edited as, or null when it is not editable on its own. */
export function kindOf(element: Element): EditorKind | null {
  if (element.matches(IMAGE)) return 'image';
  const tag = element.tagName;
  if (tag === 'TABLE') return 'table';
  if (tag === 'TD' || tag === 'TH') return 'cell';
  if (HEADING_TAG.test(tag)) return 'heading';
  if (tag === 'P' || tag === 'LI' || tag === 'FIGCAPTION') return 'text';
  return null;
}

export function inEndnotes(element: Element): boolean {
  return element.closest(ENDNOTES) !== null;
}

/** A body being edited: its root element and a source of fresh editor ids. */
export interface EditContext {
  readonly root: Element;
  /** A random UUID; `crypto.randomUUID` by default. */
  readonly uuid: () => string;
}

/** Marks a created element and everything editable inside it with fresh `e-new-…` ids. */
export function markCreated(context: EditContext, element: Element): void {
  const unmarked = [element, ...element.querySelectorAll(MARKABLE)].filter((candidate) => kindOf(candidate) !== null && !candidate.hasAttribute(EDITOR_ID));
  if (unmarked.length === 0) return;
  const taken = new Set([...context.root.querySelectorAll(`[${EDITOR_ID}]`)].map((marked) => marked.getAttribute(EDITOR_ID)));
  for (const candidate of unmarked) {
    const kind = kindOf(candidate) as EditorKind;
    let id: string;
    do id = `e-new-${context.uuid()}`;
    while (taken.has(id));
    taken.add(id);
    candidate.setAttribute(EDITOR_ID, id);
    candidate.setAttribute(EDITOR_KIND, kind);
  }
}

/** Gives every editable element outside the endnotes `e1`, `e2`, … in document order, and heading parts their ids. */
export function assignEditorMarks(root: Element): void {
  let next = 1;
  for (const element of root.querySelectorAll(MARKABLE)) {
    const kind = kindOf(element);
    if (kind === null || inEndnotes(element)) continue;
    element.setAttribute(EDITOR_ID, `e${next}`);
    element.setAttribute(EDITOR_KIND, kind);
    next += 1;
    if (kind === 'heading') markHeadingParts(element);
  }
}

export function markHeadingParts(heading: Element): void {
  const id = heading.id;
  headingParts(heading).forEach((part, index) => {
    if (id === '') part.removeAttribute(EDITOR_PART_ID);
    else part.setAttribute(EDITOR_PART_ID, `${id}-p${index + 1}`);
  });
}

export function headingParts(heading: Element): Element[] {
  return [...heading.children].filter((child) => child.classList.contains('vm-title-part'));
}

export function removeEditorMarks(root: Element): void {
  for (const mark of EDITOR_MARKS) {
    for (const element of root.querySelectorAll(`[${mark}]`)) element.removeAttribute(mark);
    root.removeAttribute(mark);
  }
}

/** A selector for elements whose attribute has exactly this value. */
export function attributeIs(name: string, value: string): string {
  return `[${name}="${value.replace(/["\\]/g, '\\$&')}"]`;
}

export function findByEditorId(root: Element, id: string): Element | null {
  return root.querySelector(attributeIs(EDITOR_ID, id));
}

/** The body's root element: the first element of the parsed body. */
export function parseBody(bodyHtml: string, parse: ParseHtml): { body: HTMLElement; root: Element | null } {
  const body = parse(bodyHtml).body;
  return { body, root: body.firstElementChild };
}

// ---------------------------------------------------------------------------------------------
// Title and table of contents.

const DOCUMENT_HEADING = '.vm-document-title, [data-vm-heading="document"]';
const NOTE_CALL = 'a.vm-note-ref, [data-vm-role="endnote-ref"]';
const STEP_NUMBER = '.vm-step-number, [data-vm-role="section-number"]';
const TITLE_SEPARATOR = '.vm-title-separator';

/** The level a heading is edited at. */
export type HeadingLevel = 'document' | '1' | '2' | '3';

export function headingLevel(heading: Element): HeadingLevel {
  const declared = heading.getAttribute('data-vm-heading');
  if (declared === 'document' || declared === '1' || declared === '2' || declared === '3') return declared;
  const classes = heading.classList;
  if (classes.contains('vm-document-title') || heading.tagName === 'H1') return 'document';
  if (classes.contains('vm-section-title-major')) return '1';
  if (classes.contains('vm-section-title-minor') || /^H[3-6]$/.test(heading.tagName)) return '3';
  return '2';
}

/**
 * A heading's text as a table of contents shows it: no step numbers, part letters or note calls,
 * and its layered forms separated as the reader separates them (" – ", a translation only spaced).
 */
export function headingTitle(heading: Element): string {
  const copy = heading.cloneNode(true) as Element;
  for (const hidden of copy.querySelectorAll(`${NOTE_CALL}, ${STEP_NUMBER}, ${TITLE_SEPARATOR}, .vm-composition-part-letter`)) hidden.remove();
  let first = true;
  for (const part of headingParts(copy)) {
    if (part.getAttribute('data-vm-layer') === 'translation') part.before(' ');
    else if (first) first = false;
    else part.before(' – ');
  }
  return (copy.textContent ?? '').replace(/\s+/g, ' ').trim();
}

const SECTION_LEVEL: Record<HeadingLevel, SectionLevel> = { document: 1, '1': 1, '2': 2, '3': 3 };

/** The title and table of contents the headings give; `titleOf` may answer a heading's title from what it knows. */
export function recomputeOutline(
  root: Element,
  document: HtmlDocument,
  titleOf: (heading: Element) => string = headingTitle,
): Pick<HtmlDocument, 'title' | 'sections'> {
  const titleHeading = root.querySelector(DOCUMENT_HEADING) ?? root.querySelector('h1');
  const titleText = titleHeading === null ? '' : titleOf(titleHeading);
  const sections: TocEntry[] = [];
  const seen = new Set<string>();
  for (const heading of root.querySelectorAll('h1[id], h2[id], h3[id], h4[id], h5[id], h6[id]')) {
    const id = heading.id.trim();
    if (id === '' || seen.has(id) || inEndnotes(heading)) continue;
    const title = titleOf(heading);
    // A heading without text has nothing to list.
    if (title === '') continue;
    seen.add(id);
    sections.push({ id, title, level: SECTION_LEVEL[headingLevel(heading)] });
  }
  return { title: titleText === '' ? document.title : titleText, sections };
}

/** Layers the body uses that the document does not declare yet, added after the declared ones. */
export function declaredLayers(root: Element, layers: readonly string[]): string[] {
  const all = [...layers];
  for (const element of root.querySelectorAll('[data-vm-layer]')) {
    const layer = element.getAttribute('data-vm-layer') ?? '';
    if (layer !== '' && !all.includes(layer)) all.push(layer);
  }
  return all;
}

/** Removing an element's last class leaves an empty attribute behind: it goes. */
export function cleanEmptyClasses(elements: Iterable<Element>): void {
  for (const element of elements) if (element.getAttribute('class')?.trim() === '') element.removeAttribute('class');
}

/** The document around a changed body. */
export function withBody(document: HtmlDocument, body: HTMLElement, root: Element): HtmlDocument {
  cleanEmptyClasses([root, ...root.querySelectorAll('[class]')]);
  return { ...document, bodyHtml: body.innerHTML, layers: declaredLayers(root, document.layers), ...recomputeOutline(root, document) };
}

/** A parsed body kept between changes, which runs a change on a document's body itself; null when it cannot hold that body. */
export interface BodyEditor {
  edit(document: HtmlDocument, change: (context: EditContext) => boolean, uuid: () => string): HtmlDocument | null;
}

export interface EditOptions {
  readonly parse?: ParseHtml;
  readonly uuid?: () => string;
  /** Runs the change on a kept tree instead of a fresh parse: the same document comes out. */
  readonly tree?: BodyEditor;
}

/**
 * Runs a change on the body. The change returns false when it does nothing (a guard refused it):
 * the same document comes back then, untouched.
 */
export function editBody(document: HtmlDocument, change: (context: EditContext) => boolean, options: EditOptions = {}): HtmlDocument {
  const uuid = options.uuid ?? (() => crypto.randomUUID());
  const kept = options.tree?.edit(document, change, uuid);
  if (kept != null) return kept;
  const { body, root } = parseBody(document.bodyHtml, options.parse ?? defaultParser);
  if (root === null) return document;
  return change({ root, uuid }) ? withBody(document, body, root) : document;
}

/** Runs a change on the element an editor id names; an unknown id changes nothing. */
export function editElement(
  document: HtmlDocument,
  editorId: string,
  change: (target: Element, context: EditContext) => boolean,
  options: EditOptions = {},
): HtmlDocument {
  return editBody(
    document,
    (context) => {
      const target = findByEditorId(context.root, editorId);
      return target !== null && change(target, context);
    },
    options,
  );
}

/** Rebuilds an element under another tag with the same attributes and children. */
export function retag(element: Element, tag: string): Element {
  if (element.tagName.toLowerCase() === tag) return element;
  const rebuilt = element.ownerDocument.createElement(tag);
  for (const { name, value } of element.attributes) rebuilt.setAttribute(name, value);
  rebuilt.append(...element.childNodes);
  element.replaceWith(rebuilt);
  return rebuilt;
}

/** True when a node holds no text but blanks, and no element other than line breaks. */
export function isBlank(node: Node): boolean {
  if (node.nodeType === 3) return (node.textContent ?? '').trim() === '';
  if (node.nodeType !== 1) return true;
  const element = node as Element;
  if (element.tagName === 'BR') return true;
  if (element.matches(`${IMAGE}, hr, [data-vm-play-ref]`)) return false;
  return [...element.childNodes].every(isBlank);
}

/** Sets an attribute, or removes it for the value meaning "nothing set". */
export function setOrRemove(element: Element, name: string, value: string, absent: string): void {
  if (value === absent) element.removeAttribute(name);
  else element.setAttribute(name, value);
}

const MEDIA_WRAPPER = 'div.vm-media, p.vm-media';

/**
 * The element that moves, spaces and is deleted for a selection: a table's wrapper when it holds
 * only that table, an image's figure, else its paragraph, else the element itself.
 */
export function blockOf(target: Element): Element {
  const kind = target.getAttribute(EDITOR_KIND);
  if (kind === 'table') {
    const wrapper = target.parentElement;
    return wrapper !== null && wrapper.classList.contains('vm-table-wrap') && wrapper.children.length === 1 ? wrapper : target;
  }
  if (kind === 'image') {
    if (target.tagName === 'FIGURE') return target;
    return target.closest('figure') ?? target.closest(`p, ${MEDIA_WRAPPER}`) ?? target;
  }
  return target;
}

export function paragraph(owner: Document, text: string): HTMLElement {
  const element = owner.createElement('p');
  element.className = 'vm-paragraph';
  element.textContent = text;
  return element;
}

export function assetUrl(key: string): string {
  return ASSET_URL_PREFIX + encodeURIComponent(key);
}

export function documentImage(owner: Document, key: string): HTMLElement {
  const image = owner.createElement('img');
  image.className = 'vm-image';
  image.setAttribute('src', assetUrl(key));
  image.setAttribute('alt', '');
  image.setAttribute('loading', 'lazy');
  return image;
}
