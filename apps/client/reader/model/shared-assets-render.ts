// Shared icons and images placed by code in a text (`data-vm-icon`, `data-vm-image`), turned into
// the images of the published lists. A code that names nothing, or a file not signed yet, still shows
// as a visible, labelled placeholder, so a missing drawing never leaves a silent gap in a ritual text.

import { normaliseAssetCode, type IconTranslation, type SharedIcon, type SharedImage } from '../../content/shared-assets';
import { within } from './dom-within';

const SIZES = new Set(['small', 'medium', 'large', 'xlarge', 'full']);
const ALIGNS = new Set(['left', 'center', 'right']);

/** The reader's language first, then English, as the shared lists are translated. */
const LANGUAGES = ['fr', 'en'] as const;

function translated<T extends IconTranslation>(translations: Record<string, T>, field: keyof T): string {
  for (const language of LANGUAGES) {
    const value = translations[language]?.[field];
    if (typeof value === 'string' && value !== '') return value;
  }
  return '';
}

function byCode<T extends { code: string }>(assets: readonly T[]): Map<string, T> {
  return new Map(assets.map((asset) => [asset.code, asset]));
}

function assetImage(document: Document, asset: SharedIcon | SharedImage, code: string, className: string): HTMLImageElement {
  const image = document.createElement('img');
  const translations: Record<string, IconTranslation> = asset.translations;
  const name = translated(translations, 'name');
  image.className = className;
  image.setAttribute('src', asset.accessUrl as string);
  image.setAttribute('loading', 'lazy');
  image.setAttribute('decoding', 'async');
  if (asset.width > 0) image.setAttribute('width', String(asset.width));
  if (asset.height > 0) image.setAttribute('height', String(asset.height));
  image.setAttribute('alt', asset.decorative ? '' : translated(translations, 'alt') || name);
  image.setAttribute('title', name || code);
  if (asset.decorative) image.setAttribute('aria-hidden', 'true');
  return image;
}

function markMissing(element: Element, className: string, label: string, text: string): void {
  element.classList.add(className);
  element.setAttribute('role', 'img');
  element.setAttribute('aria-label', label);
  element.textContent = text;
}

/** Every `data-vm-icon` element of `root` (itself included) shown with its icon from `icons`, or as missing. */
export function replaceSharedIcons(root: Node & ParentNode, icons: readonly SharedIcon[]): void {
  const index = byCode(icons);
  for (const element of within(root, '[data-vm-icon]')) {
    const code = normaliseAssetCode(element.getAttribute('data-vm-icon') ?? '');
    element.classList.add('vm-shared-icon');
    const size = element.getAttribute('data-vm-icon-size') ?? '';
    if (SIZES.has(size)) element.classList.add(`vm-shared-icon-${size}`);
    if (element.getAttribute('data-vm-icon-position') === 'block') element.classList.add('vm-shared-icon-block');
    const icon = code === '' ? undefined : index.get(code);
    if (icon?.accessUrl) {
      element.replaceChildren(assetImage((root.ownerDocument as Document), icon, code, 'vm-shared-icon-image'));
    } else {
      markMissing(element, 'vm-shared-icon-missing', `Icône indisponible : ${code || 'code absent'}`, code ? `[${code}]` : '[icône]');
    }
  }
}

/** Every `data-vm-image` element of `root` (itself included) shown with its image from `images`, or as missing. */
export function replaceSharedImages(root: Node & ParentNode, images: readonly SharedImage[]): void {
  const index = byCode(images);
  for (const element of within(root, '[data-vm-image]')) {
    const code = normaliseAssetCode(element.getAttribute('data-vm-image') ?? '');
    element.classList.add('vm-shared-image');
    const size = element.getAttribute('data-vm-image-size') ?? '';
    if (SIZES.has(size)) element.classList.add(`vm-shared-image-${size}`);
    const position = element.getAttribute('data-vm-image-position') === 'inline' ? 'inline' : 'block';
    element.setAttribute('data-vm-image-position', position);
    element.classList.add(`vm-shared-image-${position}`);
    const align = element.getAttribute('data-vm-image-align') ?? '';
    if (position === 'block' && ALIGNS.has(align)) element.classList.add(`vm-shared-image-${align}`);
    const image = code === '' ? undefined : index.get(code);
    if (image?.accessUrl) {
      const content: Element[] = [assetImage((root.ownerDocument as Document), image, code, 'vm-shared-image-file')];
      const caption = position === 'block' && element.getAttribute('data-vm-image-caption') === 'true' ? translated(image.translations, 'caption') : '';
      if (caption !== '') {
        const figcaption = (root.ownerDocument as Document).createElement('figcaption');
        figcaption.textContent = caption;
        content.push(figcaption);
      }
      element.replaceChildren(...content);
    } else {
      markMissing(element, 'vm-shared-image-missing', `Image indisponible : ${code || 'code absent'}`, code ? `[image : ${code}]` : '[image indisponible]');
    }
  }
}

/** Shared icons, then shared images, of `root`. */
export function replaceSharedAssets(root: Node & ParentNode, icons: readonly SharedIcon[], images: readonly SharedImage[]): void {
  replaceSharedIcons(root, icons);
  replaceSharedImages(root, images);
}
