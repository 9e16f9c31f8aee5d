// One displayed part of a reading, from its document to the HTML its article holds: the document
// rendered with the part's id prefix, media cues turned into buttons, shared icons and images resolved,
// and, in a practice, the part's first title lettered so the member can tell the parts apart.

import type { ResourceEntry, WorkingContentEntry } from '../../content/catalogue';
import { isHtmlDocument, type StructuredDocument } from '../../content/documents';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import { partIdPrefix, renderBlockDocument, type AssetUrls } from './block-render';
import { parseInert, prepareHtmlTemplate } from './html-document';
import { replaceMediaCueElements } from './media-cue-buttons';
import { partFallbackTitle, partLetter } from './reading-toc';
import { replaceSharedAssets } from './shared-assets-render';

export interface ReaderPart {
  content: WorkingContentEntry;
  /** Absent for a PDF part, which `pdfUrl` names instead. */
  document?: StructuredDocument;
  pdfUrl?: string;
  /** HTML already rendered by the assembly of a practice, with its own occurrence prefixes. */
  resolvedHtml?: string;
}

export interface PartRenderContext {
  /** The account's own image URLs; the content's images win over them. */
  personalImageUrls?: AssetUrls;
  /** The published shared lists. */
  sharedIcons: readonly SharedIcon[];
  sharedImages: readonly SharedImage[];
  /** Parts of the reading: their titles are lettered when there is more than one. */
  partCount: number;
}

/** Every image resource of a content, by id and by key, to its signed URL, else its outside link. */
export function contentAssetUrls(resources: readonly Pick<ResourceEntry, 'id' | 'key' | 'kind' | 'accessUrl' | 'externalUrl'>[]): Map<string, string> {
  const urls = new Map<string, string>();
  for (const resource of resources) {
    if (resource.kind !== 'image') continue;
    const url = resource.accessUrl || resource.externalUrl;
    if (!url) continue;
    if (resource.id) urls.set(resource.id, url);
    if (resource.key) urls.set(resource.key, url);
  }
  return urls;
}

/** The personal image URLs overlaid with the part's own images. */
export function partAssetUrls(content: Pick<WorkingContentEntry, 'resources'>, personalImageUrls?: AssetUrls): Map<string, string> {
  return new Map([...(personalImageUrls ?? []), ...contentAssetUrls(content.resources)]);
}


const LETTER_CLASS = 'vm-composition-part-letter';
/** Section classes a part title sheds, so that it reads as the title of the part, not of a section. */
const SECTION_CLASSES = [
  'doc-section',
  'doc-section-1',
  'doc-section-2',
  'doc-section-3',
  'vm-section-title',
  'vm-section-title-minor',
  'vm-section-title-major',
  'vm-subsection-title',
];

function letterTitle(body: DocumentFragment, index: number, title: string): void {
  const letter = partLetter(index);
  let heading = body.querySelector('.vm-document-title') ?? body.querySelector('h1, h2, h3, h4, h5, h6');
  if (heading === null) {
    heading = (body.ownerDocument as Document).createElement('h1');
    heading.className = 'vm-document-title';
    heading.textContent = partFallbackTitle(title, index);
    body.prepend(heading);
  }
  heading.classList.remove(...SECTION_CLASSES);
  heading.classList.add('vm-composition-part-title');
  heading.setAttribute('data-vm-part-label', letter);
  for (const old of heading.querySelectorAll(`.${LETTER_CLASS}`)) old.remove();
  const span = (body.ownerDocument as Document).createElement('span');
  span.className = LETTER_CLASS;
  span.setAttribute('aria-hidden', 'true');
  span.textContent = `${letter}.\u00a0`;
  heading.prepend(span);
}

/**
 * Letters the part at `index` (A, B, …, Z, AA, …) on its first title: the first `.vm-document-title`,
 * else the first heading, else a new title made of `title` ("Partie {letter}" when blank).
 */
export function letterPart(html: string, index: number, title: string): string {
  const template = parseInert(html);
  letterTitle(template.content, index, title);
  return template.innerHTML;
}

/**
 * The HTML of the part at `index` (from 0) of a reading. A part assembled beforehand keeps its
 * resolved HTML; a PDF part has none (its viewer shows it).
 */
export function renderPart(part: ReaderPart, index: number, context: PartRenderContext): string {
  const lettered = context.partCount > 1;
  if (part.resolvedHtml !== undefined) return lettered ? letterPart(part.resolvedHtml, index, part.content.title) : part.resolvedHtml;
  if (part.document === undefined) return '';
  const assets = partAssetUrls(part.content, context.personalImageUrls);
  const prefix = partIdPrefix(index);
  let template: HTMLTemplateElement;
  if (isHtmlDocument(part.document)) {
    template = prepareHtmlTemplate(typeof part.document.bodyHtml === 'string' ? part.document.bodyHtml : '', assets, prefix);
  } else {
    const html = renderBlockDocument(part.document, assets, prefix);
    // Block documents carry neither cues nor shared assets: outside a practice their text is final.
    if (!lettered) return html;
    template = parseInert(html);
  }
  const fragment = template.content;
  replaceMediaCueElements(fragment, part.content.resources);
  replaceSharedAssets(fragment, context.sharedIcons, context.sharedImages);
  if (lettered) letterTitle(fragment, index, part.content.title);
  return template.innerHTML;
}
