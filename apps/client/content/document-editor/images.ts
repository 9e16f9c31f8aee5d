// Images as the editor changes them: document images (`img`), shared images and shared icons placed
// by code. Sizes are presets or a custom width; shared assets sit inline in a paragraph or as blocks.

import type { HtmlDocument } from '../documents';
import { assetUrl, documentImage, EDITOR_ID, EDITOR_KIND, editElement, isBlank, retag, setOrRemove, type EditOptions } from './editor-dom';

export type ImageSource = 'document' | 'shared-image' | 'shared-icon';
export const SIZE_PRESETS = ['xsmall', 'small', 'medium', 'large', 'xlarge', 'full', 'custom'] as const;
export type SizePreset = (typeof SIZE_PRESETS)[number];
export type MediaUnit = 'em' | 'px' | '%';
export type ImageAlignment = 'auto' | 'left' | 'center' | 'right';
export type Position = 'inline' | 'block';

export const IMAGE_TYPE_MESSAGE = 'Utilise une image PNG, JPEG ou WebP.';

const OLD_SIZE_ATTRIBUTES = ['data-vm-icon-size', 'data-vm-image-size', 'data-vm-media-scale'];
const CUSTOM_ATTRIBUTES = ['data-vm-media-width', 'data-vm-media-width-unit'];
const SIZE_CLASSES = ['vm-image-small', 'vm-image-medium', 'vm-image-large', 'vm-image-xlarge', 'vm-image-full'];
const ALIGN_CLASSES = ['vm-image-left', 'vm-image-center', 'vm-image-right'];
const MEDIA_WRAPPER = 'div.vm-media, p.vm-media, p.vm-paragraph';
const SHARED_ASSET = '[data-vm-image], [data-vm-icon]';

export function sourceOf(image: Element): ImageSource {
  if (image.hasAttribute('data-vm-icon')) return 'shared-icon';
  if (image.hasAttribute('data-vm-image')) return 'shared-image';
  return 'document';
}

/** Removes every size attribute but the preset, and a document image's size classes and pixel size. */
function clearSize(image: Element): void {
  for (const name of OLD_SIZE_ATTRIBUTES) image.removeAttribute(name);
  for (const name of CUSTOM_ATTRIBUTES) image.removeAttribute(name);
  if (sourceOf(image) === 'document') {
    image.classList.remove(...SIZE_CLASSES);
    image.removeAttribute('width');
    image.removeAttribute('height');
    image.classList.add('vm-image');
  }
}

function editImage(document: HtmlDocument, editorId: string, change: (image: Element) => boolean, options?: EditOptions): HtmlDocument {
  return editElement(document, editorId, (target) => target.getAttribute(EDITOR_KIND) === 'image' && change(target), options);
}

export function setSizePreset(document: HtmlDocument, editorId: string, preset: SizePreset, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (image) => {
      if (preset === 'custom') return false;
      writePreset(image, preset);
      return true;
    },
    options,
  );
}

/** Writes a size preset, dropping every other size mark. */
export function writePreset(image: Element, preset: Exclude<SizePreset, 'custom'>): void {
  clearSize(image);
  image.setAttribute('data-vm-media-size', preset);
}

/** Writes a custom width (rounded to 2 decimals, a percentage capped at 100). */
export function writeCustomWidth(image: Element, width: number, unit: MediaUnit): void {
  clearSize(image);
  const value = Math.round((unit === '%' ? Math.min(width, 100) : width) * 100) / 100;
  image.setAttribute('data-vm-media-size', 'custom');
  image.setAttribute('data-vm-media-width', String(value));
  image.setAttribute('data-vm-media-width-unit', unit);
}

export function setCustomWidth(document: HtmlDocument, editorId: string, width: number, unit: MediaUnit = 'em', options?: EditOptions): HtmlDocument {
  return editImage(document, editorId, (image) => Number.isFinite(width) && width > 0 && (writeCustomWidth(image, width, unit), true), options);
}

export function setImageAlignment(document: HtmlDocument, editorId: string, alignment: ImageAlignment, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (image) => {
      const source = sourceOf(image);
      if (source === 'shared-icon') return false;
      if (source === 'shared-image') setOrRemove(image, 'data-vm-image-align', alignment, 'auto');
      else {
        image.classList.remove(...ALIGN_CLASSES);
        if (alignment !== 'auto') image.classList.add(`vm-image-${alignment}`);
      }
      return true;
    },
    options,
  );
}

export function setAltText(document: HtmlDocument, editorId: string, text: string, options?: EditOptions): HtmlDocument {
  return editImage(document, editorId, (image) => sourceOf(image) === 'document' && (image.setAttribute('alt', text.trim()), true), options);
}

export function removeImage(document: HtmlDocument, editorId: string, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (image) => {
      const paragraph = image.parentElement?.closest('p') ?? null;
      image.remove();
      if (paragraph !== null && isBlank(paragraph)) paragraph.remove();
      return true;
    },
    options,
  );
}

// ---------------------------------------------------------------------------------------------
// Positions.

export function positionOf(image: Element): Position | null {
  const source = sourceOf(image);
  if (source === 'document') return null;
  const declared = image.getAttribute(source === 'shared-icon' ? 'data-vm-icon-position' : 'data-vm-image-position');
  if (declared === 'inline' || declared === 'block') return declared;
  return image.tagName === 'FIGURE' ? 'block' : source === 'shared-icon' ? 'inline' : 'inline';
}

/** True when a wrapper holds nothing but inline shared assets, blanks and line breaks. */
function holdsOnlyAssets(wrapper: Element): boolean {
  return [...wrapper.childNodes].every((node) => (node.nodeType === 1 && (node as Element).matches(SHARED_ASSET)) || isBlank(node));
}

function unwrapMediaParent(asset: Element): void {
  const parent = asset.parentElement;
  if (parent !== null && parent.matches(MEDIA_WRAPPER) && holdsOnlyAssets(parent)) parent.replaceWith(...parent.childNodes);
}

function hasText(element: Element): boolean {
  return (element.textContent ?? '').trim() !== '';
}

function makeInline(asset: Element): void {
  if (asset.getAttribute('data-vm-media-size') === 'full') asset.setAttribute('data-vm-media-size', 'xlarge');
  if (sourceOf(asset) === 'shared-icon') {
    asset.setAttribute('data-vm-icon-position', 'inline');
    unwrapMediaParent(asset);
    return;
  }
  const span = retag(asset, 'span');
  span.setAttribute('data-vm-image-position', 'inline');
  unwrapMediaParent(span);
  if (span.parentElement?.tagName === 'P') return;
  const previous = span.previousElementSibling;
  const next = span.nextElementSibling;
  if (previous?.tagName === 'P') {
    previous.append(span);
  } else if (next?.tagName === 'P') {
    const hadText = hasText(next);
    next.prepend(span);
    if (hadText) span.after(' ');
  }
}

function makeBlock(asset: Element): void {
  if (sourceOf(asset) === 'shared-icon') {
    asset.setAttribute('data-vm-icon-position', 'block');
    return;
  }
  if (asset.tagName === 'FIGURE') {
    asset.setAttribute('data-vm-image-position', 'block');
    return;
  }
  const paragraph = asset.parentElement?.closest('p') ?? null;
  const figure = retag(asset, 'figure');
  figure.setAttribute('data-vm-image-position', 'block');
  if (paragraph === null) return;
  paragraph.after(figure);
  if (isBlank(paragraph)) paragraph.remove();
}

export function setPosition(document: HtmlDocument, editorId: string, position: Position, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (asset) => {
      if (sourceOf(asset) === 'document') return false;
      if (position === 'inline') makeInline(asset);
      else makeBlock(asset);
      return true;
    },
    options,
  );
}

// ---------------------------------------------------------------------------------------------
// Replacing an image by another source.

/** Copies the size of `from` (preset and custom width) onto `to`. */
function copySize(from: Element, to: Element): void {
  for (const name of ['data-vm-media-size', ...CUSTOM_ATTRIBUTES]) {
    const value = from.getAttribute(name);
    if (value !== null) to.setAttribute(name, value);
  }
}

function alignmentOf(image: Element): ImageAlignment {
  const source = sourceOf(image);
  if (source === 'shared-image') return (image.getAttribute('data-vm-image-align') as ImageAlignment | null) ?? 'auto';
  if (source === 'shared-icon') return positionOf(image) === 'block' ? 'center' : 'auto';
  return (ALIGN_CLASSES.find((name) => image.classList.contains(name))?.slice('vm-image-'.length) as ImageAlignment | undefined) ?? 'auto';
}

/** Whether the element stands alone in its paragraph, or is a block asset. */
function standsAlone(image: Element): boolean {
  if (positionOf(image) === 'block') return true;
  const paragraph = image.parentElement;
  return paragraph?.tagName === 'P' && [...paragraph.childNodes].every((node) => node === image || isBlank(node));
}

function takeOver(old: Element, replacement: Element): void {
  copySize(old, replacement);
  for (const mark of [EDITOR_ID, EDITOR_KIND]) replacement.setAttribute(mark, old.getAttribute(mark) ?? '');
  old.replaceWith(replacement);
}

export function replaceByDocumentImage(document: HtmlDocument, editorId: string, key: string, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (old) => {
      const image = documentImage(old.ownerDocument, key);
      const alignment = alignmentOf(old);
      if (alignment !== 'auto') image.classList.add(`vm-image-${alignment}`);
      if (sourceOf(old) === 'document') image.setAttribute('alt', old.getAttribute('alt') ?? '');
      image.setAttribute('src', assetUrl(key));
      takeOver(old, image);
      return true;
    },
    options,
  );
}

export function replaceBySharedAsset(document: HtmlDocument, editorId: string, kind: 'shared-image' | 'shared-icon', code: string, options?: EditOptions): HtmlDocument {
  return editImage(
    document,
    editorId,
    (old) => {
      const position: Position = standsAlone(old) ? 'block' : 'inline';
      const inParagraph = old.parentElement?.tagName === 'P';
      const asset = old.ownerDocument.createElement(kind === 'shared-icon' || inParagraph ? 'span' : 'figure');
      if (kind === 'shared-icon') {
        asset.setAttribute('data-vm-icon', code);
        asset.setAttribute('data-vm-icon-position', position);
      } else {
        asset.setAttribute('data-vm-image', code);
        asset.setAttribute('data-vm-image-position', position);
        const alignment = alignmentOf(old);
        if (alignment !== 'auto') asset.setAttribute('data-vm-image-align', alignment);
      }
      takeOver(old, asset);
      return true;
    },
    options,
  );
}
