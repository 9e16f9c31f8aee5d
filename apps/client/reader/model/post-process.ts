// What the reader does to the parts once they are on the page: hide the layers the member turned off,
// then, for each HTML part, separate the forms of its titles, let wide tables scroll, prepare images,
// turn note calls into pop-over calls and number the visible steps. Every step can run again on the
// same page (after each change of layers) and leaves it as a single run would.

import { missingImagePlaceholder } from './html-document';
import { isLayerVisible, type LayerVisibility } from './layers';
import { NOTE_RETURN_LABEL, notePopoverTitle } from './note-popover';
import { layerLanguage } from '../../content/sanskrit-language';
import { within } from './dom-within';

export const NATIVE_DOCUMENT_SELECTOR = '.native-html-document';
export const STRUCTURED_DOCUMENT_SELECTOR = '.structured-document';
export const TITLE_SEPARATOR_TEXT = ' – ';
export const NOTE_RETURN_TEXT = '↩ Retour';
/** Marks a link the reader opens as a note pop-over; the view handles its clicks. */
export const NOTE_CALL_SELECTOR = 'a[data-vm-role="endnote-ref"], a.vm-note-ref';

const HEADINGS = 'h1, h2, h3, h4, h5, h6';

const isHidden = (element: Element): boolean => element.closest('[hidden]') !== null;
const isHeading = (element: Element): boolean => /^h[1-6]$/.test(element.localName);

/** Inserts " – " between the visible forms of each title; translations follow without one. */
export function separateTitleParts(root: Element): void {
  for (const title of within(root, '.vm-document-title, .vm-section-title, .vm-subsection-title')) {
    for (const child of [...title.children]) if (child.classList.contains('vm-title-separator')) child.remove();
    let first = true;
    for (const part of [...title.children]) {
      if (!part.classList.contains('vm-title-part') || isHidden(part) || part.getAttribute('data-vm-layer') === 'translation') continue;
      if (first) {
        first = false;
        continue;
      }
      const separator = root.ownerDocument.createElement('span');
      separator.className = 'vm-title-separator';
      separator.setAttribute('aria-hidden', 'true');
      separator.textContent = TITLE_SEPARATOR_TEXT;
      part.before(separator);
    }
  }
}

/** Wraps each table not wrapped yet in a block that scrolls sideways, so the page itself never does. */
export function wrapTables(root: Element): void {
  for (const table of within(root, 'table')) {
    if (table.parentElement?.closest('.vm-table-scroll')) continue;
    const wrapper = root.ownerDocument.createElement('div');
    wrapper.className = 'vm-table-scroll';
    table.replaceWith(wrapper);
    wrapper.append(table);
  }
}

/**
 * Images load lazily; one that fails is replaced, once, by the placeholder of a missing image, so a
 * broken link reads as its alternative text rather than a broken-image glyph.
 */
export function prepareImages(root: Element): void {
  for (const image of within(root, 'img:not([data-vm-image-prepared])')) {
    image.setAttribute('data-vm-image-prepared', 'true');
    image.setAttribute('loading', 'lazy');
    image.setAttribute('decoding', 'async');
    image.classList.add('vm-reader-image');
    image.addEventListener(
      'error',
      () => {
        if (image.parentNode === null) return;
        image.replaceWith(missingImagePlaceholder(image.ownerDocument, image.getAttribute('src') ?? '', image.getAttribute('alt')));
      },
      { once: true },
    );
  }
}

const NOTE_ID = /(?:^|[-_:])(?:note|fn|ftn|footnote|endnote)[-_:]?\d+$/i;

function isNote(link: Element, target: Element): boolean {
  return (
    link.getAttribute('data-vm-role') === 'endnote-ref' ||
    link.classList.contains('vm-note-ref') ||
    target.getAttribute('data-vm-role') === 'endnote' ||
    target.classList.contains('vm-endnote') ||
    target.closest('[data-vm-role="endnotes"], .vm-endnotes') !== null ||
    NOTE_ID.test(target.id)
  );
}

function idTaken(root: Element, id: string, ids: ReadonlyMap<string, Element>): boolean {
  return ids.has(id) || root.ownerDocument.getElementById(id) !== null;
}

/**
 * Marks the note calls of `root`: in-document links whose target is a note (by its marks, its
 * container, or an id such as `fn3` or `chapitre-note-12`). Each call gets an id its note's return
 * link points back to.
 */
export function markNoteCalls(root: Element): void {
  const ids = new Map<string, Element>();
  for (const element of within(root, '[id]')) if (!ids.has(element.id)) ids.set(element.id, element);
  let given = 0;
  for (const link of within(root, 'a[href^="#"]')) {
    const targetId = (link.getAttribute('href') as string).slice(1);
    const target = ids.get(targetId);
    if (target === undefined || !isNote(link, target)) continue;
    link.classList.add('vm-note-ref');
    link.setAttribute('data-vm-role', 'endnote-ref');
    // A bare "1" says nothing to a screen reader.
    link.setAttribute('aria-label', notePopoverTitle(link.textContent ?? ''));
    if (link.id === '') {
      given += 1;
      const base = `${targetId}-ref-${given}`;
      let id = base;
      for (let n = 2; idTaken(root, id, ids); n += 1) id = `${base}-${n}`;
      link.id = id;
      ids.set(id, link);
    }
    target.classList.add('vm-endnote');
    if (!target.hasAttribute('data-vm-role')) target.setAttribute('data-vm-role', 'endnote');
    let back = target.querySelector('a[data-vm-role="endnote-return"], a.vm-endnote-return');
    if (back === null) {
      back = root.ownerDocument.createElement('a');
      back.className = 'vm-endnote-return';
      back.setAttribute('data-vm-role', 'endnote-return');
      back.textContent = NOTE_RETURN_TEXT;
      target.append(back);
    }
    back.setAttribute('href', `#${link.id}`);
    back.setAttribute('data-vm-note-id', targetId);
    back.setAttribute('aria-label', NOTE_RETURN_LABEL);
  }
}

function stepHeading(element: Element): Element | null {
  if (isHeading(element)) return element;
  for (const child of element.children) if (isHeading(child)) return child;
  return element.querySelector(HEADINGS);
}

function numberHolder(heading: Element): Element {
  const holder =
    heading.querySelector('[data-vm-role="section-number"]') ?? [...heading.children].find((child) => child.classList.contains('vm-step-number'));
  if (holder !== undefined) return holder;
  const span = heading.ownerDocument.createElement('span');
  span.className = 'vm-dynamic-section-number';
  span.setAttribute('aria-hidden', 'true');
  heading.prepend(span);
  return span;
}

/** Numbers the visible steps of each numbering scope "1.", "2.", …; a hidden step gets no number. */
export function numberSteps(root: Element): void {
  const steps = within(root, `[data-vm-numbered-section], ${HEADINGS}`).filter((element) =>
    element.hasAttribute('data-vm-numbered-section')
      ? true
      : [...element.children].some((child) => child.classList.contains('vm-step-number')) && element.closest('[data-vm-numbered-section]') === null,
  );
  const counters = new Map<Element, number>();
  for (const step of steps) {
    const heading = stepHeading(step);
    if (heading === null) continue;
    const scope = step.parentElement?.closest('[data-vm-numbering-scope]');
    const group = scope && root.contains(scope) ? scope : root;
    const holder = numberHolder(heading);
    holder.setAttribute('data-vm-role', 'section-number');
    if (isHidden(step)) {
      holder.textContent = '';
    } else {
      const counter = (counters.get(group) ?? 0) + 1;
      counters.set(group, counter);
      holder.textContent = `${counter}.`;
    }
  }
}

/** The steps run on an HTML part after its layers are applied. */
export function postProcessPart(part: Element): void {
  separateTitleParts(part);
  wrapTables(part);
  prepareImages(part);
  markNoteCalls(part);
  numberSteps(part);
}

/**
 * Shows or hides the layered elements of every HTML part under `root` (itself included) by the
 * member's choices, then post-processes each part.
 */
export function applyLayers(root: Element, layers: LayerVisibility | undefined): void {
  for (const part of within(root, NATIVE_DOCUMENT_SELECTOR)) {
    for (const element of within(part, '[data-vm-layer]')) {
      const layer = element.getAttribute('data-vm-layer') as string;
      element.toggleAttribute('hidden', !isLayerVisible(layers, layer));
      const lang = layerLanguage(layer);
      if (lang !== null) element.setAttribute('lang', lang);
    }
    postProcessPart(part);
  }
}

/**
 * Places the headings of every document under `root` below the page's own: the top level found in a
 * document is read as level `top`, the others keep their distance to it. Tags (and so the documents'
 * styles) stay; only `aria-level` changes.
 */
export function nestHeadings(root: Element, top: number): void {
  for (const structured of within(root, STRUCTURED_DOCUMENT_SELECTOR)) {
    const headings = [...structured.querySelectorAll(HEADINGS)];
    const highest = Math.min(...headings.map((heading) => Number(heading.localName.slice(1))));
    const shift = top - highest;
    for (const heading of headings) {
      if (shift > 0) heading.setAttribute('aria-level', String(Math.min(6, Number(heading.localName.slice(1)) + shift)));
      else heading.removeAttribute('aria-level');
    }
  }
}

/**
 * Ids of the headings the member can see in the documents under `root`; null when there is no
 * document on the page yet (the table of contents then lists every section).
 */
export function visibleHeadingIds(root: Element): Set<string> | null {
  const documents = within(root, STRUCTURED_DOCUMENT_SELECTOR);
  if (documents.length === 0) return null;
  const ids = new Set<string>();
  for (const structured of documents) {
    for (const heading of structured.querySelectorAll(HEADINGS)) if (heading.id !== '' && !isHidden(heading)) ids.add(heading.id);
  }
  return ids;
}
