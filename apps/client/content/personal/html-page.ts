// HTML normalisation: pages written in the document vocabulary, kept as HTML but sanitised, with
// their shared icons tidied, half-verses joined and every id unique.

import { ASSET_URL_PREFIX, DOCUMENT_VERSION, HTML_DOCUMENT_FORMAT, HTML_DOCUMENT_SCHEMA, LAYER_ID, validateHtmlDocument, type HtmlDocument } from '../documents';
import { documentIdForm, importedPagePolicy, sanitiseTree, shadowsPageProperty, type SanitiserPolicy } from '../html-sanitiser';
import { bodySections } from '../html-sections';
import { PERSONAL_IMPORT_MESSAGES } from './limits';
import { collapse, decoded, findImage, headingSlug, pageLanguage, pageTitle, type ImageMap } from './page';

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
  // An id that names a property of the page would shadow it once shown: it is taken like a used one.
  const unique = (base: string): string => {
    let id = base;
    for (let n = 2; used.has(id) || shadowsPageProperty(id, root); n += 1) id = `${base}-${n}`;
    used.add(id);
    return id;
  };
  for (const element of [root, ...root.querySelectorAll('[id]')]) {
    const id = element.getAttribute('id');
    if (id !== null) element.setAttribute('id', unique(documentIdForm(id) || 'element'));
  }
  let unnamed = 0;
  for (const heading of root.querySelectorAll('h1, h2, h3, h4, h5, h6')) {
    if (heading.hasAttribute('id')) continue;
    unnamed += 1;
    heading.setAttribute('id', unique(documentIdForm(headingSlug(collapse(heading.textContent ?? ''))) || `section-${unnamed}`));
  }
}

/** A page in the document vocabulary, sanitised into an HTML document. */
export function normaliseHtmlPage(page: Document, defaultTitle: string, images: ImageMap): HtmlDocument {
  return normalisedDocument(page, pageTitle(page, defaultTitle, 'Texte Vorameline'), pageLanguage(page), importedPagePolicy((src) => findImage(src, images)));
}

/** The asset id a packed image reference names, or undefined for any other source. */
function packedAssetId(src: string): string | undefined {
  if (!src.startsWith(ASSET_URL_PREFIX)) return undefined;
  const id = decoded(src.slice(ASSET_URL_PREFIX.length));
  return id === '' ? undefined : id;
}

/**
 * An HTML document that came whole (a package's structured text), its body normalised as an imported
 * page's is, so that nothing the import would refuse reaches the library by this way. Its title,
 * language and option groups stay; images are its packed references and inlined still images.
 */
export function normaliseHtmlDocumentBody(document: HtmlDocument, parse: (html: string) => Document): HtmlDocument {
  const page = parse(document.bodyHtml);
  const normalised = normalisedDocument(page, document.title, document.language, importedPagePolicy(packedAssetId, true));
  return document.optionGroups === undefined ? normalised : { ...normalised, optionGroups: document.optionGroups };
}

function normalisedDocument(page: Document, title: string, language: string, policy: SanitiserPolicy): HtmlDocument {
  const source = page.querySelector('.vm-document') ?? page.body;
  const root = page.createElement('main');
  if (source?.classList.contains('vm-document')) {
    for (const { name, value } of source.attributes) root.setAttribute(name, value);
  }
  if (source !== null) for (const child of [...source.childNodes]) root.append(child.cloneNode(true));
  sanitiseTree(root, policy);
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
    language,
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
