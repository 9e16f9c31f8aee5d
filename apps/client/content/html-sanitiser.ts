// HTML from outside made safe to show: one walk over a parsed tree, driven by a policy per use.
// A policy says which elements go with their content, which stay, which are rebuilt as inert ones
// and which give way to their children, and, per element, which attributes stay and how each value
// is cleaned (URLs included). Whatever a policy says, event handlers and inline styles never stay.
// The walk works on a detached or inert tree: nothing in it loads or runs while it is cleaned.

import { ASSET_URL_PREFIX, LAYER_ID } from './documents';
import { PERSONAL_IMPORT_MESSAGES } from './personal/limits';
import { ASSET_CODE, normaliseAssetCode } from './shared-assets';

/** The value an attribute keeps (cleaned or not), or null to remove it. */
export type AttributeRule = (value: string, element: Element) => string | null;

/** Attribute rules by lower-case attribute name. */
export type AttributeRules = ReadonlyMap<string, AttributeRule>;

export interface SanitiserPolicy {
  /** Elements removed with everything they hold (lower-case names). A dropped root leaves nothing. */
  readonly droppedElements: ReadonlySet<string>;
  /** Elements carrying one of these classes are removed the same way. */
  readonly droppedClasses?: readonly string[];
  /**
   * Elements that stay; any other below the root is replaced by its children, and a root outside the
   * list becomes a `div` holding them. Absent: all stay.
   */
  readonly keptElements?: ReadonlySet<string>;
  /** Elements rebuilt as another element of a class, holding the same children and nothing else. */
  readonly replacedElements?: ReadonlyMap<string, { readonly name: string; readonly className: string }>;
  /**
   * Whether SVG and MathML elements answer to the names above like HTML ones. When not, they are
   * never kept, dropped or rebuilt by name: below the root they give way to their children.
   */
  readonly foreignElementsByName: boolean;
  /** Attribute rules for every element (`*`) and per element name, the element's own first. */
  readonly attributes: ReadonlyMap<string, AttributeRules>;
  /** Rules for attributes whose name matches a pattern, after the named ones. */
  readonly attributePatterns?: readonly (readonly [RegExp, AttributeRule])[];
  /** What becomes of an attribute no rule names: an allow list removes it, a deny list keeps it. */
  readonly otherAttributes: 'removed' | 'kept';
  /** Run on each kept element of a name once its attributes are clean. */
  readonly finishElements?: ReadonlyMap<string, (element: Element) => void>;
  /** Class the root gets once clean. */
  readonly rootClass?: string;
}

const XHTML_NAMESPACE = 'http://www.w3.org/1999/xhtml';
const EVERY_ELEMENT = '*';
const NEUTRAL_ROOT = 'div';

const rules = (entries: Record<string, AttributeRule>): AttributeRules => new Map(Object.entries(entries));
const names = (list: string): ReadonlySet<string> => new Set(list.split(' '));

/** The name the policy knows an element by, or null for a foreign element it does not name. */
function nameOf(element: Element, policy: SanitiserPolicy): string | null {
  return policy.foreignElementsByName || element.namespaceURI === XHTML_NAMESPACE ? element.tagName.toLowerCase() : null;
}

/** True when the policy removes `element` with its content. */
export function isDroppedElement(element: Element, policy: SanitiserPolicy): boolean {
  const name = nameOf(element, policy);
  if (name !== null && policy.droppedElements.has(name)) return true;
  return policy.droppedClasses?.some((className) => element.classList.contains(className)) ?? false;
}

function ruleFor(attribute: string, element: string | null, policy: SanitiserPolicy): AttributeRule | undefined {
  if (attribute.startsWith('on') || attribute === 'style') return undefined;
  const rule = (element === null ? undefined : policy.attributes.get(element)?.get(attribute)) ?? policy.attributes.get(EVERY_ELEMENT)?.get(attribute);
  if (rule !== undefined) return rule;
  return policy.attributePatterns?.find(([pattern]) => pattern.test(attribute))?.[1];
}

function cleanAttributes(element: Element, name: string | null, policy: SanitiserPolicy): void {
  for (const { name: attribute, value } of [...element.attributes]) {
    const lower = attribute.toLowerCase();
    const rule = ruleFor(lower, name, policy);
    if (rule === undefined) {
      if (policy.otherAttributes === 'removed' || lower.startsWith('on') || lower === 'style') element.removeAttribute(attribute);
      continue;
    }
    const next = rule(value, element);
    if (next === null) element.removeAttribute(attribute);
    else if (next !== value) element.setAttribute(attribute, next);
  }
  if (name !== null) policy.finishElements?.get(name)?.(element);
}

/**
 * Cleans `root` and everything below it in place by `policy`, deepest first; the root itself always
 * stays unless dropped. Returns the clean root (a rebuilt one when the root was rebuilt), or null
 * when the root is dropped. A rule may throw: the tree is then left half clean.
 */
export function sanitiseTree(root: Element, policy: SanitiserPolicy): Element | null {
  if (isDroppedElement(root, policy)) return null;
  // Dropped elements go first, so that no rule ever sees what they held. In document order a parent
  // comes before its children, so whatever a dropped element held is known to be gone when reached.
  const gone = new Set<Element>();
  const elements: Element[] = [];
  for (const element of root.querySelectorAll('*')) {
    const parent = element.parentElement;
    if (parent !== null && gone.has(parent)) {
      gone.add(element);
    } else if (isDroppedElement(element, policy)) {
      element.remove();
      gone.add(element);
    } else {
      elements.push(element);
    }
  }
  // Reverse document order reaches every descendant before its ancestors, the root last.
  elements.reverse().push(root);
  let clean = root;
  for (const element of elements) {
    const name = nameOf(element, policy);
    const replacement = name === null ? undefined : policy.replacedElements?.get(name);
    if (replacement !== undefined) {
      const rebuilt = element.ownerDocument.createElement(replacement.name);
      rebuilt.className = replacement.className;
      rebuilt.append(...element.childNodes);
      element.replaceWith(rebuilt);
      if (element === root) clean = rebuilt;
      continue;
    }
    const kept = policy.keptElements === undefined || (name !== null && policy.keptElements.has(name));
    if (kept) {
      cleanAttributes(element, name, policy);
    } else if (element !== root) {
      element.replaceWith(...element.childNodes);
    } else {
      // The root has no parent in the result to give its children to, so a plain block holds them,
      // with the attributes such a block may keep (cleaned first: only names the policy knows remain).
      cleanAttributes(element, NEUTRAL_ROOT, policy);
      clean = element.ownerDocument.createElement(NEUTRAL_ROOT);
      for (const { name: attribute, value } of element.attributes) clean.setAttribute(attribute, value);
      clean.append(...element.childNodes);
      element.replaceWith(clean);
    }
  }
  if (policy.rootClass !== undefined) clean.classList.add(policy.rootClass);
  return clean;
}

/** The clean HTML of a fragment, rooted at its first element ("" when it has none or that one is dropped). */
export function sanitiseFragment(html: string, policy: SanitiserPolicy): string {
  const first = new DOMParser().parseFromString(html, 'text/html').body.firstElementChild;
  return (first === null ? null : sanitiseTree(first, policy))?.outerHTML ?? '';
}

// ---------------------------------------------------------------------------------------------
// URL rules.

const INLINE_DATA_IMAGE = /^data:image\/(?:png|jpeg|gif|webp);base64,/;
// Browsers ignore blanks and control characters around and inside a scheme, so the check does too.
const IGNORED_IN_SCHEME = /[\u0000-\u0020\u007f]+/g;

/** True for a URL that could run code or carry a page: `javascript:`, `vbscript:` and `data:` other than still images. */
export function isUnsafeUrl(value: string): boolean {
  const compact = value.replace(IGNORED_IN_SCHEME, '').toLowerCase();
  if (compact.startsWith('javascript:') || compact.startsWith('vbscript:')) return true;
  return compact.startsWith('data:') && !INLINE_DATA_IMAGE.test(compact);
}

export function isHttps(url: string): boolean {
  try {
    return new URL(url).protocol === 'https:';
  } catch {
    return false;
  }
}

const keep: AttributeRule = (value) => value;
const safeUrl: AttributeRule = (value) => (isUnsafeUrl(value) ? null : value);
const httpsUrl: AttributeRule = (value) => (isHttps(value) ? value : null);
const classNames =
  (allowed: RegExp): AttributeRule =>
  (value) => {
    const kept = value.split(/\s+/).filter((name) => allowed.test(name));
    return kept.length > 0 ? kept.join(' ') : null;
  };

// ---------------------------------------------------------------------------------------------
// Marks of both document policies: what the reader itself writes at display time never comes from a
// document, and no element may take the name of something the page's own code looks up.

/** Attributes of the media buttons the reader builds; a document carrying them could play any URL. */
export const RUNTIME_ATTRIBUTE_PREFIX = 'data-vm-runtime-';
/** The class the reader's media buttons carry. */
export const MEDIA_BUTTON_CLASS = 'vm-context-media-button';

/**
 * True when an element with this id or name would shadow a property of the page's document or
 * window (`getElementById`, `cookie`, `location`…), so that the page's own calls reach the element.
 */
export function shadowsPageProperty(value: string, element: Element): boolean {
  return value in element.ownerDocument || (typeof globalThis.document === 'object' && value in globalThis.document) || value in globalThis;
}

/** Class names of the body format, the reader's media button class excepted. */
const documentClasses = classNames(new RegExp(`^(?!${MEDIA_BUTTON_CLASS}$)[a-z0-9_-]+$`, 'i'));
/** `data-vm-*` names of the body format, the reader's runtime ones excepted. */
const DOCUMENT_DATA_ATTRIBUTE = new RegExp(`^(?!${RUNTIME_ATTRIBUTE_PREFIX})data-vm-[a-z0-9_-]+$`);

// ---------------------------------------------------------------------------------------------
// Reader documents: bodies from the backend, from a cache or from a hand-made file. Their format is
// checked elsewhere; here only the body format's attributes stay (and the few harmless ones older
// bodies carry), with safe URLs and ids that shadow nothing, and whatever could run or load goes.

const keepUnlessShadowing: AttributeRule = (value, element) => (shadowsPageProperty(value, element) ? null : value);

export const READER_DOCUMENT_POLICY: SanitiserPolicy = {
  droppedElements: names(
    'script style title iframe frame frameset object embed applet noscript template link meta base form input button textarea select option svg math',
  ),
  foreignElementsByName: true,
  // The body format has no style attribute: the only styles a part carries are the ones the reader writes.
  attributes: new Map([
    [
      EVERY_ELEMENT,
      rules({
        class: documentClasses,
        id: keepUnlessShadowing,
        href: safeUrl,
        src: safeUrl,
        alt: keep,
        title: keep,
        width: keep,
        height: keep,
        lang: keep,
        dir: keep,
        role: keep,
        colspan: keep,
        rowspan: keep,
        loading: keep,
        decoding: keep,
        'aria-label': keep,
        'aria-hidden': keep,
        'data-source-indices': keep,
      }),
    ],
  ]),
  attributePatterns: [[DOCUMENT_DATA_ATTRIBUTE, keep]],
  otherAttributes: 'removed',
};

// ---------------------------------------------------------------------------------------------
// Imported pages: a member's page in the document vocabulary, kept as HTML. Only the body format's
// elements and attributes stay, ids and codes are put in their canonical form, links stay inside
// the document, and images must be files of the archive.

const ID_CHARACTERS = /[^A-Za-z0-9_.:-]+/g;
const IN_DOCUMENT_LINK = /^#[A-Za-z0-9_.:-]+$/;
const MAX_ID = 120;

/** An id in the body format's characters and length ("" when nothing remains). */
export const documentIdForm = (value: string): string => value.replace(ID_CHARACTERS, '-').replace(/^-+|-+$/g, '').slice(0, MAX_ID);

const oneOf =
  (...choices: string[]): AttributeRule =>
  (value) => {
    const choice = value.trim().toLowerCase();
    return choices.includes(choice) ? choice : null;
  };

const sharedAssetCode =
  (message: (value: string) => string): AttributeRule =>
  (value) => {
    const code = normaliseAssetCode(value);
    if (!ASSET_CODE.test(code)) throw new Error(message(value.trim()));
    return code;
  };

const dimension: AttributeRule = (value) => (/^\d{1,5}$/.test(value.trim()) ? value.trim() : null);

const IMPORTED_PAGE_ATTRIBUTES = rules({
  class: documentClasses,
  id: (value) => documentIdForm(value) || 'element',
  href: (value) => (IN_DOCUMENT_LINK.test(value.trim()) ? value.trim() : null),
  alt: keep,
  title: keep,
  width: dimension,
  height: dimension,
  'aria-label': keep,
  'aria-hidden': keep,
  'data-source-indices': keep,
  'data-vm-layer': (value) => {
    const layer = value.trim().toLowerCase();
    return LAYER_ID.test(layer) ? layer : null;
  },
  'data-vm-icon': sharedAssetCode(PERSONAL_IMPORT_MESSAGES.iconCode),
  'data-vm-image': sharedAssetCode(PERSONAL_IMPORT_MESSAGES.imageCode),
  'data-vm-icon-size': oneOf('small', 'medium', 'large'),
  'data-vm-icon-position': oneOf('inline', 'block'),
  'data-vm-image-size': oneOf('small', 'medium', 'large', 'full'),
  'data-vm-image-align': oneOf('left', 'center', 'right'),
  'data-vm-image-caption': oneOf('true', 'false'),
});

const IMPORTED_PAGE_ELEMENTS = {
  droppedElements: names('script style noscript iframe object embed form input button textarea select option link meta'),
  keptElements: names(
    'section article div main h1 h2 h3 h4 h5 h6 p span strong em sup sub ul ol li table colgroup col thead tbody tfoot tr td th img a br hr aside figure figcaption',
  ),
  foreignElementsByName: true,
} as const;

/**
 * The policy for a page of an archive whose images `findImage` knows (source → asset id): an image's
 * source becomes its packed asset, and a source the archive lacks fails the import. A published body
 * may also show still images inlined as `data:` URLs (`inlineImages`), which stay as they are.
 */
export function importedPagePolicy(findImage: (src: string) => string | undefined, inlineImages = false): SanitiserPolicy {
  const imageSource: AttributeRule = (value, element) => {
    if (inlineImages && INLINE_DATA_IMAGE.test(value)) return value;
    const id = findImage(value);
    if (id === undefined) {
      if (value.trim() !== '') throw new Error(PERSONAL_IMPORT_MESSAGES.imageMissing(value));
      return null;
    }
    element.setAttribute('loading', 'lazy');
    element.setAttribute('decoding', 'async');
    return ASSET_URL_PREFIX + encodeURIComponent(id);
  };
  return {
    ...IMPORTED_PAGE_ELEMENTS,
    attributes: new Map([
      [EVERY_ELEMENT, IMPORTED_PAGE_ATTRIBUTES],
      ['img', rules({ src: imageSource })],
    ]),
    attributePatterns: [[DOCUMENT_DATA_ATTRIBUTE, (value) => value.replace(/[\u0000-\u001f\u007f-\u009f]/g, '').trim() || null]],
    otherAttributes: 'removed',
    rootClass: 'vm-document',
  };
}

// ---------------------------------------------------------------------------------------------
// Academy lessons and capsules: the authors' pages come from an editorial tool and keep its buttons,
// scripts and styling, so only a small set of elements and attributes stays, links open outside the
// program and the one image shipped with it is the only image shown.

export const ANATOMY_IMAGE = '/academy/mouth-anatomy-sanskrit.png';
const ANATOMY_SOURCE_SUFFIX = 'assets/images/mouth-anatomy-sanskrit.png';
const ACADEMY_NAME = /^[\p{L}\p{N}_-]+$/u;

export const ACADEMY_LESSON_POLICY: SanitiserPolicy = {
  droppedElements: names('script style noscript iframe object embed form input textarea select option link meta'),
  droppedClasses: ['complete-button'],
  keptElements: names(
    'article aside b blockquote br div em figcaption figure h1 h2 h3 h4 h5 h6 hr img li ol p section small span strong sub sup table tbody td tfoot th thead tr u ul a',
  ),
  replacedElements: new Map([['button', { name: 'span', className: 'academy-source-control' }]]),
  // Only HTML elements are named: SVG and MathML give way to their children.
  foreignElementsByName: false,
  attributes: new Map([
    [
      EVERY_ELEMENT,
      rules({
        alt: keep,
        'aria-hidden': keep,
        'aria-label': keep,
        class: classNames(ACADEMY_NAME),
        colspan: keep,
        id: (value) => (ACADEMY_NAME.test(value) ? value : null),
        lang: keep,
        role: keep,
        rowspan: keep,
        title: keep,
      }),
    ],
    ['img', rules({ src: (value) => (value.endsWith(ANATOMY_SOURCE_SUFFIX) ? ANATOMY_IMAGE : value === ANATOMY_IMAGE ? value : null) })],
    ['a', rules({ href: httpsUrl, target: keep, rel: keep })],
  ]),
  otherAttributes: 'removed',
  finishElements: new Map([
    [
      'a',
      (link) => {
        if (link.hasAttribute('href')) {
          link.setAttribute('target', '_blank');
          link.setAttribute('rel', 'noopener noreferrer');
        } else {
          link.removeAttribute('target');
          link.removeAttribute('rel');
        }
      },
    ],
  ]),
  rootClass: 'academy-source-content',
};
