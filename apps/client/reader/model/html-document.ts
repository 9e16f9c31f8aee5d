// HTML documents turned into the HTML a part shows: parsed, made inert, ids prefixed so that several
// parts share one page, packed images resolved, and table and media geometry written as styles.
// Parsing goes through a `template` element, whose content is inert: nothing it holds loads or runs
// while we work on it, unlike markup handed to an element of the page.

import { ASSET_URL_PREFIX, isHtmlDocument, type StructuredDocument } from '../../content/documents';
import { MISSING_IMAGE_TEXT, renderBlockDocument, type AssetUrls } from './block-render';
import { within } from './dom-within';
import { isDroppedElement, READER_DOCUMENT_POLICY, sanitiseTree } from '../../content/html-sanitiser';

/**
 * `html` parsed into the content of a new `template` of `owner`; its `innerHTML` writes the content
 * back. (`DOMParser` would do as well in a browser, but a test DOM keeps every document it makes.)
 */
export function parseInert(html: string, owner: Document = document): HTMLTemplateElement {
  const template = owner.createElement('template');
  template.innerHTML = html;
  return template;
}

export const MISSING_IMAGE_CLASS = 'vm-missing-image';

function prefixIds(root: Element, prefix: string): void {
  const ids = new Set<string>();
  for (const element of within(root, '[id]')) {
    const id = element.getAttribute('id') as string;
    ids.add(id);
    element.setAttribute('id', prefix + id);
  }
  for (const link of within(root, '[href^="#"]')) {
    const target = (link.getAttribute('href') as string).slice(1);
    if (ids.has(target)) link.setAttribute('href', `#${prefix}${target}`);
  }
}

function assetId(src: string): string {
  const rest = src.slice(ASSET_URL_PREFIX.length);
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

/** The placeholder shown instead of an image that cannot be shown, named after its alternative text. */
export function missingImagePlaceholder(document: Document, asset: string, alt: string | null): HTMLElement {
  const label = alt !== null && alt.trim() !== '' ? alt : MISSING_IMAGE_TEXT;
  const span = document.createElement('span');
  span.className = MISSING_IMAGE_CLASS;
  span.setAttribute('role', 'img');
  span.setAttribute('data-vm-missing-asset', asset);
  span.setAttribute('aria-label', label);
  span.textContent = label;
  return span;
}

function resolveImages(root: Element, assets: AssetUrls): void {
  for (const image of within(root, 'img')) {
    const src = image.getAttribute('src') ?? '';
    if (!src.startsWith(ASSET_URL_PREFIX)) continue;
    const id = assetId(src);
    const url = assets.get(id);
    if (url !== undefined && url !== '') {
      image.setAttribute('src', url);
    } else {
      image.replaceWith(missingImagePlaceholder(root.ownerDocument, id === '' ? src : id, image.getAttribute('alt')));
    }
  }
}

/** A geometry attribute: a finite number, else null (blank included). */
function readNumber(value: string | null): number | null {
  if (value === null || value.trim() === '') return null;
  const number = Number(value.trim());
  return Number.isFinite(number) ? number : null;
}

function style(element: Element): CSSStyleDeclaration {
  return (element as HTMLElement).style;
}

function layoutTables(root: Element): void {
  for (const table of within(root, 'table')) {
    const width = readNumber(table.getAttribute('data-vm-table-width'));
    if (width !== null && width >= 0) {
      style(table).width = table.getAttribute('data-vm-table-width-unit') === 'px' ? `${width}px` : `${width}%`;
      style(table).maxWidth = '100%';
    }
    const align = table.getAttribute('data-vm-table-align');
    if (align === 'center' || align === 'right' || align === 'left') {
      style(table).marginLeft = align === 'left' ? '0' : 'auto';
      style(table).marginRight = align === 'right' ? '0' : 'auto';
    }
    let fixed = false;
    for (const column of table.querySelectorAll('col[data-vm-column-width]')) {
      const columnWidth = readNumber(column.getAttribute('data-vm-column-width'));
      if (columnWidth === null || columnWidth < 0) continue;
      style(column).width = column.getAttribute('data-vm-column-width-unit') === 'px' ? `${columnWidth}px` : `${columnWidth}%`;
      fixed = true;
    }
    if (fixed) style(table).tableLayout = 'fixed';
  }
}

function sizeMedia(root: Element): void {
  for (const element of within(root, 'img[data-vm-media-size="custom"], [data-vm-image][data-vm-media-size="custom"], [data-vm-icon][data-vm-media-size="custom"]')) {
    const width = readNumber(element.getAttribute('data-vm-media-width'));
    if (width === null || width <= 0) continue;
    const unit = element.getAttribute('data-vm-media-width-unit');
    style(element).width = unit === 'px' ? `${width}px` : unit === '%' ? `${Math.min(width, 100)}%` : `${width}em`;
    style(element).maxWidth = '100%';
    if (element.localName === 'img' || element.hasAttribute('data-vm-image')) style(element).height = 'auto';
  }
}

/**
 * A document's own `main` as a plain division with the same attributes and children: shown inside
 * the page's main region, it would be a second one.
 */
function asDivision(root: Element): Element {
  if (root.localName !== 'main') return root;
  const division = root.ownerDocument.createElement('div');
  for (const attribute of root.attributes) division.setAttribute(attribute.name, attribute.value);
  division.append(...root.childNodes);
  return division;
}

/**
 * An HTML document's body as a part shows it, in an inert template: its first element, made inert,
 * with ids (and the in-document links to them) prefixed, packed images resolved through `assets` or
 * replaced by a placeholder, and table and media sizes applied. Empty when the body holds no element.
 */
export function prepareHtmlTemplate(bodyHtml: string, assets: AssetUrls, prefix = ''): HTMLTemplateElement {
  const template = parseInert(bodyHtml);
  // Whatever a page would put in its head (a title, a style) is not the document's root.
  const root = [...template.content.children].find((element) => !isDroppedElement(element, READER_DOCUMENT_POLICY));
  if (root === undefined) {
    template.content.replaceChildren();
    return template;
  }
  template.content.replaceChildren(asDivision(root));
  // Bodies come from the backend and from files members import; the importer sanitises them, but a
  // tampered cache or a hand-made file reaches this point too, so the reader never trusts them to be
  // inert. What could run or load on its own is dropped here, whatever the importer let through.
  const shown = template.content.firstElementChild as Element;
  sanitiseTree(shown, READER_DOCUMENT_POLICY);
  if (prefix !== '') prefixIds(shown, prefix);
  resolveImages(shown, assets);
  layoutTables(shown);
  sizeMedia(shown);
  return template;
}

/** `prepareHtmlTemplate` as HTML text. */
export function prepareHtmlDocument(bodyHtml: string, assets: AssetUrls, prefix = ''): string {
  return prepareHtmlTemplate(bodyHtml, assets, prefix).innerHTML;
}

/** Either form of document as HTML text; also the renderer the assembly of a practice uses. */
export function renderDocument(document: StructuredDocument, assets: AssetUrls, prefix = ''): string {
  if (isHtmlDocument(document)) return typeof document.bodyHtml === 'string' ? prepareHtmlDocument(document.bodyHtml, assets, prefix) : '';
  return renderBlockDocument(document, assets, prefix);
}
