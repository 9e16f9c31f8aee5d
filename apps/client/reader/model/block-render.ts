// Block documents to HTML text. Every text and attribute value is escaped here, so a document from
// any source renders inert; class names come only from the fixed vocabulary below, never from the
// document, so an unexpected role or mark falls back to the plain form instead of reaching the page.

import { MAX_BLOCK_DEPTH, type Block, type BlockDocument, type Inline, type Mark } from '../../content/documents';
import { attributesHtml, escapeHtml } from './html-escape';
import { isRecord } from '../../content/json-values';
import { verseFieldLanguage } from '../../content/sanskrit-language';

/** Image reference (resource id or key) → URL. */
export type AssetUrls = ReadonlyMap<string, string>;

export const MISSING_IMAGE_TEXT = 'Image indisponible';

const INLINE_DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp);base64,/;
const ROLES = new Set(['mantra', 'instruction']);
const ALIGNS = new Set(['left', 'center', 'right']);
const TONES = new Set(['muted', 'phonetic', 'accent']);
const MARKS = new Set<string>(['bold', 'italic', 'underline', 'superscript', 'subscript'] satisfies Mark[]);

/** Ids of a displayed part are prefixed so that several parts can share one page. */
export function partIdPrefix(index: number): string {
  return `part-${index + 1}-`;
}

/** Ids of an option-group occurrence assembled into a practice. */
export function occurrenceIdPrefix(n: number): string {
  return `occ-${n}-`;
}

const text = (value: unknown): string => (typeof value === 'string' ? value : '');
const known = (value: unknown, names: ReadonlySet<string>): string | null =>
  typeof value === 'string' && names.has(value) ? value : null;

/** A width or height worth writing: a finite positive number. */
function dimension(value: unknown): string | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? String(value) : null;
}

function imageUrl(resourceId: string, assets: AssetUrls): string | null {
  const url = assets.get(resourceId);
  if (url !== undefined && url !== '') return url;
  return INLINE_DATA_IMAGE.test(resourceId) ? resourceId : null;
}

interface ImageFields {
  resourceId?: unknown;
  alt?: unknown;
  width?: unknown;
  height?: unknown;
  caption?: unknown;
}

function imageHtml(image: ImageFields, className: string, assets: AssetUrls): string {
  const url = imageUrl(text(image.resourceId), assets);
  if (url === null) return `<span class="doc-missing-image">${MISSING_IMAGE_TEXT}</span>`;
  const attributes: [string, string][] = [
    ['class', className],
    ['src', url],
    ['alt', text(image.alt)],
  ];
  const width = dimension(image.width);
  const height = dimension(image.height);
  if (width !== null) attributes.push(['width', width]);
  if (height !== null) attributes.push(['height', height]);
  attributes.push(['loading', 'lazy']);
  const img = `<img${attributesHtml(attributes)}>`;
  const caption = text(image.caption);
  return caption === '' ? img : `<figure>${img}<figcaption>${escapeHtml(caption)}</figcaption></figure>`;
}

function inlineHtml(element: unknown, assets: AssetUrls): string {
  if (!isRecord(element)) return '';
  switch (element.type) {
    case 'break':
      return '<br>';
    case 'image':
      return imageHtml(element, 'doc-inline-image', assets);
    case 'text': {
      const classes: string[] = [];
      const tone = known(element.tone, TONES);
      if (tone !== null) classes.push(`tone-${tone}`);
      if (Array.isArray(element.marks)) {
        for (const mark of element.marks as unknown[]) {
          const name = known(mark, MARKS);
          if (name !== null) classes.push(`mark-${name}`);
        }
      }
      const body = escapeHtml(text(element.text));
      return classes.length === 0 ? body : `<span class="${classes.join(' ')}">${body}</span>`;
    }
    default:
      return '';
  }
}

function sectionLevel(value: unknown): 1 | 2 | 3 {
  const level = Number(value);
  return level === 2 || level === 3 ? level : 1;
}

function blocksHtml(blocks: unknown, assets: AssetUrls, prefix: string, depth: number): string {
  if (!Array.isArray(blocks) || depth > MAX_BLOCK_DEPTH) return '';
  return (blocks as unknown[]).map((block) => blockHtml(block, assets, prefix, depth)).join('');
}

function blockHtml(block: unknown, assets: AssetUrls, prefix: string, depth: number): string {
  if (!isRecord(block)) return '';
  switch (block.type) {
    case 'section': {
      const level = sectionLevel(block.level);
      const tag = `h${Math.min(level + 1, 4)}`;
      const attributes = attributesHtml([
        ['id', prefix + text(block.id)],
        ['class', `doc-section doc-section-${level}`],
      ]);
      return `<${tag}${attributes}>${escapeHtml(text(block.title))}</${tag}>`;
    }
    case 'paragraph': {
      const role = known(block.role, ROLES) ?? 'body';
      const align = known(block.align, ALIGNS) ?? 'left';
      const content = Array.isArray(block.content) ? (block.content as unknown[]).map((element) => inlineHtml(element, assets)).join('') : '';
      return `<p class="doc-paragraph doc-${role} doc-align-${align}">${content}</p>`;
    }
    case 'verse': {
      let inner = '';
      for (const field of ['source', 'original', 'transliteration', 'translation'] as const) {
        const value = text(block[field]);
        const lang = verseFieldLanguage(field);
        if (value !== '') inner += `<p class="doc-${field}"${lang === null ? '' : ` lang="${lang}"`}>${escapeHtml(value)}</p>`;
      }
      return `<div class="doc-verse">${inner}</div>`;
    }
    case 'instruction':
      return `<p class="doc-paragraph doc-instruction">${escapeHtml(text(block.text))}</p>`;
    case 'note':
      return `<aside class="doc-note">${escapeHtml(text(block.text))}</aside>`;
    case 'separator':
      return '<hr class="doc-separator">';
    case 'image':
      return imageHtml(block, 'doc-block-image', assets);
    case 'table': {
      const rows = Array.isArray(block.rows) ? (block.rows as unknown[]) : [];
      const body = rows
        .map((row) => {
          const cells = isRecord(row) && Array.isArray(row.cells) ? (row.cells as unknown[]) : [];
          const cellsHtml = cells.map((cell) => `<td>${isRecord(cell) ? blocksHtml(cell.blocks, assets, prefix, depth + 1) : ''}</td>`);
          return `<tr>${cellsHtml.join('')}</tr>`;
        })
        .join('');
      return `<div class="doc-table-scroll"><table class="doc-table"><tbody>${body}</tbody></table></div>`;
    }
    case 'list': {
      const tag = block.ordered === true ? 'ol' : 'ul';
      const items = Array.isArray(block.items) ? (block.items as unknown[]) : [];
      const itemsHtml = items.map((item) => `<li>${isRecord(item) ? blocksHtml(item.blocks, assets, prefix, depth + 1) : ''}</li>`);
      return `<${tag} class="doc-list">${itemsHtml.join('')}</${tag}>`;
    }
    default:
      return '';
  }
}

/**
 * The HTML of a block document, block after block. Section ids carry `prefix` (see `partIdPrefix`,
 * `occurrenceIdPrefix`); images are looked up in `assets`. Unknown blocks render as nothing.
 */
export function renderBlockDocument(document: Pick<BlockDocument, 'blocks'>, assets: AssetUrls, prefix = ''): string {
  return blocksHtml(document.blocks, assets, prefix, 0);
}

/** One block, as `renderBlockDocument` writes it. */
export function renderBlock(block: Block, assets: AssetUrls, prefix = ''): string {
  return blockHtml(block, assets, prefix, 0);
}

/** One inline element, as a paragraph writes it. */
export function renderInline(element: Inline, assets: AssetUrls): string {
  return inlineHtml(element, assets);
}
