// The parsed body an editing session keeps between operations, so that one change costs what it
// touches rather than the whole body. Operations change the tree in place; a mutation observer
// says what they touched, and only that is serialised again (every untouched element keeps the
// text it had), cleaned of empty classes, looked at for new layers and, when a heading may have
// changed, outlined again. Undo and redo re-parse the one element around a change.
//
// The tree is always what parsing its document's text gives, so that the next operation sees what
// it would see on a freshly parsed body: a change the parser would not give back as it stands (a
// block inside a paragraph or a heading, text nodes side by side, a cell outside a row) makes the
// tree parse the new text whole, and so does an undo whose result does not serialise to the
// expected text.

import type { HtmlDocument } from '../documents';
import {
  cleanEmptyClasses,
  declaredLayers,
  defaultParser,
  EDITOR_MARKS,
  headingTitle,
  parseBody,
  recomputeOutline,
  removeEditorMarks,
  withBody,
  type BodyEditor,
  type EditContext,
  type ParseHtml,
} from './editor-dom';

const OUTLINE = 'h1, h2, h3, h4, h5, h6, .vm-document-title, [data-vm-heading="document"]';
const OUTLINE_ATTRIBUTES = new Set(['class', 'id', 'data-vm-heading', 'data-vm-role', 'data-vm-layer']);
const HEADING_TAGS = new Set(['H1', 'H2', 'H3', 'H4', 'H5', 'H6']);
/** Elements whose start tag closes an open paragraph, or that never sit inside one as they are. */
const CLOSES_PARAGRAPH = new Set([
  'ADDRESS', 'ARTICLE', 'ASIDE', 'BLOCKQUOTE', 'CENTER', 'DETAILS', 'DIALOG', 'DIR', 'DIV', 'DL', 'DD', 'DT', 'FIELDSET', 'FIGCAPTION',
  'FIGURE', 'FOOTER', 'FORM', 'HEADER', 'HGROUP', 'HR', 'LI', 'LISTING', 'MAIN', 'MENU', 'NAV', 'OL', 'P', 'PLAINTEXT', 'PRE', 'SEARCH',
  'SECTION', 'SUMMARY', 'TABLE', 'UL', 'XMP', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6',
]);
/** Where each table part may stand; anything else in a table but outside a cell is moved by the parser. */
const TABLE_PARENTS: Record<string, readonly string[]> = {
  CAPTION: ['TABLE'],
  COLGROUP: ['TABLE'],
  COL: ['COLGROUP'],
  TBODY: ['TABLE'],
  THEAD: ['TABLE'],
  TFOOT: ['TABLE'],
  TR: ['TBODY', 'THEAD', 'TFOOT'],
  TD: ['TR'],
  TH: ['TR'],
};
const TABLE_CONTEXT = new Set(['TABLE', 'TBODY', 'THEAD', 'TFOOT', 'TR', 'COLGROUP']);
/** Elements the parser treats apart (raw text, forms, foreign content): never judged, always re-parsed. */
const PARSED_APART = new Set(['TEMPLATE', 'SCRIPT', 'STYLE', 'NOSCRIPT', 'TEXTAREA', 'TITLE', 'IFRAME', 'NOEMBED', 'NOFRAMES', 'SELECT', 'OPTION', 'OPTGROUP', 'BUTTON', 'INPUT', 'svg', 'math', 'SVG', 'MATH']);

/** A node's text as the engine writes it, and the length of that text without the editor marks. */
interface Serialised {
  readonly html: string;
  readonly bare: number;
}

/** The element around one change, before and after it, found again by its place under the body. */
interface Change {
  readonly from: number;
  readonly path: readonly number[];
  readonly before: string;
  readonly after: string;
}

const bareLengths = new WeakMap<HtmlDocument, number>();

/** The length of a document's body without the editor marks, for a document a working tree has held. */
export function bareBodyLength(document: HtmlDocument): number | undefined {
  return bareLengths.get(document);
}

let lastSerial = 0;
const serials = new WeakMap<HtmlDocument, number>();
function serialOf(document: HtmlDocument): number {
  let serial = serials.get(document);
  if (serial === undefined) {
    lastSerial += 1;
    serial = lastSerial;
    serials.set(document, serial);
  }
  return serial;
}

function elementsOf(node: Node): Element[] {
  if (node.nodeType !== 1) return [];
  const element = node as Element;
  return [element, ...element.querySelectorAll('*')];
}

/** True when parsing this element's place would give it back as it stands. */
function parsesInPlace(element: Element): boolean {
  const tag = element.tagName;
  const parent = element.parentElement;
  if (parent === null) return true;
  if (PARSED_APART.has(tag) || element.closest('template, pre, textarea, listing, svg, math') !== null) return false;
  const allowed = TABLE_PARENTS[tag];
  if (allowed !== undefined) return allowed.includes(parent.tagName);
  if (TABLE_CONTEXT.has(parent.tagName)) return false;
  if (CLOSES_PARAGRAPH.has(tag) && parent.closest('p') !== null) return false;
  if (HEADING_TAGS.has(tag) && parent.closest('h1, h2, h3, h4, h5, h6') !== null) return false;
  if ((tag === 'LI' || tag === 'DD' || tag === 'DT') && parent.closest('li, dd, dt') !== null) return false;
  if (tag === 'A' && parent.closest('a') !== null) return false;
  return true;
}

/** True when the children of an element hold no empty text and no two texts side by side. */
function textsAsParsed(element: Element): boolean {
  let previousText = false;
  for (const child of element.childNodes) {
    const text = child.nodeType === 3;
    if (text && (previousText || (child as Text).data === '')) return false;
    if (text && TABLE_CONTEXT.has(element.tagName) && (child as Text).data.trim() !== '') return false;
    previousText = text;
  }
  return true;
}

export class WorkingTree implements BodyEditor {
  #document: HtmlDocument;
  #body: HTMLElement;
  #root: Element;
  readonly #parse: ParseHtml;
  /** The serialisation of nodes as they stand, for those serialised since they last changed. */
  #html = new WeakMap<Node, Serialised>();
  /** The length of the body's text without the editor marks, as last serialised. */
  #bareLength = 0;
  /** Headings' table of contents titles, for those unchanged since they were computed. */
  readonly #titles = new WeakMap<Element, string>();
  /** Documents whose title, table of contents and layers are what their body gives: an operation that touches none of them keeps them. */
  readonly #outlined = new WeakSet<HtmlDocument>();
  /** The change that made a document from the one before it, by the later document. */
  #changes = new WeakMap<HtmlDocument, Change>();
  #observer: MutationObserver;

  private constructor(document: HtmlDocument, body: HTMLElement, root: Element, parse: ParseHtml) {
    this.#document = document;
    this.#body = body;
    this.#root = root;
    this.#parse = parse;
    this.#observer = this.#observe();
    this.#serialise(new Set([root, body]));
    bareLengths.set(document, this.#bareLength);
    this.#checkOutline(document);
  }

  /** Notes a document as outlined when its title, table of contents and layers are what the tree gives. */
  #checkOutline(document: HtmlDocument): void {
    const outline = recomputeOutline(this.#root, document, this.#titleOf);
    const layers = declaredLayers(this.#root, document.layers);
    const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);
    if (same(outline, { title: document.title, sections: document.sections }) && same(layers, document.layers)) this.#outlined.add(document);
  }

  /** A tree for a document as the editor holds it (opened), or null for a body without a root element. */
  static open(document: HtmlDocument, parse: ParseHtml = defaultParser): WorkingTree | null {
    const { body, root } = parseBody(document.bodyHtml, parse);
    return root === null ? null : new WorkingTree(document, body, root, parse);
  }

  get document(): HtmlDocument {
    return this.#document;
  }

  get root(): Element {
    return this.#root;
  }

  #observe(): MutationObserver {
    const observer = new MutationObserver(() => undefined);
    observer.observe(this.#body, { subtree: true, childList: true, attributes: true, attributeOldValue: true, characterData: true });
    return observer;
  }

  /** Parses a document's text whole: the tree then is that document. */
  #reset(document: HtmlDocument): boolean {
    const { body, root } = parseBody(document.bodyHtml, this.#parse);
    if (root === null) return false;
    this.#observer.disconnect();
    this.#body = body;
    this.#root = root;
    this.#html = new WeakMap();
    this.#changes = new WeakMap();
    this.#document = document;
    this.#observer = this.#observe();
    this.#serialise(new Set([root, body]));
    bareLengths.set(document, this.#bareLength);
    this.#checkOutline(document);
    return true;
  }

  /** Brings the tree to a document: along a recorded change when there is one, else by parsing it; false for a body without a root element. */
  moveTo(document: HtmlDocument): boolean {
    const current = this.#document;
    if (document === current) return true;
    const back = this.#changes.get(current);
    const forward = this.#changes.get(document);
    const moved =
      back !== undefined && back.from === serialOf(document)
        ? this.#replaceAt(back.path, back.before)
        : forward !== undefined && forward.from === serialOf(current) && this.#replaceAt(forward.path, forward.after);
    if (!moved && document.bodyHtml !== current.bodyHtml) return this.#reset(document);
    this.#document = document;
    bareLengths.set(document, this.#bareLength);
    return true;
  }

  /** Replaces the node at a place by what a text parses to there; false when that does not serialise back to the same text. */
  #replaceAt(path: readonly number[], html: string): boolean {
    let node: Node = this.#body;
    for (const index of path) {
      const child: Node | undefined = node.childNodes[index];
      if (child === undefined) return false;
      node = child;
    }
    const parent = node.parentElement;
    if (parent === null) return false;
    const shell = parent.cloneNode(false) as Element;
    shell.innerHTML = html;
    const fresh = shell.firstElementChild;
    if (fresh === null || shell.childNodes.length !== 1 || fresh.outerHTML !== html) return false;
    (node as ChildNode).replaceWith(fresh);
    if (node === this.#root) this.#root = fresh;
    this.#observer.takeRecords();
    const changed = new Set<Element>();
    markUp(parent, changed);
    for (const element of changed) this.#titles.delete(element);
    this.#serialise(changed);
    return true;
  }

  /** Runs a change on the tree of a document; the next document, the same one when the change refused, null for a body without a root element. */
  edit(document: HtmlDocument, change: (context: EditContext) => boolean, uuid: () => string): HtmlDocument | null {
    if (!this.moveTo(document)) return null;
    this.#observer.takeRecords();
    const changed = change({ root: this.#root, uuid });
    const records = this.#observer.takeRecords();
    if (!changed) {
      // A change that refused after touching the tree leaves it off its document.
      if (records.length > 0) this.#reset(document);
      return document;
    }
    if (!records.every((record) => this.#asParsed(record))) {
      const next = withBody(document, this.#body, this.#root);
      this.#reset(next);
      return next;
    }
    const added = records.flatMap((record) => [...record.addedNodes].filter((node) => node.isConnected).flatMap(elementsOf));
    cleanEmptyClasses([...records.filter((record) => record.attributeName === 'class').map((record) => record.target as Element), ...added]);
    const all = [...records, ...this.#observer.takeRecords()];

    const touched = new Set<Element>();
    for (const record of all) {
      const target = record.target.nodeType === 1 ? (record.target as Element) : record.target.parentElement;
      if (target !== null && target.isConnected) markUp(target, touched);
    }
    const anchor = this.#anchorOf(all);
    const before = anchor === null ? undefined : this.#html.get(anchor)?.html;
    for (const element of touched) {
      this.#html.delete(element);
      this.#titles.delete(element);
    }
    for (const record of all) {
      if (record.type === 'characterData') this.#html.delete(record.target);
      for (const node of record.addedNodes) this.#forget(node);
    }
    const bodyHtml = this.#serialise(touched);

    const outlined = this.#outlined.has(document);
    const next: HtmlDocument = {
      ...document,
      bodyHtml,
      layers: !outlined || this.#layersGrow(document, all, added) ? declaredLayers(this.#root, document.layers) : [...document.layers],
      ...(!outlined || outlineMayChange(all) ? recomputeOutline(this.#root, document, this.#titleOf) : { title: document.title, sections: document.sections }),
    };
    this.#outlined.add(next);
    const after = anchor === null ? undefined : this.#html.get(anchor)?.html;
    if (anchor !== null && before !== undefined && after !== undefined) {
      this.#changes.set(next, { from: serialOf(document), path: pathOf(anchor), before, after });
    }
    this.#document = next;
    bareLengths.set(next, this.#bareLength);
    return next;
  }

  #titleOf = (heading: Element): string => {
    let known = this.#titles.get(heading);
    if (known === undefined) {
      known = headingTitle(heading);
      this.#titles.set(heading, known);
    }
    return known;
  };

  /** The nearest element around every change of a step whose text before it is known. */
  #anchorOf(records: readonly MutationRecord[]): Element | null {
    let anchor: Element | null = null;
    for (const record of records) {
      const target = record.target.nodeType === 1 ? (record.target as Element) : record.target.parentElement;
      if (target === null || !target.isConnected) continue;
      anchor = anchor === null ? target : commonAncestor(anchor, target);
    }
    while (anchor !== null && anchor !== this.#body && this.#html.get(anchor) === undefined) anchor = anchor.parentElement;
    return anchor === this.#body ? null : anchor;
  }

  #forget(node: Node): void {
    this.#html.delete(node);
    for (const child of node.childNodes) this.#forget(child);
  }

  /** True when a change leaves the tree as parsing its text would give it. */
  #asParsed(record: MutationRecord): boolean {
    const target = record.target;
    if (!target.isConnected) return true;
    if (record.type === 'characterData') return (target as Text).data !== '';
    if (record.type !== 'childList') return true;
    if (!textsAsParsed(target as Element)) return false;
    for (const node of record.addedNodes) {
      if (!node.isConnected) continue;
      for (const element of elementsOf(node)) if (!parsesInPlace(element) || !textsAsParsed(element)) return false;
    }
    return true;
  }

  #layersGrow(document: HtmlDocument, records: readonly MutationRecord[], added: readonly Element[]): boolean {
    const fresh = (element: Element) => {
      const layer = element.getAttribute('data-vm-layer');
      return layer !== null && layer !== '' && !document.layers.includes(layer);
    };
    return (
      added.some(fresh) ||
      records.some((record) => record.attributeName === 'data-vm-layer' && record.target.isConnected && fresh(record.target as Element))
    );
  }

  /** Serialises the touched elements from their children, every other one from what it was; the body's text. */
  #serialise(touched: ReadonlySet<Element>): string {
    const element = (node: Element): Serialised => {
      let known = this.#html.get(node);
      if (known !== undefined && !touched.has(node)) return known;
      if (touched.has(node) && node.tagName !== 'TEMPLATE' && node.childNodes.length > 0) {
        const inside = children(node);
        const tags = tagsAround(node, inside.html);
        known = { html: tags, bare: tags.length - inside.html.length - bareTagsCut(node) + inside.bare };
      } else {
        const html = node.outerHTML;
        known = { html, bare: html.length - marksLength(node, html) };
      }
      this.#html.set(node, known);
      return known;
    };
    const children = (parent: Element): Serialised => {
      let html = '';
      let bare = 0;
      for (const child of parent.childNodes) {
        let known = child.nodeType === 1 ? element(child as Element) : this.#html.get(child);
        if (known === undefined) {
          const text = leafHtml(child, parent);
          known = { html: text, bare: text.length };
          this.#html.set(child, known);
        }
        html += known.html;
        bare += known.bare;
      }
      return { html, bare };
    };
    const body = children(this.#body);
    this.#bareLength = body.bare;
    return body.html;
  }
}

function markUp(element: Element, touched: Set<Element>): void {
  for (let at: Element | null = element; at !== null && !touched.has(at); at = at.parentElement) touched.add(at);
}

function commonAncestor(a: Element, b: Element): Element | null {
  let at: Element | null = a;
  while (at !== null && !at.contains(b)) at = at.parentElement;
  return at;
}

function pathOf(node: Node): number[] {
  const path: number[] = [];
  for (let at: Node = node; at.parentNode !== null && at.nodeName !== 'BODY'; at = at.parentNode) path.unshift([...at.parentNode.childNodes].indexOf(at as ChildNode));
  return path;
}

/** An element's own tags around a serialised inside, as the engine writes them. */
function tagsAround(element: Element, inside: string): string {
  const shell = (element.cloneNode(false) as Element).outerHTML;
  const close = shell.lastIndexOf('</');
  return close < 0 ? shell + inside : shell.slice(0, close) + inside + shell.slice(close);
}

const MARKED = EDITOR_MARKS.map((mark) => `[${mark}]`).join(', ');

/** How much of an element's text is editor marks. */
function marksLength(element: Element, html: string): number {
  if (!element.matches(MARKED) && element.querySelector(MARKED) === null) return 0;
  const bare = element.cloneNode(true) as Element;
  removeEditorMarks(bare);
  return html.length - bare.outerHTML.length;
}

/** How much of an element's own tags is editor marks. */
function bareTagsCut(element: Element): number {
  if (!element.matches(MARKED)) return 0;
  const shell = element.cloneNode(false) as Element;
  const length = shell.outerHTML.length;
  for (const mark of EDITOR_MARKS) shell.removeAttribute(mark);
  return length - shell.outerHTML.length;
}

/** A text or comment as the engine writes it under its parent. */
function leafHtml(node: Node, parent: Element): string {
  const shell = parent.cloneNode(false) as Element;
  shell.append(node.cloneNode(false));
  return shell.innerHTML;
}

/** True when a step may change the title or the table of contents: it touched a heading, or what holds one. */
function outlineMayChange(records: readonly MutationRecord[]): boolean {
  const holdsOutline = (node: Node) => node.nodeType === 1 && ((node as Element).matches(OUTLINE) || (node as Element).querySelector(OUTLINE) !== null);
  return records.some((record) => {
    const target = record.target.nodeType === 1 ? (record.target as Element) : record.target.parentElement;
    if (target?.closest(OUTLINE)) return true;
    if (record.type === 'childList') return [...record.addedNodes, ...record.removedNodes].some(holdsOutline);
    if (record.type !== 'attributes' || !OUTLINE_ATTRIBUTES.has(record.attributeName ?? '')) return false;
    const old = record.oldValue ?? '';
    return (target !== null && holdsOutline(target)) || old.split(/\s+/).includes('vm-document-title') || old === 'document';
  });
}
