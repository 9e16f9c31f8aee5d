// Every operation of the editor as one value, so that a session, a test or a replay can apply any
// of them the same way. Each takes the document and gives the next one (the same one when refused).

import type { HtmlDocument } from '../documents';
import type { EditOptions, HeadingLevel } from './editor-dom';
import { deleteBlock, insertBlock, moveBlock, type NewBlock } from './blocks';
import { insertPassage, type NewPassage } from './conditional-passages';
import {
  removeImage,
  replaceByDocumentImage,
  replaceBySharedAsset,
  setAltText,
  setCustomWidth,
  setImageAlignment,
  setPosition,
  setSizePreset,
  type ImageAlignment,
  type MediaUnit,
  type Position,
  type SizePreset,
} from './images';
import {
  applyColumnPreset,
  changeTable,
  pasteLayout,
  setCell,
  setColumnWidth,
  setTableAlignment,
  setTableWidth,
  type CellSetting,
  type TableAlignment,
  type TableChange,
  type TableLayout,
  type WidthUnit,
} from './tables';
import {
  editText,
  removeBlankLines,
  removeEmptyBlocks,
  setHeadingLevel,
  setSemanticType,
  setSpacing,
  setTextAlignment,
  setTextSize,
  type Alignment,
  type Edge,
  type SemanticType,
  type Spacing,
  type TextSize,
} from './text-blocks';

export type Operation =
  | { readonly op: 'edit-text'; readonly html: string; readonly partId?: string }
  | { readonly op: 'semantic-type'; readonly type: SemanticType }
  | { readonly op: 'text-size'; readonly size: TextSize }
  | { readonly op: 'text-alignment'; readonly alignment: Alignment }
  | { readonly op: 'spacing'; readonly edge: Edge; readonly spacing: Spacing }
  | { readonly op: 'remove-empty-blocks'; readonly edge: Edge }
  | { readonly op: 'remove-blank-lines'; readonly edge: Edge }
  | { readonly op: 'heading-level'; readonly level: HeadingLevel | 'normal' }
  | { readonly op: 'image-file'; readonly key: string }
  | { readonly op: 'shared-asset'; readonly kind: 'shared-image' | 'shared-icon'; readonly code: string }
  | { readonly op: 'size-preset'; readonly preset: SizePreset }
  | { readonly op: 'custom-width'; readonly width: number; readonly unit: MediaUnit }
  | { readonly op: 'image-alignment'; readonly alignment: ImageAlignment }
  | { readonly op: 'alt-text'; readonly text: string }
  | { readonly op: 'position'; readonly position: Position }
  | { readonly op: 'remove-image' }
  | { readonly op: 'table-width'; readonly width: unknown; readonly unit: WidthUnit }
  | { readonly op: 'table-alignment'; readonly alignment: TableAlignment }
  | { readonly op: 'column-width'; readonly index: number; readonly width: unknown; readonly unit: WidthUnit; readonly autoAdjust: boolean }
  | { readonly op: 'column-preset'; readonly widths: readonly number[] }
  | { readonly op: 'paste-layout'; readonly layout: TableLayout }
  | { readonly op: 'cell'; readonly setting: CellSetting }
  | { readonly op: 'insert'; readonly block: NewBlock }
  | { readonly op: 'table-structure'; readonly change: TableChange; readonly index: number }
  | { readonly op: 'delete-block' }
  | { readonly op: 'move-block'; readonly direction: -1 | 1 }
  | { readonly op: 'conditional-passage'; readonly passage: NewPassage };

export interface OperationResult {
  readonly document: HtmlDocument;
  /** The element to select next, when the operation created one. */
  readonly selection?: string;
  /** Why the operation was refused, when it says so. */
  readonly message?: string;
}

export function applyOperation(document: HtmlDocument, target: string, operation: Operation, options?: EditOptions): OperationResult {
  switch (operation.op) {
    case 'edit-text':
      return { document: editText(document, target, operation.html, operation.partId, options) };
    case 'semantic-type':
      return { document: setSemanticType(document, target, operation.type, options) };
    case 'text-size':
      return { document: setTextSize(document, target, operation.size, options) };
    case 'text-alignment':
      return { document: setTextAlignment(document, target, operation.alignment, options) };
    case 'spacing':
      return { document: setSpacing(document, target, operation.edge, operation.spacing, options) };
    case 'remove-empty-blocks':
      return { document: removeEmptyBlocks(document, target, operation.edge, options) };
    case 'remove-blank-lines':
      return { document: removeBlankLines(document, target, operation.edge, options) };
    case 'heading-level':
      return { document: setHeadingLevel(document, target, operation.level, options) };
    case 'image-file':
      return { document: replaceByDocumentImage(document, target, operation.key, options) };
    case 'shared-asset':
      return { document: replaceBySharedAsset(document, target, operation.kind, operation.code, options) };
    case 'size-preset':
      return { document: setSizePreset(document, target, operation.preset, options) };
    case 'custom-width':
      return { document: setCustomWidth(document, target, operation.width, operation.unit, options) };
    case 'image-alignment':
      return { document: setImageAlignment(document, target, operation.alignment, options) };
    case 'alt-text':
      return { document: setAltText(document, target, operation.text, options) };
    case 'position':
      return { document: setPosition(document, target, operation.position, options) };
    case 'remove-image':
      return { document: removeImage(document, target, options) };
    case 'table-width':
      return { document: setTableWidth(document, target, operation.width, operation.unit, options) };
    case 'table-alignment':
      return { document: setTableAlignment(document, target, operation.alignment, options) };
    case 'column-width':
      return { document: setColumnWidth(document, target, operation.index, operation.width, operation.unit, operation.autoAdjust, options) };
    case 'column-preset':
      return { document: applyColumnPreset(document, target, operation.widths, options) };
    case 'paste-layout': {
      const pasted = pasteLayout(document, target, operation.layout, options);
      return pasted.ok ? { document: pasted.document } : { document, message: pasted.message };
    }
    case 'cell':
      return { document: setCell(document, target, operation.setting, options) };
    case 'insert': {
      const inserted = insertBlock(document, target, operation.block, options);
      return inserted.created === null ? { document } : { document: inserted.document, selection: inserted.created };
    }
    case 'table-structure':
      return { document: changeTable(document, target, operation.change, operation.index, options) };
    case 'delete-block':
      return { document: deleteBlock(document, target, options) };
    case 'move-block':
      return { document: moveBlock(document, target, operation.direction, options) };
    case 'conditional-passage': {
      const inserted = insertPassage(document, target, operation.passage, options);
      return inserted.ok ? { document: inserted.value.document, selection: inserted.value.selection ?? undefined } : { document, message: inserted.message };
    }
  }
}
