// Rich text as the editor stores it: pasted or typed inline HTML is cut down to the few inline
// elements and attributes of the body format, then put in one canonical shape, so that two ways of
// writing the same text give the same markup.

import { documentIdForm, sanitiseTree, type AttributeRule, type SanitiserPolicy } from '../html-sanitiser';
import { attributeIs, EDITOR_MARKS } from './editor-dom';

const keep: AttributeRule = (value) => value;
const CLASS_NAME = /^[a-z0-9_-]+$/i;
const IN_DOCUMENT_LINK = /^#[A-Za-z0-9_.:-]+$/;
const DATA_ATTRIBUTE = /^data-vm-[a-z0-9_-]+$/;
const CONTROL = /[\u0000-\u001f\u007f-\u009f]/g;

const INLINE_POLICY: SanitiserPolicy = {
  droppedElements: new Set(),
  // `b` and `i` stay long enough to be renamed by the normalisation.
  keptElements: new Set(['strong', 'em', 'b', 'i', 'sup', 'sub', 'span', 'br', 'a']),
  foreignElementsByName: true,
  attributes: new Map([
    [
      '*',
      new Map<string, AttributeRule>([
        ['class', (value) => value.split(/\s+/).filter((name) => CLASS_NAME.test(name)).join(' ') || null],
        ['id', (value) => documentIdForm(value) || null],
        ['href', (value) => (IN_DOCUMENT_LINK.test(value.trim()) ? value.trim() : null)],
        ['aria-hidden', keep],
        ...EDITOR_MARKS.map((mark): [string, AttributeRule] => [mark, () => null]),
      ]),
    ],
  ]),
  attributePatterns: [[DATA_ATTRIBUTE, (value) => value.replace(CONTROL, '').trim() || null]],
  otherAttributes: 'removed',
};

/** Replaces the children of `target` by the clean, normalised form of `html`. */
export function replaceInlineContent(target: Element, html: string): void {
  const holder = target.ownerDocument.createElement('span');
  holder.innerHTML = html;
  const clean = sanitiseTree(holder, INLINE_POLICY) ?? holder;
  // Ids stay unique in the body: a pasted id that another element already carries goes.
  const body = target.ownerDocument.body;
  for (const named of clean.querySelectorAll('[id]')) {
    const owner = body.querySelector(attributeIs('id', named.id));
    if (owner !== null && !target.contains(owner)) named.removeAttribute('id');
  }
  target.replaceChildren(...clean.childNodes);
  normaliseInline(target);
}

const RENAMED: Record<string, string> = { B: 'strong', I: 'em' };

function isBareMark(node: Node | null, tag: string): node is Element {
  return node !== null && node.nodeType === 1 && (node as Element).tagName === tag && (node as Element).attributes.length === 0;
}

function isBlankText(node: Node): boolean {
  return node.nodeType === 3 && (node.textContent ?? '').trim() === '';
}

/** Joins each attribute-less `strong` or `em` with the next one of its name when only blanks stand between. */
function mergeNeighbours(parent: Element): void {
  let node = parent.firstChild;
  while (node !== null) {
    if (node.nodeType === 1 && (node as Element).attributes.length === 0 && ['STRONG', 'EM'].includes((node as Element).tagName)) {
      const mark = node as Element;
      let between: ChildNode[] = [];
      let next: ChildNode | null = mark.nextSibling;
      while (next !== null && isBlankText(next)) {
        between.push(next);
        next = next.nextSibling;
      }
      if (isBareMark(next, mark.tagName)) {
        if (between.length > 0) mark.append(' ');
        for (const gap of between) gap.remove();
        mark.append(...next.childNodes);
        next.remove();
        between = [];
        continue;
      }
    }
    node = node.nextSibling;
  }
}

/** Puts the inline content of `element` in canonical form, in place. */
export function normaliseInline(element: Element): void {
  for (const old of [...element.querySelectorAll('b, i')]) {
    const renamed = element.ownerDocument.createElement(RENAMED[old.tagName] as string);
    for (const { name, value } of old.attributes) renamed.setAttribute(name, value);
    renamed.append(...old.childNodes);
    old.replaceWith(renamed);
  }
  for (const span of [...element.querySelectorAll('span')]) if (span.attributes.length === 0) span.replaceWith(...span.childNodes);
  // Deepest first, so that a merge inside a mark is done before the mark itself is compared.
  const parents = [element, ...element.querySelectorAll('*')].reverse();
  for (const parent of parents) mergeNeighbours(parent);
  element.normalize();
}
