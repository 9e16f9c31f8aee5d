// Blocks as the editor inserts, deletes and moves them: which element stands for a selection in
// the flow of the document, where something new goes, and the new blocks themselves.

import type { HtmlDocument } from '../documents';
import { blockOf, documentImage, EDITOR_KIND, editElement, markCreated, paragraph, type EditContext, type EditOptions } from './editor-dom';
import { makeHeading } from './text-blocks';
import { newTable } from './tables';

/** False after a list item or a caption, where no block may follow. */
export function canInsertAfter(target: Element): boolean {
  return !['LI', 'FIGCAPTION'].includes(target.tagName);
}

/** Places a new block after the selected one, or at the end of a selected cell. */
export function insertAt(target: Element, block: Element): boolean {
  if (!canInsertAfter(target)) return false;
  if (target.getAttribute(EDITOR_KIND) === 'cell') target.append(block);
  else blockOf(target).after(block);
  return true;
}

export function canDelete(target: Element): boolean {
  const kind = target.getAttribute(EDITOR_KIND);
  return kind === 'heading' || kind === 'table' || (kind === 'text' && target.tagName === 'P');
}

export const DELETE_QUESTION = 'Supprimer ce bloc du document ?';

export function deleteBlock(document: HtmlDocument, editorId: string, options?: EditOptions): HtmlDocument {
  return editElement(document, editorId, (target) => canDelete(target) && (blockOf(target).remove(), true), options);
}

/** The sibling a block swaps with, or null at either end. */
export function moveNeighbour(target: Element, direction: -1 | 1): Element | null {
  if (target.getAttribute(EDITOR_KIND) === 'cell') return null;
  const block = blockOf(target);
  return direction < 0 ? block.previousElementSibling : block.nextElementSibling;
}

export function moveBlock(document: HtmlDocument, editorId: string, direction: -1 | 1, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (target) => {
      const neighbour = moveNeighbour(target, direction);
      if (neighbour === null) return false;
      const block = blockOf(target);
      if (direction < 0) neighbour.before(block);
      else neighbour.after(block);
      return true;
    },
    options,
  );
}

// ---------------------------------------------------------------------------------------------
// New blocks.

export const NEW_PARAGRAPH_TEXT = 'Nouveau paragraphe';
export const NEW_HEADING_TEXT = 'Nouveau titre';

export type NewBlock =
  | { readonly type: 'paragraph' }
  | { readonly type: 'heading'; readonly level: '1' | '2' | '3' }
  | { readonly type: 'table'; readonly rows?: number; readonly columns?: number }
  | { readonly type: 'image'; readonly key: string }
  | { readonly type: 'shared-image'; readonly code: string }
  | { readonly type: 'shared-icon'; readonly code: string };

function buildBlock(block: NewBlock, context: EditContext): Element {
  const owner = context.root.ownerDocument;
  switch (block.type) {
    case 'paragraph':
      return paragraph(owner, NEW_PARAGRAPH_TEXT);
    case 'heading': {
      const heading = owner.createElement('h2');
      heading.textContent = NEW_HEADING_TEXT;
      return heading;
    }
    case 'table':
      return newTable(owner, block.rows ?? 2, block.columns ?? 2);
    case 'image': {
      const holder = paragraph(owner, '');
      const image = documentImage(owner, block.key);
      image.setAttribute('data-vm-media-size', 'medium');
      holder.append(image);
      return holder;
    }
    case 'shared-image': {
      const figure = owner.createElement('figure');
      figure.setAttribute('data-vm-image', block.code);
      figure.setAttribute('data-vm-media-size', 'medium');
      figure.setAttribute('data-vm-image-position', 'block');
      figure.setAttribute('data-vm-image-align', 'center');
      return figure;
    }
    case 'shared-icon': {
      const holder = paragraph(owner, '');
      const icon = owner.createElement('span');
      icon.setAttribute('data-vm-icon', block.code);
      icon.setAttribute('data-vm-icon-position', 'block');
      icon.setAttribute('data-vm-media-size', 'medium');
      holder.append(icon);
      return holder;
    }
  }
}

/** Whether a block of this type may go after the selection (headings and tables never inside a cell). */
export function canInsert(target: Element, type: NewBlock['type']): boolean {
  if (!canInsertAfter(target)) return false;
  const inCell = target.getAttribute(EDITOR_KIND) === 'cell' || target.closest('td, th') !== null;
  return !(inCell && (type === 'heading' || type === 'table'));
}

/** Inserts a new block; the new document and the editor id of what was created (null when refused). */
export function insertBlock(
  document: HtmlDocument,
  editorId: string,
  block: NewBlock,
  options?: EditOptions,
): { document: HtmlDocument; created: string | null } {
  let created: string | null = null;
  const next = editElement(
    document,
    editorId,
    (target, context) => {
      if (!canInsert(target, block.type)) return false;
      let element = buildBlock(block, context);
      if (!insertAt(target, element)) return false;
      if (block.type === 'heading') element = makeHeading(element, block.level, context.root);
      markCreated(context, element);
      created = (element.matches('[data-vm-editor-id]') ? element : element.querySelector('[data-vm-editor-id]'))?.getAttribute('data-vm-editor-id') ?? null;
      return true;
    },
    options,
  );
  return { document: next, created };
}
