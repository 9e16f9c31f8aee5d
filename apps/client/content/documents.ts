// Structured documents: every readable text of the library, in the block form or the HTML form.
// Documents arrive from the backend, from archives and from members' own files, so every reader
// here takes `unknown`, never throws, and stops descending where a valid document could not go.

import { htmlText, tokenizeHtml } from './html-tokens';
import { validateOptionGroups, type OptionGroup } from './option-groups';
import { validation, type Validation } from './validation';
import { isRecord } from './json-values';

export const BLOCK_DOCUMENT_SCHEMA = 'vorameline.document';
export const HTML_DOCUMENT_SCHEMA = 'vorameline.html-document';
export const HTML_DOCUMENT_FORMAT = 'vorameline-html-v1';
export const DOCUMENT_VERSION = 1;
export const BLOCK_DOCUMENT_MIME_TYPE = 'application/vnd.vorameline.document+json';
export const HTML_DOCUMENT_MIME_TYPE = 'application/vnd.vorameline.html-document+json';
/** `formatVersion` of a structured-text resource as described to the backend. */
export const STRUCTURED_TEXT_FORMAT_VERSION = 1;
/** Deepest block accepted: top-level blocks are at depth 0, each table cell or list item adds one. */
export const MAX_BLOCK_DEPTH = 32;
export const KNOWN_LAYERS = ['devanagari', 'iast', 'translation', 'instruction', 'explanation'] as const;
export const ASSET_URL_PREFIX = 'vorameline-asset://';

export type Mark = 'bold' | 'italic' | 'underline' | 'superscript' | 'subscript';
export type Tone = 'muted' | 'phonetic' | 'accent';
export type SectionLevel = 1 | 2 | 3;

export type Inline =
  | { type: 'text'; text: string; marks?: Mark[]; tone?: Tone }
  | { type: 'break' }
  | { type: 'image'; resourceId: string; alt: string; width?: number; height?: number; caption?: string };

export interface TableCell {
  blocks: Block[];
}
export interface TableRow {
  cells: TableCell[];
}
export interface ListItem {
  blocks: Block[];
}

export type Block =
  | { type: 'section'; id: string; title: string; level: SectionLevel | '1' | '2' | '3' }
  | { type: 'paragraph'; content: Inline[]; role?: 'mantra' | 'instruction'; align?: 'left' | 'center' | 'right' }
  | { type: 'verse'; original: string; source?: string; transliteration?: string; translation?: string }
  | { type: 'instruction'; text: string }
  | { type: 'note'; text: string }
  | { type: 'image'; resourceId: string; alt: string; caption?: string; width?: number; height?: number }
  | { type: 'table'; rows: TableRow[] }
  | { type: 'list'; ordered: boolean; items: ListItem[] }
  | { type: 'separator' };

export interface BlockDocument {
  schema: typeof BLOCK_DOCUMENT_SCHEMA;
  version: 1;
  language: string;
  title: string;
  blocks: Block[];
  optionGroups?: OptionGroup[];
}

export interface TocEntry {
  id: string;
  title: string;
  level: SectionLevel;
}

export interface HtmlDocumentFeatures {
  iastQuillore: boolean;
  vedicAccents: boolean;
  endnotes: boolean;
}

export interface HtmlDocument {
  schema: typeof HTML_DOCUMENT_SCHEMA;
  version: 1;
  format: typeof HTML_DOCUMENT_FORMAT;
  language: string;
  title: string;
  bodyHtml: string;
  layers: string[];
  features: HtmlDocumentFeatures;
  sections: TocEntry[];
  optionGroups?: OptionGroup[];
}

export type StructuredDocument = BlockDocument | HtmlDocument;

export const LAYER_ID = /^[a-z][a-z0-9_-]{0,63}$/;


function isFilledText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

/** A number, or a text that reads as one; anything else (booleans included) is not. */
function readNumber(value: unknown): number | null {
  if (typeof value === 'number') return value;
  if (typeof value === 'string' && value.trim() !== '') {
    const number = Number(value);
    return Number.isNaN(number) ? null : number;
  }
  return null;
}

function readLevel(value: unknown): SectionLevel | null {
  const level = readNumber(value);
  return level === 1 || level === 2 || level === 3 ? level : null;
}

export function isHtmlDocument(value: unknown): value is HtmlDocument {
  return (
    isRecord(value) &&
    value.schema === HTML_DOCUMENT_SCHEMA &&
    value.version === DOCUMENT_VERSION &&
    value.format === HTML_DOCUMENT_FORMAT
  );
}

/** A document of a later format version: the catalogue keeps its content and marks it instead of refusing it. */
export function isNewerDocument(value: unknown): boolean {
  if (!isRecord(value)) return false;
  if (value.schema !== BLOCK_DOCUMENT_SCHEMA && value.schema !== HTML_DOCUMENT_SCHEMA) return false;
  const version = readNumber(value.version);
  return version !== null && version > DOCUMENT_VERSION;
}

export function validateDocument(value: unknown): Validation {
  return isHtmlDocument(value) ? validateHtmlDocument(value) : validateBlockDocument(value);
}

export function validateBlockDocument(value: unknown): Validation {
  const errors: string[] = [];
  if (!isRecord(value)) return validation(['Le document doit être un objet.']);
  if (value.schema !== BLOCK_DOCUMENT_SCHEMA) errors.push('Schéma inconnu.');
  if (value.version !== DOCUMENT_VERSION) errors.push('Version de document inconnue.');
  if (!isFilledText(value.language)) errors.push('La langue est obligatoire.');
  if (!isFilledText(value.title)) errors.push('Le titre est obligatoire.');
  if (!Array.isArray(value.blocks) || value.blocks.length === 0) {
    errors.push('Le document doit contenir au moins un bloc.');
  } else {
    value.blocks.forEach((block: unknown, index) => checkBlock(block, `Bloc ${index + 1}`, 0, errors));
  }
  errors.push(...validateOptionGroups(value.optionGroups).errors);
  return validation(errors);
}

function checkInline(element: unknown, label: string, errors: string[]): void {
  if (!isRecord(element) || !isFilledText(element.type)) {
    errors.push(`${label} invalide.`);
    return;
  }
  switch (element.type) {
    case 'break':
      return;
    case 'text':
      if (typeof element.text !== 'string') errors.push(`${label} : texte invalide.`);
      return;
    case 'image':
      if (!isFilledText(element.resourceId) || typeof element.alt !== 'string') errors.push(`${label} : image invalide.`);
      return;
    default:
      errors.push(`${label} : type « ${element.type} » inconnu.`);
  }
}

function checkBlock(block: unknown, label: string, depth: number, errors: string[]): void {
  if (depth > MAX_BLOCK_DEPTH) {
    errors.push(`${label} est imbriqué trop profondément.`);
    return;
  }
  if (!isRecord(block) || !isFilledText(block.type)) {
    errors.push(`${label} invalide.`);
    return;
  }
  switch (block.type) {
    case 'section':
      if (!isFilledText(block.id) || !isFilledText(block.title) || readLevel(block.level) === null) {
        errors.push(`${label} : section invalide.`);
      }
      return;
    case 'paragraph':
      if (!Array.isArray(block.content) || block.content.length === 0) {
        errors.push(`${label} : paragraphe vide.`);
      } else {
        block.content.forEach((element: unknown, index) => checkInline(element, `${label}, élément ${index + 1}`, errors));
      }
      return;
    case 'verse':
      if (!isFilledText(block.original)) errors.push(`${label} : vers vide.`);
      return;
    case 'instruction':
    case 'note':
      if (!isFilledText(block.text)) errors.push(`${label} : texte vide.`);
      return;
    case 'image':
      if (!isFilledText(block.resourceId) || typeof block.alt !== 'string') errors.push(`${label} : image invalide.`);
      return;
    case 'table':
      if (!Array.isArray(block.rows) || block.rows.length === 0) {
        errors.push(`${label} : tableau vide.`);
        return;
      }
      block.rows.forEach((row: unknown, rowIndex) => {
        const i = rowIndex + 1;
        if (!isRecord(row) || !Array.isArray(row.cells) || row.cells.length === 0) {
          errors.push(`${label}, ligne ${i} invalide.`);
          return;
        }
        row.cells.forEach((cell: unknown, cellIndex) => {
          const j = cellIndex + 1;
          if (!isRecord(cell) || !Array.isArray(cell.blocks)) {
            errors.push(`${label}, cellule ${i}.${j} invalide.`);
            return;
          }
          cell.blocks.forEach((inner: unknown, k) =>
            checkBlock(inner, `${label}, cellule ${i}.${j}, bloc ${k + 1}`, depth + 1, errors),
          );
        });
      });
      return;
    case 'list':
      if (typeof block.ordered !== 'boolean' || !Array.isArray(block.items) || block.items.length === 0) {
        errors.push(`${label} : liste invalide.`);
        return;
      }
      block.items.forEach((item: unknown, itemIndex) => {
        const i = itemIndex + 1;
        if (!isRecord(item) || !Array.isArray(item.blocks)) {
          errors.push(`${label}, élément de liste ${i} invalide.`);
          return;
        }
        item.blocks.forEach((inner: unknown, k) =>
          checkBlock(inner, `${label}, élément de liste ${i}, bloc ${k + 1}`, depth + 1, errors),
        );
      });
      return;
    case 'separator':
      return;
    default:
      errors.push(`${label} : type « ${block.type} » inconnu.`);
  }
}

/** How a refused value is named in a message: texts as written, anything else as JSON. */
function shown(value: unknown): string {
  return typeof value === 'string' ? value : (JSON.stringify(value) ?? String(value));
}

/**
 * Checks the record of an HTML document. The body is the output of the import's sanitiser and is not
 * re-checked here: this validation reads the fields of the record only.
 */
export function validateHtmlDocument(value: unknown): Validation {
  const errors: string[] = [];
  if (!isRecord(value)) return validation(['Le document HTML doit être un objet.']);
  if (value.schema !== HTML_DOCUMENT_SCHEMA) errors.push('Schéma de document HTML inconnu.');
  if (value.version !== DOCUMENT_VERSION) errors.push('Version de document HTML inconnue.');
  if (value.format !== HTML_DOCUMENT_FORMAT) errors.push('Format HTML Vorameline inconnu.');
  if (!isFilledText(value.language)) errors.push('La langue est obligatoire.');
  if (!isFilledText(value.title)) errors.push('Le titre est obligatoire.');
  if (!isFilledText(value.bodyHtml)) errors.push('Le corps HTML est vide.');
  if (!Array.isArray(value.layers) || value.layers.length === 0) {
    errors.push('Le document doit déclarer au moins une couche de contenu.');
  } else {
    const seen = new Set<string>();
    for (const layer of value.layers as unknown[]) {
      if (typeof layer !== 'string' || !LAYER_ID.test(layer)) {
        errors.push(`Identifiant de couche invalide : ${shown(layer)}.`);
      } else if (seen.has(layer)) {
        errors.push(`Couche de contenu dupliquée : ${layer}.`);
      } else {
        seen.add(layer);
      }
    }
  }
  const features = value.features;
  if (
    !isRecord(features) ||
    typeof features.iastQuillore !== 'boolean' ||
    typeof features.vedicAccents !== 'boolean' ||
    typeof features.endnotes !== 'boolean'
  ) {
    errors.push('Les fonctionnalités du document HTML sont invalides.');
  }
  if (!Array.isArray(value.sections)) {
    errors.push('Le sommaire du document HTML est invalide.');
  } else {
    const seen = new Set<string>();
    value.sections.forEach((entry: unknown, index) => {
      // The importer writes levels as numbers; unlike block sections, a numeric text is not read here.
      if (
        !isRecord(entry) ||
        !isFilledText(entry.id) ||
        !isFilledText(entry.title) ||
        (entry.level !== 1 && entry.level !== 2 && entry.level !== 3)
      ) {
        errors.push(`Titre ${index + 1} invalide.`);
        return;
      }
      if (seen.has(entry.id)) errors.push(`Identifiant de titre dupliqué : ${entry.id}.`);
      seen.add(entry.id);
    });
  }
  errors.push(...validateOptionGroups(value.optionGroups).errors);
  return validation(errors);
}

function joinPieces(pieces: readonly unknown[]): string {
  return pieces
    .filter((piece): piece is string => typeof piece === 'string' && piece !== '')
    .join(' ')
    .replace(/\s+/g, ' ')
    .trim();
}

function collectBlockText(blocks: unknown, depth: number, pieces: unknown[]): void {
  if (!Array.isArray(blocks) || depth > MAX_BLOCK_DEPTH) return;
  for (const block of blocks as unknown[]) {
    if (!isRecord(block)) continue;
    switch (block.type) {
      case 'section':
        pieces.push(block.title);
        break;
      case 'paragraph':
        if (Array.isArray(block.content)) {
          for (const element of block.content as unknown[]) {
            if (isRecord(element) && element.type === 'text') pieces.push(element.text);
          }
        }
        break;
      case 'verse':
        pieces.push(block.source, block.original, block.transliteration, block.translation);
        break;
      case 'instruction':
      case 'note':
        pieces.push(block.text);
        break;
      case 'image':
        pieces.push(block.alt, block.caption);
        break;
      case 'table':
        if (Array.isArray(block.rows)) {
          for (const row of block.rows as unknown[]) {
            if (!isRecord(row) || !Array.isArray(row.cells)) continue;
            for (const cell of row.cells as unknown[]) {
              if (isRecord(cell)) collectBlockText(cell.blocks, depth + 1, pieces);
            }
          }
        }
        break;
      case 'list':
        if (Array.isArray(block.items)) {
          for (const item of block.items as unknown[]) {
            if (isRecord(item)) collectBlockText(item.blocks, depth + 1, pieces);
          }
        }
        break;
    }
  }
}

/** The plain text library search reads: title first, then the text in document order, white space collapsed. */
export function documentText(document: unknown): string {
  if (!isRecord(document)) return '';
  if (isHtmlDocument(document)) {
    return joinPieces([document.title, typeof document.bodyHtml === 'string' ? htmlText(document.bodyHtml) : '']);
  }
  const pieces: unknown[] = [document.title];
  collectBlockText(document.blocks, 0, pieces);
  return joinPieces(pieces);
}

/** The headings a reader lists: the declared sections of an HTML document, the top-level sections of a block one. */
export function tableOfContents(document: unknown): TocEntry[] {
  if (!isRecord(document)) return [];
  if (isHtmlDocument(document)) {
    return Array.isArray(document.sections) ? document.sections.filter(isRecord) : [];
  }
  if (!Array.isArray(document.blocks)) return [];
  const entries: TocEntry[] = [];
  for (const block of document.blocks as unknown[]) {
    if (!isRecord(block) || block.type !== 'section') continue;
    const level = readLevel(block.level);
    if (typeof block.id !== 'string' || typeof block.title !== 'string' || level === null) continue;
    entries.push({ id: block.id, title: block.title, level });
  }
  return entries;
}

/** Content layers of a document; a block document has none. */
export function documentLayers(document: unknown): string[] {
  if (!isHtmlDocument(document) || !Array.isArray(document.layers)) return [];
  return document.layers.filter((layer): layer is string => typeof layer === 'string');
}

/**
 * Images a document needs: for a block document every `resourceId` text anywhere in the tree, for an
 * HTML document the asset ids of its packed images; distinct, in order of first appearance.
 */
export function imageReferences(document: unknown): string[] {
  const found = new Set<string>();
  if (isHtmlDocument(document)) {
    if (typeof document.bodyHtml !== 'string') return [];
    for (const token of tokenizeHtml(document.bodyHtml)) {
      if (token.kind !== 'start' || token.name !== 'img') continue;
      const src = token.attributes.src;
      if (src === undefined || !src.startsWith(ASSET_URL_PREFIX)) continue;
      let id = '';
      try {
        id = decodeURIComponent(src.slice(ASSET_URL_PREFIX.length));
      } catch {
        id = '';
      }
      if (id !== '') found.add(id);
    }
    return [...found];
  }
  // Depth-first in key order, with an explicit stack so that no input can exhaust the call stack.
  const stack: unknown[] = [document];
  while (stack.length > 0) {
    const node = stack.pop();
    if (node instanceof ResourceIdMark) {
      found.add(node.id);
    } else if (Array.isArray(node)) {
      for (let i = node.length - 1; i >= 0; i -= 1) stack.push(node[i]);
    } else if (isRecord(node)) {
      const entries = Object.entries(node);
      for (let i = entries.length - 1; i >= 0; i -= 1) {
        const [key, value] = entries[i] as [string, unknown];
        // An empty id names nothing to fetch (validation refuses it anyway).
        if (key === 'resourceId' && typeof value === 'string') {
          if (value !== '') stack.push(new ResourceIdMark(value));
        } else {
          stack.push(value);
        }
      }
    }
  }
  return [...found];
}

/** Marks a `resourceId` value on the walk's stack, so that it is recorded at its place in document order. */
class ResourceIdMark {
  constructor(readonly id: string) {}
}
