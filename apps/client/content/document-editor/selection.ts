// What the inspector shows about the selected element: one record per kind, with what may be
// done around it (insert after, delete, move) and the spacing of the block it belongs to.

import type { HtmlDocument } from '../documents';
import { EDITOR_KIND, EDITOR_PART_ID, defaultParser, findByEditorId, headingLevel, headingParts, parseBody, type HeadingLevel, type ParseHtml } from './editor-dom';
import { canDelete, canInsertAfter, moveNeighbour } from './blocks';
import { positionOf, sourceOf, type ImageAlignment, type ImageSource, type Position } from './images';
import { blankLinesAt, emptyParagraphsAround, LAYER_CLASSES, spacedBlockOf, type Alignment, type SemanticType, type TextSize } from './text-blocks';
import { cellsOf, hasMergedCells, percentageTotal, rowsOf, tableLayout, type ColumnWidth, type TableAlignment, type WidthUnit } from './tables';

const MAX_LABEL = 90;
export const EMPTY_LABEL = 'Élément vide';

export interface Surroundings {
  readonly canInsertAfter: boolean;
  readonly canDelete: boolean;
  readonly canMoveUp: boolean;
  readonly canMoveDown: boolean;
  /** Present for blocks that carry spacing. */
  readonly spacing?: {
    readonly before: string;
    readonly after: string;
    readonly emptyBefore: number;
    readonly emptyAfter: number;
    readonly blankLinesBefore: number;
    readonly blankLinesAfter: number;
  };
}

export type SelectionRecord = Surroundings &
  (
    | { kind: 'text'; label: string; semanticType: SemanticType; textSize: TextSize; alignment: Alignment; html: string }
    | {
        kind: 'heading';
        label: string;
        level: HeadingLevel;
        parts: { id: string; layer: string; label: string; html: string }[];
        html: string | null;
      }
    | {
        kind: 'image';
        label: string;
        source: ImageSource;
        size: string | null;
        customWidth: number | null;
        customUnit: string | null;
        alignment: ImageAlignment;
        alt: string | null;
        position: Position | null;
      }
    | {
        kind: 'table';
        label: string;
        width: number;
        unit: WidthUnit;
        alignment: TableAlignment;
        columns: { index: number; label: string; width: ColumnWidth | null }[];
        percentageTotal: number | null;
        rows: number;
        columnCount: number;
        mergedCells: boolean;
      }
    | { kind: 'cell'; label: string; alignment: string; verticalAlignment: string; background: string; padding: string }
  );

function textLabel(element: Element): string {
  const text = (element.textContent ?? '').replace(/\s+/g, ' ').trim();
  return text === '' ? EMPTY_LABEL : text.slice(0, MAX_LABEL);
}

function semanticTypeOf(element: Element): SemanticType {
  const layer = element.getAttribute('data-vm-layer');
  return layer !== null && layer in LAYER_CLASSES ? (layer as SemanticType) : 'normal';
}

const oneOf = <T extends string>(value: string | null, choices: readonly T[], fallback: T): T => (choices.includes(value as T) ? (value as T) : fallback);

function surroundings(target: Element): Surroundings {
  const spaced = spacedBlockOf(target);
  return {
    canInsertAfter: canInsertAfter(target),
    canDelete: canDelete(target),
    canMoveUp: moveNeighbour(target, -1) !== null,
    canMoveDown: moveNeighbour(target, 1) !== null,
    ...(spaced === null
      ? {}
      : {
          spacing: {
            before: spaced.getAttribute('data-vm-space-before') ?? 'auto',
            after: spaced.getAttribute('data-vm-space-after') ?? 'auto',
            emptyBefore: emptyParagraphsAround(spaced, 'before').length,
            emptyAfter: emptyParagraphsAround(spaced, 'after').length,
            blankLinesBefore: target.tagName === 'P' ? blankLinesAt(target, 'before').length : 0,
            blankLinesAfter: target.tagName === 'P' ? blankLinesAt(target, 'after').length : 0,
          },
        }),
  };
}

function headingHtml(heading: Element): string {
  const copy = heading.cloneNode(true) as Element;
  for (const hidden of copy.querySelectorAll('.vm-step-number, [data-vm-role="section-number"], .vm-composition-part-letter')) hidden.remove();
  return copy.innerHTML;
}

function imageLabel(image: Element, source: ImageSource): string {
  if (source === 'document') {
    const alt = image.getAttribute('alt')?.trim() ?? '';
    return alt === '' ? 'Image du document' : alt;
  }
  const code = image.getAttribute(source === 'shared-icon' ? 'data-vm-icon' : 'data-vm-image')?.trim() || 'sans code';
  return source === 'shared-icon' ? `Icône · ${code}` : `Image partagée · ${code}`;
}

function imageAlignment(image: Element, source: ImageSource): ImageAlignment {
  if (source === 'shared-image') return oneOf(image.getAttribute('data-vm-image-align'), ['left', 'center', 'right'], 'auto');
  if (source === 'shared-icon') return 'auto';
  return (['left', 'center', 'right'] as const).find((side) => image.classList.contains(`vm-image-${side}`)) ?? 'auto';
}

function cellPosition(cell: Element): { row: number; column: number } {
  const row = cell.parentElement as Element;
  const table = row.closest('table') as Element;
  return { row: rowsOf(table).indexOf(row) + 1, column: cellsOf(row).indexOf(cell) + 1 };
}

function describe(target: Element): SelectionRecord | null {
  const around = surroundings(target);
  switch (target.getAttribute(EDITOR_KIND)) {
    case 'text':
      return {
        ...around,
        kind: 'text',
        label: textLabel(target),
        semanticType: semanticTypeOf(target),
        textSize: oneOf(target.getAttribute('data-vm-text-size'), ['small', 'large', 'xlarge'], 'normal'),
        alignment: oneOf(target.getAttribute('data-vm-text-align'), ['left', 'center', 'right'], 'auto'),
        html: target.innerHTML,
      };
    case 'heading': {
      const parts = headingParts(target);
      return {
        ...around,
        kind: 'heading',
        label: textLabel(target),
        level: headingLevel(target),
        parts: parts.map((part) => ({
          id: part.getAttribute(EDITOR_PART_ID) ?? '',
          layer: part.getAttribute('data-vm-layer') ?? '',
          label: textLabel(part),
          html: part.innerHTML,
        })),
        html: parts.length === 0 ? headingHtml(target) : null,
      };
    }
    case 'image': {
      const source = sourceOf(target);
      const size = target.getAttribute('data-vm-media-size');
      return {
        ...around,
        kind: 'image',
        label: imageLabel(target, source),
        source,
        size,
        customWidth: size === 'custom' ? Number(target.getAttribute('data-vm-media-width') ?? '0') : null,
        customUnit: size === 'custom' ? oneOf(target.getAttribute('data-vm-media-width-unit'), ['px', '%'], 'em') : null,
        alignment: imageAlignment(target, source),
        alt: source === 'document' ? (target.getAttribute('alt') ?? '') : null,
        position: positionOf(target),
      };
    }
    case 'table': {
      const layout = tableLayout(target);
      const rows = rowsOf(target).length;
      return {
        ...around,
        kind: 'table',
        label: `Tableau · ${layout.columns.length} colonne(s) · ${rows} ligne(s)`,
        width: layout.width,
        unit: layout.unit,
        alignment: layout.align,
        columns: layout.columns.map((width, index) => ({ index, label: `Colonne ${index + 1}`, width })),
        percentageTotal: percentageTotal(layout.columns),
        rows,
        columnCount: layout.columns.length,
        mergedCells: hasMergedCells(target),
      };
    }
    case 'cell': {
      const { row, column } = cellPosition(target);
      const pair = target.closest('table')?.classList.contains('vm-table-pair') ?? false;
      return {
        ...around,
        kind: 'cell',
        label: `Cellule ${row}.${column}`,
        alignment: target.getAttribute('data-vm-cell-align') ?? 'left',
        verticalAlignment: target.getAttribute('data-vm-cell-valign') ?? (pair ? 'middle' : 'top'),
        background: target.getAttribute('data-vm-cell-background') ?? 'none',
        padding: target.getAttribute('data-vm-cell-padding') ?? 'normal',
      };
    }
    default:
      return null;
  }
}

/** The record of the element an editor id names, or null when the document has none. */
export function selectionRecord(document: HtmlDocument, editorId: string, parse: ParseHtml = defaultParser): SelectionRecord | null {
  const { root } = parseBody(document.bodyHtml, parse);
  return root === null ? null : selectionRecordIn(root, editorId);
}

/** The record of the element an editor id names in a body already parsed. */
export function selectionRecordIn(root: Element, editorId: string): SelectionRecord | null {
  const target = findByEditorId(root, editorId);
  return target === null ? null : describe(target);
}

