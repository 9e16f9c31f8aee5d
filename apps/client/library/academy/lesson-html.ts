// Lesson and capsule HTML as the academy shows it: the authors' pages come from an editorial tool
// and keep its buttons, scripts and styling, so only a small set of elements and attributes stays,
// links open outside the program and the one image shipped with it is the only image shown.

import type { Capsule, LessonContent } from './academy-model';
import { isHttps, isUsableLessonContent, SHA256_PATTERN } from './academy-rules';

const DROPPED = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'IFRAME', 'OBJECT', 'EMBED', 'FORM', 'INPUT', 'TEXTAREA', 'SELECT', 'OPTION', 'LINK', 'META']);
const KEPT = new Set(
  ['ARTICLE', 'ASIDE', 'B', 'BLOCKQUOTE', 'BR', 'DIV', 'EM', 'FIGCAPTION', 'FIGURE', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'HR', 'IMG', 'LI', 'OL', 'P']
    .concat(['SECTION', 'SMALL', 'SPAN', 'STRONG', 'SUB', 'SUP', 'TABLE', 'TBODY', 'TD', 'TFOOT', 'TH', 'THEAD', 'TR', 'U', 'UL', 'A']),
);
const ATTRIBUTES = new Set(['alt', 'aria-hidden', 'aria-label', 'class', 'colspan', 'href', 'id', 'lang', 'rel', 'role', 'rowspan', 'src', 'target', 'title']);
const NAME = /^[\p{L}\p{N}_-]+$/u;
export const ANATOMY_IMAGE = '/academy/mouth-anatomy-sanskrit.png';
const ANATOMY_SOURCE_SUFFIX = 'assets/images/mouth-anatomy-sanskrit.png';

function cleanAttributes(element: Element): void {
  for (const { name } of [...element.attributes]) {
    const lower = name.toLowerCase();
    if (!ATTRIBUTES.has(lower) || lower.startsWith('on')) element.removeAttribute(name);
  }
  const classes = (element.getAttribute('class') ?? '').split(/\s+/).filter((name) => NAME.test(name));
  if (classes.length > 0) element.setAttribute('class', classes.join(' '));
  else element.removeAttribute('class');
  const id = element.getAttribute('id');
  if (id !== null && !NAME.test(id)) element.removeAttribute('id');

  if (element.tagName === 'IMG') {
    const src = element.getAttribute('src') ?? '';
    if (src.endsWith(ANATOMY_SOURCE_SUFFIX)) element.setAttribute('src', ANATOMY_IMAGE);
    else if (src !== ANATOMY_IMAGE) element.removeAttribute('src');
  } else element.removeAttribute('src');

  const href = element.tagName === 'A' ? (element.getAttribute('href') ?? '') : '';
  if (isHttps(href)) {
    element.setAttribute('target', '_blank');
    element.setAttribute('rel', 'noopener noreferrer');
  } else {
    for (const name of ['href', 'target', 'rel']) element.removeAttribute(name);
  }
}

/** The cleaned HTML of a fragment, rooted at its first element ("" without one). */
export function sanitiseHtml(html: string): string {
  const body = new DOMParser().parseFromString(html, 'text/html').body;
  const first = body.firstElementChild;
  if (!first) return '';
  let root: Element = first;
  const visited = [root, ...root.querySelectorAll('*')].reverse();
  for (const element of visited) {
    const isRoot = element === root;
    if (!isRoot && !root.contains(element)) continue;
    if (element.classList.contains('complete-button') || DROPPED.has(element.tagName)) {
      if (isRoot) return '';
      element.remove();
      continue;
    }
    if (element.tagName === 'BUTTON') {
      const span: HTMLSpanElement = element.ownerDocument.createElement('span');
      span.className = 'academy-source-control';
      span.append(...element.childNodes);
      element.replaceWith(span);
      if (isRoot) root = span;
      continue;
    }
    if (!KEPT.has(element.tagName) && !isRoot) {
      element.replaceWith(...element.childNodes);
      continue;
    }
    cleanAttributes(element);
  }
  root.classList.add('academy-source-content');
  return root.outerHTML;
}

export function sanitiseLesson(content: LessonContent | undefined): string {
  return isUsableLessonContent(content) ? sanitiseHtml(content.html) : '';
}

export function sanitiseCapsule(capsule: Capsule): string {
  return SHA256_PATTERN.test(capsule.sourceSha256) ? sanitiseHtml(capsule.html) : '';
}
