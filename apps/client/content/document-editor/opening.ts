// Opening a document for editing and closing it again: the editor marks, the older size
// attributes turned into custom widths, spacing moved onto figures, wrappers that hold only shared
// assets unwrapped, inline formatting normalised; and the canonical form changes are judged by.

import type { HtmlDocument } from '../documents';
import { assignEditorMarks, defaultParser, isBlank, parseBody, removeEditorMarks, withBody, type ParseHtml } from './editor-dom';
import { normaliseInline } from './inline-html';
import { sourceOf, writeCustomWidth, writePreset } from './images';

type OldPreset = 'small' | 'medium' | 'large' | 'xlarge';

/** Widths in em that the old presets gave, by kind of image. */
const MIGRATED_WIDTHS: Record<'illustration' | 'shared-icon' | 'shared-image' | 'document', Record<OldPreset, number>> = {
  illustration: { small: 5, medium: 8, large: 12, xlarge: 18 },
  'shared-icon': { small: 1.45, medium: 2.1, large: 4.2, xlarge: 6.5 },
  'shared-image': { small: 14, medium: 26, large: 44, xlarge: 56 },
  document: { small: 6.5, medium: 11, large: 20, xlarge: 28 },
};

function oldPreset(image: Element): OldPreset | 'full' {
  const source = sourceOf(image);
  const declared =
    source === 'document'
      ? ['small', 'large', 'xlarge', 'full'].find((size) => image.classList.contains(`vm-image-${size}`))
      : image.getAttribute(source === 'shared-icon' ? 'data-vm-icon-size' : 'data-vm-image-size');
  return declared === 'small' || declared === 'large' || declared === 'xlarge' || declared === 'full' ? declared : 'medium';
}

/** Gives an image without a size preset the custom width its old preset meant. */
export function migrateSize(image: Element): void {
  if (image.hasAttribute('data-vm-media-size')) return;
  const preset = oldPreset(image);
  const source = sourceOf(image);
  const illustration = source !== 'document' && image.getAttribute('data-vm-media-scale') === 'illustration';
  if (preset === 'full') {
    writePreset(image, 'full');
    return;
  }
  writeCustomWidth(image, MIGRATED_WIDTHS[illustration ? 'illustration' : source][preset], 'em');
}

const SPACING = ['data-vm-space-before', 'data-vm-space-after'];

function moveSpacingToFigure(image: Element): void {
  const figure = image.parentElement?.closest('figure');
  if (figure == null || figure === image || SPACING.some((name) => figure.hasAttribute(name))) return;
  for (const name of SPACING) {
    const value = image.getAttribute(name);
    if (value === null) continue;
    figure.setAttribute(name, value);
    image.removeAttribute(name);
  }
}

const WRAPPERS = 'p, div.vm-media';
const INLINE_ASSET = 'span[data-vm-icon], span[data-vm-image]';

/** Unwraps a paragraph or media wrapper that holds only inline shared assets, blanks and line breaks. */
function unwrapAssetOnly(wrapper: Element): void {
  const children = [...wrapper.childNodes];
  const assets = children.filter((node) => node.nodeType === 1 && (node as Element).matches(INLINE_ASSET));
  if (assets.length === 0 || !children.every((node) => assets.includes(node) || isBlank(node))) return;
  wrapper.replaceWith(...children);
}

/** The document as the editor holds it: marked and put in canonical form. */
export function openDocument(document: HtmlDocument, parse: ParseHtml = defaultParser): HtmlDocument {
  const { body, root } = parseBody(document.bodyHtml, parse);
  if (root === null) return document;
  for (const image of root.querySelectorAll('img, [data-vm-image], [data-vm-icon]')) {
    migrateSize(image);
    moveSpacingToFigure(image);
  }
  for (const wrapper of [...root.querySelectorAll(WRAPPERS)]) {
    if (wrapper.matches('p') && !wrapper.matches('.vm-media, .vm-paragraph')) continue;
    unwrapAssetOnly(wrapper);
  }
  for (const block of root.querySelectorAll('h1, h2, h3, h4, h5, h6, p, li, figcaption')) normaliseInline(block);
  assignEditorMarks(root);
  return withBody(document, body, root);
}

/** The document without the editor marks, as it is saved and compared. */
export function closeDocument(document: HtmlDocument, parse: ParseHtml = defaultParser): HtmlDocument {
  const { body, root } = parseBody(document.bodyHtml, parse);
  if (root === null) return document;
  removeEditorMarks(root);
  return { ...document, bodyHtml: body.innerHTML };
}

/** The text two documents are compared by. */
export function canonicalForm(document: HtmlDocument, parse: ParseHtml = defaultParser): string {
  return JSON.stringify(closeDocument(document, parse));
}

export function isModified(current: HtmlDocument, saved: HtmlDocument, parse: ParseHtml = defaultParser): boolean {
  return canonicalForm(current, parse) !== canonicalForm(saved, parse);
}
