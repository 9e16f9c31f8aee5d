// Small documents for the editor's tests: a body wrapped in a document, opened for editing, and
// the editor id of an element found by a selector.

import type { HtmlDocument } from '../documents';
import { EDITOR_ID, parseBody, defaultParser } from './editor-dom';
import { closeDocument, openDocument } from './opening';
import { applyOperation, type Operation } from './operations';

export function bodyDocument(inner: string, patch: Partial<HtmlDocument> = {}): HtmlDocument {
  return {
    schema: 'vorameline.html-document',
    version: 1,
    format: 'vorameline-html-v1',
    language: 'fr',
    title: 'Texte',
    bodyHtml: `<main class="vm-document">${inner}</main>`,
    layers: ['iast'],
    features: { iastQuillore: false, vedicAccents: false, endnotes: false },
    sections: [],
    ...patch,
  };
}

export const opened = (inner: string) => openDocument(bodyDocument(inner));

/** The editor id of the first element matching `selector`. */
export function idOf(document: HtmlDocument, selector: string): string {
  const found = parseBody(document.bodyHtml, defaultParser).root?.querySelector(selector)?.getAttribute(EDITOR_ID);
  if (found == null) throw new Error(`no editable element matches ${selector}`);
  return found;
}

/** The inside of the root element, without editor marks. */
export function innerBody(document: HtmlDocument): string {
  const closed = closeDocument(document).bodyHtml;
  return closed.replace(/^<main class="vm-document">/, '').replace(/<\/main>$/, '');
}

/** Opens a body and applies operations, one after the other, to the element matching `selector`. */
export function applyAll(body: string, selector: string, operations: readonly Operation[]): HtmlDocument {
  let document = opened(body);
  const target = idOf(document, selector);
  for (const operation of operations) document = applyOperation(document, target, operation).document;
  return document;
}
