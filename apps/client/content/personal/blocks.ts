// Block conversion: plain pages (word-processor exports) read into paragraphs, tables and lists,
// with marks and tones taken from their elements, styles and colours.

import { BLOCK_DOCUMENT_SCHEMA, DOCUMENT_VERSION, type Block, type BlockDocument, type Inline, type Mark, type Tone } from '../documents';
import { PERSONAL_IMPORT_MESSAGES } from './limits';
import { collapse, fileKey, headingSlug, pageLanguage, pageTitle, type ImageMap } from './page';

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
