// A member's own files turned into text records of the personal library: a PDF kept as it is, or a ZIP
// archive holding one HTML page and its images, converted into a document. Pages that already use the
// document vocabulary become HTML documents; anything else (typically a word processor's export) is
// read paragraph by paragraph into the block form. Parsing needs a DOM (the page's own DOMParser).
// Every failure throws an Error with the French message shown to the member; nothing is stored then.

import { unzipSync, type UnzipFileInfo, type Unzipped } from 'fflate';
import type { PersonalFormat, PersonalTextRecord } from './catalogue';
import {
  ASSET_URL_PREFIX,
  BLOCK_DOCUMENT_SCHEMA,
  DOCUMENT_VERSION,
  HTML_DOCUMENT_FORMAT,
  HTML_DOCUMENT_SCHEMA,
  imageReferences,
  isHtmlDocument,
  LAYER_ID,
  validateDocument,
  validateHtmlDocument,
  type Block,
  type BlockDocument,
  type HtmlDocument,
  type Inline,
  type Mark,
  type StructuredDocument,
  type Tone,
} from './documents';
import { bodySections } from './html-sections';
import { ASSET_CODE, normaliseAssetCode } from './shared-assets';
import { isRecord } from './json-values';

export const PERSONAL_TEXT_SCHEMA = 'vorameline.personal-text';
export const PERSONAL_TEXT_VERSION = 1;
/** Owner of the records the editorial tools make; never an account id. */
export const EDITORIAL_OWNER = 'vorameline:editorial-packages';

export const MAX_ARCHIVE_BYTES = 52_428_800;
export const MAX_PDF_BYTES = 104_857_600;
export const MAX_UNPACKED_BYTES = 104_857_600;
export const MAX_ARCHIVE_FILES = 500;

export const PERSONAL_IMPORT_MESSAGES = {
  noOwner: 'Connecte un compte avant d’utiliser la bibliothèque personnelle.',
  notPdf: 'Le fichier sélectionné n’est pas un PDF.',
  pdfTooLarge: 'Ce PDF dépasse la limite autorisée de 100 Mo.',
  notArchive: 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.',
  archiveTooLarge: 'Cette archive dépasse la limite autorisée de 50 Mo.',
  tooManyFiles: 'L’archive contient plus de 500 fichiers.',
  oneHtml: 'Le ZIP doit contenir exactement un document HTML.',
  unpackedTooLarge: 'Le contenu décompressé dépasse la limite de sécurité de 100 Mo.',
  convertedInvalid: 'Le texte converti est invalide : ',
  normalisedInvalid: 'Le document HTML normalisé est invalide : ',
  newerRecord: 'Ce document personnel nécessite une version plus récente d’Zodozi Quillore.',
  imageMissing: (src: string) => `Image HTML introuvable dans l’archive : ${src}`,
  iconCode: (value: string) => `Code d’icône partagée invalide : ${value || '(vide)'}.`,
  imageCode: (value: string) => `Code d’image partagée invalide : ${value || '(vide)'}.`,
  noBlock: (title: string) => `Le document « ${title} » ne contient aucun bloc importable.`,
  notPublishable: 'Une publication officielle doit provenir d’une archive ZIP structurée.',
  imageFormat: (id: string) => `L’image « ${id} » utilise un format non publiable. Utilise PNG, JPEG, GIF ou WebP.`,
  imagesAbsent: (ids: readonly string[]) => `Le document référence des images absentes du paquet : ${ids.join(', ')}.`,
  imageAbsent: (id: string) => `L’image « ${id} » est absente.`,
} as const;

/** An image packed with its document. */
export interface PackedImage {
  id: string;
  mimeType: string;
  byteSize: number;
  data: Uint8Array;
}

/** A text record as the personal library stores it. */
export interface PersonalTextRecordV1 extends PersonalTextRecord {
  schema: typeof PERSONAL_TEXT_SCHEMA;
  version: typeof PERSONAL_TEXT_VERSION;
  ownerId: string;
  assets: PackedImage[];
  document?: StructuredDocument;
  pdfData?: Uint8Array;
}

/** What an import reads of a file: the page's File fits, and so does a test's stand-in. */
export interface ImportFile {
  name: string;
  type: string;
  size: number;
  arrayBuffer(): Promise<ArrayBuffer>;
}

export interface ImportOptions {
  now?: () => Date;
  /** Parses a page; the web view's DOMParser by default. */
  parseHtml?: (text: string) => Document;
}

const IMAGE_MIME_TYPES: Record<string, string> = {
  jpg: 'image/jpeg',
  jpeg: 'image/jpeg',
  png: 'image/png',
  gif: 'image/gif',
  webp: 'image/webp',
  svg: 'image/svg+xml',
};

const extensionOf = (name: string): string => {
  const last = name.split(/[\\/]/).pop() ?? name;
  const dot = last.lastIndexOf('.');
  return dot > 0 ? last.slice(dot + 1).toLowerCase() : '';
};

export function imageMimeType(name: string): string {
  return IMAGE_MIME_TYPES[extensionOf(name)] ?? 'application/octet-stream';
}

const isHtmlName = (name: string): boolean => /\.html?$/i.test(name);
const isImageName = (name: string): boolean => /\.(png|jpe?g|gif|webp|svg)$/i.test(name);

/** The file name without its directory and last extension. */
export function titleFromFilename(name: string): string {
  const last = name.split(/[\\/]/).pop() ?? name;
  const dot = last.lastIndexOf('.');
  return (dot >= 0 ? last.slice(0, dot) : last).trim();
}

export async function sha256Hex(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
  return Array.from(new Uint8Array(digest), (byte) => byte.toString(16).padStart(2, '0')).join('');
}

const lowerFr = (text: string): string => text.toLocaleLowerCase('fr');
const collapse = (text: string): string => text.replace(/\s+/g, ' ').trim();

function stripQuery(path: string): string {
  const cut = path.search(/[?#]/);
  return (cut < 0 ? path : path.slice(0, cut)).replace(/\\/g, '/');
}

function decoded(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

/** How an archive's image is found from a reference: its last path segment, decoded, NFC, lower case. */
export function fileKey(path: string): string {
  const last = decoded(stripQuery(path)).split('/').pop() ?? '';
  return lowerFr(last.normalize('NFC'));
}

/** A whole relative path in the same form, with "." and ".." resolved. */
export function normalisedPath(path: string): string {
  const segments: string[] = [];
  for (const segment of decoded(stripQuery(path)).split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return lowerFr(segments.join('/').normalize('NFC'));
}

/** Where each image of an archive is found, by its whole path and by its file key. */
export interface ImageMap {
  byPath: Map<string, string>;
  byKey: Map<string, string>;
}

/**
 * The page's text. A declared charset wins (UTF-8, or else Windows-1252 as word processors mean by
 * "Western"); without one the bytes are strict UTF-8 or, failing that, Windows-1252.
 */
export function decodePage(bytes: Uint8Array): string {
  const head = new TextDecoder('windows-1252').decode(bytes.subarray(0, 4096));
  const declared = /charset=["']?\s*([^\s"';>]+)/i.exec(head)?.[1];
  if (declared !== undefined) {
    return new TextDecoder(/^utf-?8$/i.test(declared) ? 'utf-8' : 'windows-1252').decode(bytes);
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

function defaultParse(text: string): Document {
  return new DOMParser().parseFromString(text, 'text/html');
}

/** The slug of a heading text: no accents, lower case, other runs as "-", at most 72 characters. */
export function headingSlug(text: string): string {
  return lowerFr(text.normalize('NFKD').replace(/\p{M}/gu, ''))
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 72)
    .replace(/-+$/, '');
}

function pageTitle(page: Document, fallback: string, last: string): string {
  const titleElement = page.querySelector('title');
  const fromTitle = titleElement ? collapse(titleElement.textContent ?? '') : '';
  if (fromTitle !== '') return fromTitle;
  for (const heading of page.querySelectorAll('h1, h2')) {
    const text = collapse(heading.textContent ?? '');
    if (text !== '') return text;
  }
  return fallback.trim() !== '' ? fallback.trim() : last;
}

const pageLanguage = (page: Document): string => page.documentElement.getAttribute('lang')?.trim() || 'fr';

// ---------------------------------------------------------------------------------------------
// Block conversion: plain pages (word-processor exports) read into paragraphs, tables and lists.

interface InlineStyle {
  marks: Set<Mark>;
  tone: Tone | undefined;
}

const MARK_ORDER: readonly Mark[] = ['bold', 'italic', 'underline', 'superscript', 'subscript'];
const BLOCK_LEVEL = new Set([
  'ADDRESS', 'BLOCKQUOTE', 'CENTER', 'DD', 'DIV', 'DL', 'DT', 'FOOTER', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6',
  'HEADER', 'HR', 'LI', 'OL', 'P', 'TABLE', 'UL',
]);
const SILENT = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'FORM']);
const GENERATED_ALT = /^image\d*(?: copie \d+)?$/i;

/** The tone a colour stands for in liturgical layouts: red recited text, blue highlights, grey asides. */
export function colourTone(value: string): Tone | undefined {
  let hex = value.trim().replace(/^#/, '');
  if (/^[0-9a-f]{3}$/i.test(hex)) hex = hex.replace(/./g, (digit) => digit + digit);
  if (!/^[0-9a-f]{6}$/i.test(hex)) return undefined;
  const r = parseInt(hex.slice(0, 2), 16);
  const g = parseInt(hex.slice(2, 4), 16);
  const b = parseInt(hex.slice(4, 6), 16);
  if (r > 140 && r > 1.45 * g && r > 1.3 * b) return 'phonetic';
  if (b > 1.25 * r && b >= g) return 'accent';
  if (Math.max(r, g, b) - Math.min(r, g, b) < 24 && r >= 70) return 'muted';
  return undefined;
}

function styleOf(element: Element, inherited: InlineStyle): InlineStyle {
  const marks = new Set(inherited.marks);
  let tone = inherited.tone;
  switch (element.tagName) {
    case 'B':
    case 'STRONG':
      marks.add('bold');
      break;
    case 'I':
    case 'EM':
      marks.add('italic');
      break;
    case 'U':
      marks.add('underline');
      break;
    case 'SUP':
      marks.add('superscript');
      break;
    case 'SUB':
      marks.add('subscript');
      break;
  }
  const css = (element.getAttribute('style') ?? '').toLowerCase();
  const weight = /font-weight\s*:\s*([a-z0-9]+)/.exec(css)?.[1];
  if (weight === 'normal' || weight === '400') marks.delete('bold');
  else if (weight === 'bold' || (weight !== undefined && /^[6-9]00$/.test(weight))) marks.add('bold');
  const fontStyle = /font-style\s*:\s*([a-z]+)/.exec(css)?.[1];
  if (fontStyle === 'normal') marks.delete('italic');
  else if (fontStyle === 'italic') marks.add('italic');
  const decoration = /text-decoration\s*:\s*([^;]*)/.exec(css)?.[1]?.trim();
  if (decoration === 'none') marks.delete('underline');
  else if (decoration?.includes('underline')) marks.add('underline');
  const colour = element.getAttribute('color') ?? /(?:^|[;\s])color\s*:\s*(#[0-9a-f]{3}(?:[0-9a-f]{3})?)(?![0-9a-f])/.exec(css)?.[1];
  if (colour !== null && colour !== undefined) tone = colourTone(colour);
  return { marks, tone };
}

interface Conversion {
  images: ImageMap;
  sections: number;
}

function positiveInteger(value: string | null): number | undefined {
  if (value === null || !/^\s*\d+\s*$/.test(value)) return undefined;
  const number = Number(value);
  return number > 0 && Number.isSafeInteger(number) ? number : undefined;
}

function inlinesOf(node: Node, style: InlineStyle, conversion: Conversion, out: Inline[]): void {
  if (node.nodeType === 3) {
    const text = (node.textContent ?? '').replace(/\s+/g, ' ');
    if (text === '') return;
    const marks = MARK_ORDER.filter((mark) => style.marks.has(mark));
    out.push({ type: 'text', text, ...(marks.length > 0 ? { marks } : {}), ...(style.tone ? { tone: style.tone } : {}) });
    return;
  }
  if (node.nodeType !== 1) return;
  const element = node as Element;
  const tag = element.tagName;
  if (tag === 'BR') {
    out.push({ type: 'break' });
    return;
  }
  if (tag === 'IMG') {
    const src = element.getAttribute('src');
    const resourceId = src === null ? undefined : conversion.images.byKey.get(fileKey(src));
    if (resourceId === undefined) throw new Error(PERSONAL_IMPORT_MESSAGES.imageMissing(src ?? '(vide)'));
    let alt = collapse(element.getAttribute('alt') ?? element.getAttribute('name') ?? '');
    if (GENERATED_ALT.test(alt)) alt = '';
    const width = positiveInteger(element.getAttribute('width'));
    const height = positiveInteger(element.getAttribute('height'));
    out.push({ type: 'image', resourceId, alt, ...(width ? { width } : {}), ...(height ? { height } : {}) });
    return;
  }
  if (SILENT.has(tag)) return;
  const inner = styleOf(element, style);
  for (const child of element.childNodes) inlinesOf(child, inner, conversion, out);
}

const sameStyle = (a: Inline & { type: 'text' }, b: Inline & { type: 'text' }): boolean =>
  a.tone === b.tone && (a.marks ?? []).join() === (b.marks ?? []).join();

/** Runs merged, one break where several follow, no break or white space at either end, no empty text. */
export function cleanInlines(elements: readonly Inline[]): Inline[] {
  let list = elements.filter((element) => element.type !== 'text' || element.text !== '');
  for (let pass = 0; pass < 2; pass += 1) {
    const merged: Inline[] = [];
    for (const element of list) {
      const previous = merged[merged.length - 1];
      if (element.type === 'text' && previous?.type === 'text' && sameStyle(previous, element)) {
        merged[merged.length - 1] = { ...previous, text: (previous.text + element.text).replace(/ {2,}/g, ' ') };
      } else if (element.type === 'break' && previous?.type === 'break') {
        continue;
      } else {
        merged.push(element);
      }
    }
    while (merged[0]?.type === 'break') merged.shift();
    while (merged[merged.length - 1]?.type === 'break') merged.pop();
    const first = merged.findIndex((element) => element.type === 'text');
    const lastText = merged.findLastIndex((element) => element.type === 'text');
    if (first >= 0) {
      const element = merged[first] as Inline & { type: 'text' };
      merged[first] = { ...element, text: element.text.trimStart() };
    }
    if (lastText >= 0) {
      const element = merged[lastText] as Inline & { type: 'text' };
      merged[lastText] = { ...element, text: element.text.trimEnd() };
    }
    list = merged.filter((element) => element.type !== 'text' || element.text !== '');
  }
  return list;
}

/** Recited lines are red, directions start with an arrow or are mostly grey. */
function paragraphRole(content: readonly Inline[]): 'mantra' | 'instruction' | undefined {
  const texts = content.filter((element): element is Inline & { type: 'text' } => element.type === 'text' && element.text.trim() !== '');
  if (texts.length === 0) return undefined;
  if (/^\s*[→➝]/.test(texts.map((element) => element.text).join(''))) return 'instruction';
  let all = 0;
  let muted = 0;
  let phonetic = false;
  for (const element of texts) {
    const count = element.text.replace(/\s+/g, '').length;
    all += count;
    if (element.tone === 'muted') muted += count;
    if (element.tone === 'phonetic') phonetic = true;
  }
  if (all > 0 && muted / all > 0.65) return 'instruction';
  return phonetic ? 'mantra' : undefined;
}

function alignmentOf(element: Element): 'center' | 'right' | undefined {
  const css = /text-align\s*:\s*([a-z]+)/.exec((element.getAttribute('style') ?? '').toLowerCase())?.[1];
  if (css === 'center' || css === 'right') return css;
  const attribute = element.getAttribute('align')?.trim().toLowerCase();
  return attribute === 'center' || attribute === 'right' ? attribute : undefined;
}

function paragraph(content: Inline[], align: 'center' | 'right' | undefined): Block {
  const role = paragraphRole(content);
  return { type: 'paragraph', content, ...(role ? { role } : {}), ...(align ? { align } : {}) };
}

function containerBlocks(element: Element, style: InlineStyle, conversion: Conversion, centred: boolean): Block[] {
  const blocks: Block[] = [];
  let pending: Inline[] = [];
  const flush = (): void => {
    const content = cleanInlines(pending);
    pending = [];
    if (content.length > 0) blocks.push(paragraph(content, centred ? 'center' : undefined));
  };
  for (const child of element.childNodes) {
    if (child.nodeType === 1 && BLOCK_LEVEL.has((child as Element).tagName)) {
      flush();
      blocks.push(...blockLevel(child as Element, style, conversion, centred));
    } else {
      inlinesOf(child, style, conversion, pending);
    }
  }
  flush();
  return blocks;
}

function tableRows(table: Element): Element[] {
  const rows: Element[] = [];
  for (const child of table.children) {
    if (child.tagName === 'TR') rows.push(child);
    else if (child.tagName === 'THEAD' || child.tagName === 'TBODY' || child.tagName === 'TFOOT') {
      for (const row of child.children) if (row.tagName === 'TR') rows.push(row);
    }
  }
  return rows;
}

function blockLevel(element: Element, inherited: InlineStyle, conversion: Conversion, centred: boolean): Block[] {
  const tag = element.tagName;
  const style = styleOf(element, inherited);
  const heading = /^H([1-6])$/.exec(tag);
  if (tag === 'HEADER' || tag === 'FOOTER') return [];
  if (tag === 'DIV' && /^(header|footer)$/i.test(element.getAttribute('type') ?? '')) return [];
  if (heading) {
    const title = collapse(element.textContent ?? '');
    if (title === '') return [];
    conversion.sections += 1;
    const level = Math.min(Number(heading[1]), 3) as 1 | 2 | 3;
    return [{ type: 'section', id: `${headingSlug(title) || 'section'}-${conversion.sections}`, title, level }];
  }
  switch (tag) {
    case 'P':
    case 'ADDRESS':
    case 'BLOCKQUOTE':
    case 'DT':
    case 'DD': {
      const pending: Inline[] = [];
      for (const child of element.childNodes) inlinesOf(child, style, conversion, pending);
      const content = cleanInlines(pending);
      return content.length > 0 ? [paragraph(content, alignmentOf(element) ?? (centred ? 'center' : undefined))] : [];
    }
    case 'TABLE': {
      const rows = tableRows(element)
        .map((row) => ({
          cells: [...row.children]
            .filter((cell) => cell.tagName === 'TD' || cell.tagName === 'TH')
            .map((cell) => ({ blocks: containerBlocks(cell, styleOf(cell, style), conversion, centred) })),
        }))
        .filter((row) => row.cells.some((cell) => cell.blocks.length > 0));
      return rows.length > 0 ? [{ type: 'table', rows }] : [];
    }
    case 'OL':
    case 'UL': {
      const items = [...element.children].filter((child) => child.tagName === 'LI');
      if (items.length === 0) return containerBlocks(element, style, conversion, centred);
      const converted = items
        .map((item) => ({ blocks: containerBlocks(item, styleOf(item, style), conversion, centred) }))
        .filter((item) => item.blocks.length > 0);
      return converted.length > 0 ? [{ type: 'list', ordered: tag === 'OL', items: converted }] : [];
    }
    case 'CENTER':
      return containerBlocks(element, style, conversion, true);
    case 'HR':
      return [{ type: 'separator' }];
    default:
      return containerBlocks(element, style, conversion, centred);
  }
}

/** A plain page read into a block document. */
export function convertToBlocks(page: Document, defaultTitle: string, images: ImageMap): BlockDocument {
  const title = pageTitle(page, defaultTitle, 'Texte personnel');
  const conversion: Conversion = { images, sections: 0 };
  const blocks = page.body ? containerBlocks(page.body, { marks: new Set(), tone: undefined }, conversion, false) : [];
  if (blocks.length === 0) throw new Error(PERSONAL_IMPORT_MESSAGES.noBlock(title));
  return { schema: BLOCK_DOCUMENT_SCHEMA, version: DOCUMENT_VERSION, language: pageLanguage(page), title, blocks };
}

// ---------------------------------------------------------------------------------------------
// HTML normalisation: pages written in the document vocabulary, kept as HTML but sanitised.

const ALLOWED_ELEMENTS = new Set([
  'section', 'article', 'div', 'main', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'p', 'span', 'strong', 'em', 'sup', 'sub',
  'ul', 'ol', 'li', 'table', 'colgroup', 'col', 'thead', 'tbody', 'tfoot', 'tr', 'td', 'th', 'img', 'a', 'br', 'hr',
  'aside', 'figure', 'figcaption',
]);
const DROPPED_ELEMENTS = new Set([
  'script', 'style', 'noscript', 'iframe', 'object', 'embed', 'form', 'input', 'button', 'textarea', 'select', 'option',
  'link', 'meta',
]);
const ALLOWED_ATTRIBUTES = new Set([
  'class', 'id', 'href', 'src', 'alt', 'title', 'width', 'height', 'aria-label', 'aria-hidden', 'data-source-indices',
]);
const VM_ATTRIBUTE = /^data-vm-[a-z0-9_-]+$/;
const ENUMERATED: Record<string, readonly string[]> = {
  'data-vm-icon-size': ['small', 'medium', 'large'],
  'data-vm-icon-position': ['inline', 'block'],
  'data-vm-image-size': ['small', 'medium', 'large', 'full'],
  'data-vm-image-align': ['left', 'center', 'right'],
  'data-vm-image-caption': ['true', 'false'],
};
const ID_CHARACTERS = /[^A-Za-z0-9_.:-]+/g;
const IN_DOCUMENT_LINK = /^#[A-Za-z0-9_.:-]+$/;
const MAX_ID = 120;

const idForm = (value: string): string => value.replace(ID_CHARACTERS, '-').replace(/^-+|-+$/g, '').slice(0, MAX_ID);

function findImage(src: string, images: ImageMap): string | undefined {
  return images.byPath.get(normalisedPath(src)) ?? images.byKey.get(fileKey(src));
}

function sanitiseAttributes(element: Element, images: ImageMap): void {
  const isImage = element.tagName.toLowerCase() === 'img';
  for (const { name, value } of [...element.attributes]) {
    const attribute = name.toLowerCase();
    const keep = (next: string | null): void => {
      if (next === null) element.removeAttribute(name);
      else if (next !== value) element.setAttribute(name, next);
    };
    if (!ALLOWED_ATTRIBUTES.has(attribute) && !VM_ATTRIBUTE.test(attribute)) {
      element.removeAttribute(name);
      continue;
    }
    switch (attribute) {
      case 'class': {
        const names = value.split(/\s+/).filter((entry) => /^[a-z0-9_-]+$/i.test(entry));
        keep(names.length > 0 ? names.join(' ') : null);
        continue;
      }
      case 'id':
        keep(idForm(value) || 'element');
        continue;
      case 'href':
        keep(IN_DOCUMENT_LINK.test(value.trim()) ? value.trim() : null);
        continue;
      case 'src': {
        if (!isImage) {
          keep(null);
          continue;
        }
        const id = findImage(value, images);
        if (id === undefined) {
          if (value.trim() !== '') throw new Error(PERSONAL_IMPORT_MESSAGES.imageMissing(value));
          keep(null);
          continue;
        }
        keep(ASSET_URL_PREFIX + encodeURIComponent(id));
        element.setAttribute('loading', 'lazy');
        element.setAttribute('decoding', 'async');
        continue;
      }
      case 'width':
      case 'height':
        keep(/^\d{1,5}$/.test(value.trim()) ? value.trim() : null);
        continue;
      case 'data-vm-layer': {
        const layer = value.trim().toLowerCase();
        keep(LAYER_ID.test(layer) ? layer : null);
        continue;
      }
      case 'data-vm-icon':
      case 'data-vm-image': {
        const code = normaliseAssetCode(value);
        if (!ASSET_CODE.test(code)) {
          const shown = value.trim();
          throw new Error(attribute === 'data-vm-icon' ? PERSONAL_IMPORT_MESSAGES.iconCode(shown) : PERSONAL_IMPORT_MESSAGES.imageCode(shown));
        }
        keep(code);
        continue;
      }
    }
    const allowed = ENUMERATED[attribute];
    if (allowed) {
      const choice = value.trim().toLowerCase();
      keep(allowed.includes(choice) ? choice : null);
    } else if (attribute.startsWith('data-vm-')) {
      const cleaned = value.replace(/[\u0000-\u001f\u007f-\u009f]/g, '').trim();
      keep(cleaned === '' ? null : cleaned);
    }
  }
}

function sanitise(root: Element, images: ImageMap): void {
  // Dropped elements go first, so that nothing they held (an image in a noscript) can fail the import.
  for (const element of root.querySelectorAll([...DROPPED_ELEMENTS].join(', '))) element.remove();
  // Reverse document order reaches every descendant before its ancestors.
  const elements = [...root.querySelectorAll('*')].reverse();
  for (const element of elements) {
    if (!ALLOWED_ELEMENTS.has(element.tagName.toLowerCase())) element.replaceWith(...element.childNodes);
    else sanitiseAttributes(element, images);
  }
  sanitiseAttributes(root, images);
  root.classList.add('vm-document');
}

function tidyIcons(root: Element): void {
  if (root.querySelector('[data-vm-icon]') === null && root.querySelector('.vm-heading-icons, .vm-instruction-icons') === null) return;
  for (const icon of root.querySelectorAll('h1 [data-vm-icon], h2 [data-vm-icon], h3 [data-vm-icon], h4 [data-vm-icon], h5 [data-vm-icon], h6 [data-vm-icon]')) {
    icon.remove();
  }
  for (const holder of root.querySelectorAll('p, li')) {
    const seen = new Set<string>();
    for (const icon of holder.querySelectorAll('[data-vm-icon]')) {
      if (!holder.contains(icon)) continue;
      const code = icon.getAttribute('data-vm-icon') ?? '';
      if (seen.has(code)) icon.remove();
      else seen.add(code);
    }
  }
  for (const group of root.querySelectorAll('.vm-heading-icons, .vm-instruction-icons')) {
    if (group.querySelector('[data-vm-icon]') === null) group.remove();
  }
}

function endsWithSingleDanda(line: Element): boolean {
  const marks = line.querySelectorAll('.vm-single-danda, .vm-double-danda');
  const last = marks[marks.length - 1];
  if (!last?.classList.contains('vm-single-danda')) return false;
  const danda = (last.textContent ?? '').trim() || '।';
  const text = line.textContent ?? '';
  const at = text.lastIndexOf(danda);
  return at >= 0 && /^[\s\p{Nd}]*$/u.test(text.slice(at + danda.length));
}

/** A half-verse ending with a single daṇḍa is joined with the following lines of its verse. */
function joinVerses(root: Element): void {
  for (const line of root.querySelectorAll('p.vm-mantra, p.vm-devanagari')) {
    if (!root.contains(line)) continue;
    const kind = line.classList.contains('vm-mantra') ? 'vm-mantra' : 'vm-devanagari';
    while (endsWithSingleDanda(line)) {
      const next = line.nextElementSibling;
      if (
        next === null ||
        next.tagName !== 'P' ||
        !next.classList.contains(kind) ||
        next.getAttribute('data-vm-layer') !== line.getAttribute('data-vm-layer')
      ) {
        break;
      }
      line.append(line.ownerDocument.createElement('br'), ...next.childNodes);
      next.remove();
    }
  }
}

function uniqueIds(root: Element): void {
  const used = new Set<string>();
  const unique = (base: string): string => {
    let id = base;
    for (let n = 2; used.has(id); n += 1) id = `${base}-${n}`;
    used.add(id);
    return id;
  };
  for (const element of [root, ...root.querySelectorAll('[id]')]) {
    const id = element.getAttribute('id');
    if (id !== null) element.setAttribute('id', unique(idForm(id) || 'element'));
  }
  let unnamed = 0;
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (heading.hasAttribute('id')) continue;
    unnamed += 1;
    heading.setAttribute('id', unique(idForm(headingSlug(collapse(heading.textContent ?? ''))) || `section-${unnamed}`));
  }
}

/** A page in the document vocabulary, sanitised into an HTML document. */
export function normaliseHtmlPage(page: Document, defaultTitle: string, images: ImageMap): HtmlDocument {
  const title = pageTitle(page, defaultTitle, 'Texte Vorameline');
  const source = page.querySelector('.vm-document') ?? page.body;
  const root = page.createElement('main');
  if (source?.classList.contains('vm-document')) {
    for (const { name, value } of source.attributes) root.setAttribute(name, value);
  }
  if (source !== null) for (const child of [...source.childNodes]) root.append(child.cloneNode(true));
  sanitise(root, images);
  tidyIcons(root);
  joinVerses(root);
  uniqueIds(root);
  const layers: string[] = [];
  for (const element of root.querySelectorAll('[data-vm-layer]')) {
    const layer = element.getAttribute('data-vm-layer') ?? '';
    if (LAYER_ID.test(layer) && !layers.includes(layer)) layers.push(layer);
  }
  const bodyHtml = root.outerHTML;
  const document: HtmlDocument = {
    schema: HTML_DOCUMENT_SCHEMA,
    version: DOCUMENT_VERSION,
    format: HTML_DOCUMENT_FORMAT,
    language: pageLanguage(page),
    title,
    bodyHtml,
    layers: layers.length > 0 ? layers : ['iast'],
    features: {
      iastQuillore: root.querySelector('[data-vm-iast-feature], .vm-long-vowel, .vm-pronunciation-aid') !== null,
      vedicAccents: root.querySelector('.vm-vedic-accented, [data-vm-feature="vedic-accents"]') !== null,
      endnotes: root.querySelector('a[href^="#"], [data-vm-role="endnotes"], .vm-endnotes') !== null,
    },
    sections: bodySections(bodyHtml),
  };
  const checked = validateHtmlDocument(document);
  if (!checked.valid) throw new Error(PERSONAL_IMPORT_MESSAGES.normalisedInvalid + checked.errors.join(' '));
  return document;
}

const VOCABULARY = '.vm-document, [data-vm-layer], [data-vm-iast-feature], [data-vm-icon], [data-vm-image]';

/** An archive's page as a document: HTML when it speaks the document vocabulary, blocks otherwise. */
export function convertPage(page: Document, defaultTitle: string, images: ImageMap): StructuredDocument {
  const document = page.querySelector(VOCABULARY) !== null ? normaliseHtmlPage(page, defaultTitle, images) : convertToBlocks(page, defaultTitle, images);
  const checked = validateDocument(document);
  if (!checked.valid) throw new Error(PERSONAL_IMPORT_MESSAGES.convertedInvalid + checked.errors.join(' '));
  return document;
}

// ---------------------------------------------------------------------------------------------
// Imports.

const bytesOf = async (file: ImportFile): Promise<Uint8Array> => new Uint8Array(await file.arrayBuffer());
const isPdfFile = (file: ImportFile): boolean => file.name.toLowerCase().endsWith('.pdf') || file.type === 'application/pdf';

function requireOwner(ownerId: string): string {
  if (ownerId.trim() === '') throw new Error(PERSONAL_IMPORT_MESSAGES.noOwner);
  return ownerId;
}

export async function importPdf(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV1> {
  requireOwner(ownerId);
  if (!isPdfFile(file)) throw new Error(PERSONAL_IMPORT_MESSAGES.notPdf);
  if (file.size > MAX_PDF_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.pdfTooLarge);
  const bytes = await bytesOf(file);
  if (bytes.byteLength > MAX_PDF_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.pdfTooLarge);
  const sha = await sha256Hex(bytes);
  return {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId,
    id: `personal:${sha.slice(0, 32)}`,
    title: titleFromFilename(file.name) || 'Document PDF personnel',
    sourceFilename: file.name,
    sourceSha256: sha,
    importedAt: (options.now?.() ?? new Date()).toISOString(),
    format: 'pdf',
    pdfData: bytes,
    assets: [],
  };
}

/** A damaged or foreign file is refused like any file that is not an archive. */
function unzip(bytes: Uint8Array, filter: (info: UnzipFileInfo) => boolean): Unzipped {
  try {
    return unzipSync(bytes, { filter });
  } catch (error) {
    throw new Error(PERSONAL_IMPORT_MESSAGES.notArchive, { cause: error });
  }
}

interface ArchiveEntry {
  name: string;
  declaredSize: number;
}

async function importArchiveAs(file: ImportFile, ownerId: string, idPrefix: string, options: ImportOptions): Promise<PersonalTextRecordV1> {
  if (!file.name.toLowerCase().endsWith('.zip')) throw new Error(PERSONAL_IMPORT_MESSAGES.notArchive);
  if (file.size > MAX_ARCHIVE_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.archiveTooLarge);
  const bytes = await bytesOf(file);
  if (bytes.byteLength > MAX_ARCHIVE_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.archiveTooLarge);
  const sha = await sha256Hex(bytes);

  // A first pass reads the directory only: counting and choosing cost no decompression.
  const entries: ArchiveEntry[] = [];
  unzip(bytes, (info) => {
    if (!info.name.endsWith('/')) entries.push({ name: info.name, declaredSize: info.originalSize });
    return false;
  });
  if (entries.length > MAX_ARCHIVE_FILES) throw new Error(PERSONAL_IMPORT_MESSAGES.tooManyFiles);
  const pages = entries.filter((entry) => isHtmlName(entry.name));
  if (pages.length !== 1) throw new Error(PERSONAL_IMPORT_MESSAGES.oneHtml);
  const page = pages[0] as ArchiveEntry;
  const pictures = entries.filter((entry) => isImageName(entry.name));
  // Declared sizes refuse an oversized archive before anything is inflated; actual sizes are counted below.
  const declared = [page, ...pictures].reduce((sum, entry) => sum + entry.declaredSize, 0);
  if (declared > MAX_UNPACKED_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.unpackedTooLarge);
  const wanted = new Set([page.name, ...pictures.map((entry) => entry.name)]);
  const files = unzip(bytes, (info) => wanted.has(info.name));

  let total = 0;
  const count = (size: number): void => {
    total += size;
    if (total > MAX_UNPACKED_BYTES) throw new Error(PERSONAL_IMPORT_MESSAGES.unpackedTooLarge);
  };
  const assets: PackedImage[] = [];
  const images: ImageMap = { byPath: new Map(), byKey: new Map() };
  for (const picture of pictures) {
    const data = files[picture.name] ?? new Uint8Array();
    count(data.byteLength);
    const id = `personal-image:${await sha256Hex(data)}`;
    if (!assets.some((asset) => asset.id === id)) assets.push({ id, mimeType: imageMimeType(picture.name), byteSize: data.byteLength, data });
    images.byKey.set(fileKey(picture.name), id);
    images.byPath.set(normalisedPath(picture.name), id);
  }
  const pageBytes = files[page.name] ?? new Uint8Array();
  count(pageBytes.byteLength);
  const parsed = (options.parseHtml ?? defaultParse)(decodePage(pageBytes));
  const document = convertPage(parsed, titleFromFilename(file.name), images);
  const format: PersonalFormat = document.schema === HTML_DOCUMENT_SCHEMA ? 'html' : 'structured';
  return {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId,
    id: `${idPrefix}${sha.slice(0, 32)}`,
    title: document.title,
    sourceFilename: file.name,
    sourceSha256: sha,
    importedAt: (options.now?.() ?? new Date()).toISOString(),
    format,
    document,
    assets,
  };
}

export async function importArchive(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV1> {
  return importArchiveAs(file, requireOwner(ownerId), 'personal:', options);
}

/** The editorial tools' import: same conversion, kept apart from every account. */
export async function importEditorialArchive(file: ImportFile, options: ImportOptions = {}): Promise<PersonalTextRecordV1> {
  return importArchiveAs(file, EDITORIAL_OWNER, 'editorial-package:', options);
}

/** A PDF by name or type is kept as a PDF; anything else must be an archive. */
export async function importPersonalFile(file: ImportFile, ownerId: string, options: ImportOptions = {}): Promise<PersonalTextRecordV1> {
  requireOwner(ownerId);
  return isPdfFile(file) ? importPdf(file, ownerId, options) : importArchive(file, ownerId, options);
}

// ---------------------------------------------------------------------------------------------
// Stored records.

const isText = (value: unknown): value is string => typeof value === 'string';

function bytes(value: unknown): Uint8Array | null {
  if (value instanceof Uint8Array) return value;
  if (value instanceof ArrayBuffer) return new Uint8Array(value);
  return null;
}

/**
 * A stored record as the library reads it, or null when it is not one this version can show. Records
 * written before owners existed take the owner being listed.
 */
export function readPersonalTextRecord(value: unknown, ownerId: string): PersonalTextRecordV1 | null {
  if (!isRecord(value) || value.schema !== PERSONAL_TEXT_SCHEMA || value.version !== PERSONAL_TEXT_VERSION) return null;
  const { id, title, sourceFilename, sourceSha256, importedAt } = value;
  if (!isText(id) || !isText(title) || !isText(sourceFilename) || !isText(sourceSha256) || !isText(importedAt)) return null;
  if (!Array.isArray(value.assets)) return null;
  const format: PersonalFormat = value.format === 'pdf' || value.format === 'html' ? value.format : 'structured';
  const base = {
    schema: PERSONAL_TEXT_SCHEMA,
    version: PERSONAL_TEXT_VERSION,
    ownerId: isText(value.ownerId) && value.ownerId !== '' ? value.ownerId : ownerId,
    id,
    title,
    sourceFilename,
    sourceSha256,
    importedAt,
    format,
    assets: value.assets as PackedImage[],
  } as const;
  if (format === 'pdf') {
    const pdfData = bytes(value.pdfData);
    return pdfData ? { ...base, pdfData } : null;
  }
  return validateDocument(value.document).valid ? { ...base, document: value.document as StructuredDocument } : null;
}

/** A record this version may write; a later record format is refused rather than overwritten. */
export function checkSavable(record: { schema?: unknown; version?: unknown }): void {
  if (record.schema !== PERSONAL_TEXT_SCHEMA || record.version !== PERSONAL_TEXT_VERSION) {
    throw new Error(PERSONAL_IMPORT_MESSAGES.newerRecord);
  }
}

const titleOrder = new Intl.Collator('fr');

export function sortByTitle<T extends { title: string }>(records: readonly T[]): T[] {
  return [...records].sort((a, b) => titleOrder.compare(a.title, b.title));
}

// ---------------------------------------------------------------------------------------------
// What the reader opens: object URLs over the stored bytes.

export interface ObjectUrlFactory {
  createObjectURL(blob: Blob): string;
  revokeObjectURL(url: string): void;
}

export interface PersonalObjectUrls {
  /** `personal-pdf:<record id>` for each PDF, the asset id for each packed image. */
  urls: Map<string, string>;
  revoke(): void;
}

export const personalPdfKey = (recordId: string): string => `personal-pdf:${recordId}`;

export function personalObjectUrls(records: readonly PersonalTextRecordV1[], factory: ObjectUrlFactory = URL): PersonalObjectUrls {
  const urls = new Map<string, string>();
  for (const record of records) {
    if (record.format === 'pdf' && record.pdfData) {
      urls.set(personalPdfKey(record.id), factory.createObjectURL(new Blob([record.pdfData as Uint8Array<ArrayBuffer>], { type: 'application/pdf' })));
    }
    for (const asset of record.assets) {
      if (urls.has(asset.id)) continue;
      urls.set(asset.id, factory.createObjectURL(new Blob([asset.data as Uint8Array<ArrayBuffer>], { type: asset.mimeType })));
    }
  }
  let revoked = false;
  return {
    urls,
    revoke() {
      if (revoked) return;
      revoked = true;
      for (const url of urls.values()) factory.revokeObjectURL(url);
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Publication: an editorial record's document made ready to become an official content.

const PUBLISHABLE_IMAGES = new Set(['image/png', 'image/jpeg', 'image/gif', 'image/webp']);

function publishable(record: PersonalTextRecordV1): StructuredDocument {
  if (record.format === 'pdf' || !record.document) throw new Error(PERSONAL_IMPORT_MESSAGES.notPublishable);
  for (const asset of record.assets) {
    if (!PUBLISHABLE_IMAGES.has(asset.mimeType)) throw new Error(PERSONAL_IMPORT_MESSAGES.imageFormat(asset.id));
  }
  return record.document;
}

/** A copy of the document whose images stay references to the packed assets, all of which must be there. */
export function documentForPublication(record: PersonalTextRecordV1): StructuredDocument {
  const document = publishable(record);
  const packed = new Set(record.assets.map((asset) => asset.id));
  const absent = imageReferences(document).filter((id) => !id.startsWith('data:image/') && !packed.has(id));
  if (absent.length > 0) throw new Error(PERSONAL_IMPORT_MESSAGES.imagesAbsent(absent));
  return structuredClone(document);
}

function base64(bytes: Uint8Array): string {
  let binary = '';
  // In slices, so that no call receives more arguments than the engine accepts.
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

function inlineResourceIds(node: unknown, urls: ReadonlyMap<string, string>): unknown {
  if (Array.isArray(node)) return node.map((item) => inlineResourceIds(item, urls));
  if (typeof node !== 'object' || node === null) return node;
  return Object.fromEntries(
    Object.entries(node).map(([key, value]) => [
      key,
      key === 'resourceId' && typeof value === 'string' ? (urls.get(value) ?? value) : inlineResourceIds(value, urls),
    ]),
  );
}

/** The document with every packed image written into it as a `data:` URL, needing no asset beside it. */
export function documentWithInlineImages(record: PersonalTextRecordV1): StructuredDocument {
  const document = publishable(record);
  const urls = new Map(record.assets.map((asset) => [asset.id, `data:${asset.mimeType};base64,${base64(asset.data)}`]));
  if (isHtmlDocument(document)) {
    const bodyHtml = document.bodyHtml.replace(/(<img\b[^>]*?\ssrc=")vorameline-asset:\/\/([^"]*)"/gi, (_whole, start: string, encoded: string) => {
      const id = decoded(encoded);
      const url = urls.get(id);
      if (url === undefined) throw new Error(PERSONAL_IMPORT_MESSAGES.imageAbsent(id));
      return `${start}${url}"`;
    });
    return { ...structuredClone(document), bodyHtml };
  }
  return inlineResourceIds(document, urls) as BlockDocument;
}
