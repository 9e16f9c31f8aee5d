// Table geometry kept as attributes: the table's width and alignment, one `col` per column with
// its width, the legacy presets older tables carry as classes, rows and columns added or removed
// where no merged cell could be damaged, and placeholder cells numbered by their place.

import type { HtmlDocument } from '../documents';
import { EDITOR_KIND, editElement, markCreated, setOrRemove, type EditContext, type EditOptions } from './editor-dom';

export type WidthUnit = '%' | 'px';

export interface ColumnWidth {
  readonly width: number;
  readonly unit: WidthUnit;
}

export interface TableLayout {
  readonly width: number;
  readonly unit: WidthUnit;
  readonly align: TableAlignment;
  /** One entry per column; null for a column without a width. */
  readonly columns: readonly (ColumnWidth | null)[];
}

export type TableAlignment = 'left' | 'center' | 'right';

export const TWO_COLUMN_PRESETS: readonly (readonly [number, number])[] = [
  [50, 50],
  [40, 60],
  [60, 40],
  [62, 38],
  [30, 70],
  [70, 30],
];

export const MERGED_CELLS_TITLE = 'Cellules fusionnées détectées';
export const MERGED_CELLS_MESSAGE = 'L’ajout et la suppression de lignes/colonnes sont désactivés pour éviter d’endommager les rowspan/colspan.';
export const LAYOUT_MISMATCH = 'La disposition copiée n’a pas le même nombre de colonnes que ce tableau.';
export const AUTO_ADJUST_LABEL = 'Ajuster automatiquement l’autre colonne quand le tableau possède 2 colonnes en pourcentage';

const LEGACY_PRESETS: readonly (readonly [string, readonly number[]])[] = [
  ['vm-table-pranayama-balanced', [50, 50]],
  ['vm-table-pranayama', [62, 38]],
  ['vm-table-cols-56-44', [56, 44]],
  ['vm-table-cols-38-18-44', [38, 18, 44]],
];

const round2 = (value: number) => Math.round(value * 100) / 100;

/** A width as stored: clamped to its unit's range and rounded; a non-number gives 100 % or 0 px. */
export function clampWidth(value: unknown, unit: WidthUnit): number {
  const number = typeof value === 'number' ? value : typeof value === 'string' && value.trim() !== '' ? Number(value) : Number.NaN;
  if (!Number.isFinite(number)) return unit === '%' ? 100 : 0;
  return round2(Math.min(Math.max(number, 0), unit === '%' ? 100 : 5_000));
}

export function rowsOf(table: Element): Element[] {
  return [...table.querySelectorAll('tr')].filter((row) => row.closest('table') === table);
}

export function cellsOf(row: Element): Element[] {
  return [...row.children].filter((cell) => cell.tagName === 'TD' || cell.tagName === 'TH');
}

const span = (cell: Element, name: 'colspan' | 'rowspan') => Math.max(1, Number.parseInt(cell.getAttribute(name) ?? '1', 10) || 1);

export function columnCount(table: Element): number {
  return Math.max(0, ...rowsOf(table).map((row) => cellsOf(row).reduce((sum, cell) => sum + span(cell, 'colspan'), 0)));
}

export function hasMergedCells(table: Element): boolean {
  return rowsOf(table).some((row) => cellsOf(row).some((cell) => span(cell, 'colspan') > 1 || span(cell, 'rowspan') > 1));
}

function colgroupOf(table: Element): Element | null {
  return [...table.children].find((child) => child.tagName === 'COLGROUP') ?? null;
}

/** Gives the table one `col` per column of its widest row, adding or removing at the end. */
export function syncColumns(table: Element): Element[] {
  const count = columnCount(table);
  let colgroup = colgroupOf(table);
  if (colgroup === null) {
    colgroup = table.ownerDocument.createElement('colgroup');
    table.prepend(colgroup);
  }
  let cols = [...colgroup.children].filter((child) => child.tagName === 'COL');
  while (cols.length < count) {
    const col = table.ownerDocument.createElement('col');
    colgroup.append(col);
    cols.push(col);
  }
  for (const extra of cols.slice(count)) extra.remove();
  cols = cols.slice(0, count);
  return cols;
}

function readColumnWidth(col: Element | undefined, legacy: number | undefined): ColumnWidth | null {
  const declared = col?.getAttribute('data-vm-column-width');
  if (declared != null && declared.trim() !== '' && Number.isFinite(Number(declared))) {
    return { width: Number(declared), unit: col?.getAttribute('data-vm-column-width-unit') === 'px' ? 'px' : '%' };
  }
  if (legacy !== undefined) return { width: legacy, unit: '%' };
  const old = col?.getAttribute('width')?.trim() ?? '';
  const match = /^(\d+(?:\.\d+)?)(%|px)?$/.exec(old);
  if (match === null) return null;
  return { width: Number(match[1]), unit: match[2] === '%' ? '%' : 'px' };
}

/** The widths of a table's columns, attributes first, then the legacy presets and `width`. */
export function columnWidths(table: Element): (ColumnWidth | null)[] {
  const cols = colgroupOf(table) === null ? [] : [...(colgroupOf(table) as Element).children].filter((child) => child.tagName === 'COL');
  const legacy = LEGACY_PRESETS.find(([name]) => table.classList.contains(name))?.[1];
  return Array.from({ length: columnCount(table) }, (_, index) => readColumnWidth(cols[index], legacy?.[index]));
}

export function tableLayout(table: Element): TableLayout {
  const unit: WidthUnit = table.getAttribute('data-vm-table-width-unit') === 'px' ? 'px' : '%';
  const declared = table.getAttribute('data-vm-table-width');
  const align = table.getAttribute('data-vm-table-align');
  return {
    width: declared === null ? 100 : clampWidth(declared, unit),
    unit,
    align: align === 'center' || align === 'right' ? align : 'left',
    columns: columnWidths(table),
  };
}

/** Sum of the percentage widths, or null when a column lacks one or uses pixels. */
export function percentageTotal(columns: readonly (ColumnWidth | null)[]): number | null {
  if (columns.some((column) => column === null || column.unit !== '%')) return null;
  return round2(columns.reduce((sum, column) => sum + (column as ColumnWidth).width, 0));
}

function writeColumn(col: Element, column: ColumnWidth | null): void {
  col.removeAttribute('width');
  if (column === null) {
    col.removeAttribute('data-vm-column-width');
    col.removeAttribute('data-vm-column-width-unit');
    return;
  }
  col.setAttribute('data-vm-column-width', String(clampWidth(column.width, column.unit)));
  col.setAttribute('data-vm-column-width-unit', column.unit);
}

function writeColumns(table: Element, columns: readonly (ColumnWidth | null)[]): void {
  syncColumns(table).forEach((col, index) => writeColumn(col, columns[index] ?? null));
}

function editTable(document: HtmlDocument, editorId: string, change: (table: Element, context: EditContext) => boolean, options?: EditOptions): HtmlDocument {
  return editElement(document, editorId, (target, context) => target.tagName === 'TABLE' && change(target, context), options);
}

export function setTableWidth(document: HtmlDocument, editorId: string, width: unknown, unit: WidthUnit, options?: EditOptions): HtmlDocument {
  return editTable(
    document,
    editorId,
    (table) => {
      table.setAttribute('data-vm-table-width', String(clampWidth(width, unit)));
      table.setAttribute('data-vm-table-width-unit', unit);
      syncColumns(table);
      return true;
    },
    options,
  );
}

export function setTableAlignment(document: HtmlDocument, editorId: string, align: TableAlignment, options?: EditOptions): HtmlDocument {
  return editTable(document, editorId, (table) => (table.setAttribute('data-vm-table-align', align), syncColumns(table), true), options);
}

export function setColumnWidth(
  document: HtmlDocument,
  editorId: string,
  index: number,
  width: unknown,
  unit: WidthUnit,
  autoAdjust: boolean,
  options?: EditOptions,
): HtmlDocument {
  return editTable(
    document,
    editorId,
    (table) => {
      const columns = columnWidths(table);
      if (index < 0 || index >= columns.length) return false;
      const value = clampWidth(width, unit);
      columns[index] = { width: value, unit };
      const other = columns[1 - index];
      if (autoAdjust && columns.length === 2 && unit === '%' && other?.unit === '%') {
        columns[1 - index] = { width: Math.max(0, round2(100 - value)), unit: '%' };
      }
      writeColumns(table, columns);
      return true;
    },
    options,
  );
}

/** Applies percentage widths; refused unless the table has exactly as many columns. */
export function applyColumnPreset(document: HtmlDocument, editorId: string, widths: readonly number[], options?: EditOptions): HtmlDocument {
  return editTable(
    document,
    editorId,
    (table) => {
      if (columnCount(table) !== widths.length) return false;
      writeColumns(
        table,
        widths.map((width) => ({ width, unit: '%' })),
      );
      return true;
    },
    options,
  );
}

export type LayoutPaste = { readonly ok: true; readonly document: HtmlDocument } | { readonly ok: false; readonly message: string };

export function pasteLayout(document: HtmlDocument, editorId: string, layout: TableLayout, options?: EditOptions): LayoutPaste {
  let mismatch = false;
  const next = editTable(
    document,
    editorId,
    (table) => {
      if (columnCount(table) !== layout.columns.length) {
        mismatch = true;
        return false;
      }
      table.setAttribute('data-vm-table-width', String(clampWidth(layout.width, layout.unit)));
      table.setAttribute('data-vm-table-width-unit', layout.unit);
      table.setAttribute('data-vm-table-align', layout.align);
      writeColumns(table, layout.columns);
      return true;
    },
    options,
  );
  return mismatch ? { ok: false, message: LAYOUT_MISMATCH } : { ok: true, document: next };
}

// ---------------------------------------------------------------------------------------------
// Cells.

export type CellSetting =
  | { readonly name: 'align'; readonly value: 'left' | 'center' | 'right' }
  | { readonly name: 'valign'; readonly value: 'top' | 'middle' | 'bottom' }
  | { readonly name: 'background'; readonly value: 'none' | 'muted' | 'accent' }
  | { readonly name: 'padding'; readonly value: 'compact' | 'normal' | 'wide' };

const CELL_DEFAULTS: Record<CellSetting['name'], string | null> = { align: null, valign: null, background: 'none', padding: 'normal' };

export function setCell(document: HtmlDocument, editorId: string, setting: CellSetting, options?: EditOptions): HtmlDocument {
  return editElement(
    document,
    editorId,
    (cell) => {
      if (cell.getAttribute(EDITOR_KIND) !== 'cell') return false;
      setOrRemove(cell, `data-vm-cell-${setting.name}`, setting.value, CELL_DEFAULTS[setting.name] ?? '');
      return true;
    },
    options,
  );
}

// ---------------------------------------------------------------------------------------------
// New tables, rows and columns.

const PLACEHOLDER = /^Cellule(?: \d+\.\d+)?$/;

function placeholder(owner: Document, row: number, column: number): Element {
  const text = owner.createElement('p');
  text.className = 'vm-paragraph';
  text.textContent = `Cellule ${row}.${column}`;
  return text;
}

function newCell(owner: Document, tag: 'td' | 'th', row: number, column: number): Element {
  const cell = owner.createElement(tag);
  cell.append(placeholder(owner, row, column));
  return cell;
}

const clampCount = (value: number, max: number, fallback: number) => (Number.isFinite(value) ? Math.min(max, Math.max(1, Math.round(value))) : fallback);

export function newTable(owner: Document, rows: number, columns: number): Element {
  const rowCount = clampCount(rows, 20, 2);
  const columnCount = clampCount(columns, 12, 2);
  const wrap = owner.createElement('div');
  wrap.className = 'vm-table-wrap';
  const table = owner.createElement('table');
  table.className = 'vm-table';
  table.setAttribute('data-vm-table-width', '100');
  table.setAttribute('data-vm-table-width-unit', '%');
  table.setAttribute('data-vm-table-align', 'left');
  const colgroup = owner.createElement('colgroup');
  const share = String(Math.round((100 / columnCount) * 10_000) / 10_000);
  for (let c = 0; c < columnCount; c += 1) {
    const col = owner.createElement('col');
    col.setAttribute('data-vm-column-width', share);
    col.setAttribute('data-vm-column-width-unit', '%');
    colgroup.append(col);
  }
  const body = owner.createElement('tbody');
  for (let r = 1; r <= rowCount; r += 1) {
    const row = owner.createElement('tr');
    for (let c = 1; c <= columnCount; c += 1) row.append(newCell(owner, 'td', r, c));
    body.append(row);
  }
  table.append(colgroup, body);
  wrap.append(table);
  return wrap;
}

/** True for a cell holding only a placeholder paragraph ("Cellule", "Cellule r.c" or nothing). */
function isPlaceholderCell(cell: Element): boolean {
  const only = cell.children.length === 1 ? cell.children[0] : undefined;
  if (only === undefined || only.tagName !== 'P' || only.children.length > 0) return false;
  if ([...cell.childNodes].some((node) => node !== only && (node.textContent ?? '').trim() !== '')) return false;
  const text = (only.textContent ?? '').trim();
  return text === '' || PLACEHOLDER.test(text);
}

export function renumberPlaceholders(table: Element): void {
  rowsOf(table).forEach((row, r) => {
    cellsOf(row).forEach((cell, c) => {
      if (isPlaceholderCell(cell)) (cell.children[0] as Element).textContent = `Cellule ${r + 1}.${c + 1}`;
    });
  });
}

export type TableChange = 'insert-row' | 'delete-row' | 'insert-column' | 'delete-column';

/** Why rows and columns cannot change, or null when they can. */
export function structureBlock(table: Element): { title: string; message: string } | null {
  return hasMergedCells(table) ? { title: MERGED_CELLS_TITLE, message: MERGED_CELLS_MESSAGE } : null;
}

function isHeaderRow(row: Element): boolean {
  return row.parentElement?.tagName === 'THEAD' || cellsOf(row).every((cell) => cell.tagName === 'TH');
}

function changeStructure(table: Element, change: TableChange, index: number, context: EditContext): boolean {
  if (hasMergedCells(table)) return false;
  const rows = rowsOf(table);
  const owner = table.ownerDocument;
  const columns = columnCount(table);
  switch (change) {
    case 'insert-row': {
      const reference = rows[Math.min(Math.max(index, 0), rows.length - 1)];
      if (reference === undefined) return false;
      const row = owner.createElement('tr');
      for (const cell of cellsOf(reference)) row.append(newCell(owner, cell.tagName === 'TH' ? 'th' : 'td', 0, 0));
      if (index < 0) reference.before(row);
      else reference.after(row);
      markCreated(context, row);
      break;
    }
    case 'delete-row': {
      if (rows.length <= 1 || rows[index] === undefined) return false;
      rows[index].remove();
      break;
    }
    case 'insert-column': {
      if (index < -1 || index >= columns) return false;
      for (const row of rows) {
        const cells = cellsOf(row);
        const cell = newCell(owner, isHeaderRow(row) ? 'th' : 'td', 0, 0);
        const before = cells[index];
        if (index < 0) row.prepend(cell);
        else if (before === undefined) row.append(cell);
        else before.after(cell);
        markCreated(context, cell);
      }
      const cols = syncColumns(table);
      // The new `col` belongs after the column it follows: move the one added at the end there.
      const added = cols[cols.length - 1] as Element;
      if (index < 0) cols[0]?.before(added);
      else cols[index]?.after(added);
      break;
    }
    case 'delete-column': {
      if (columns <= 1 || index < 0 || index >= columns) return false;
      const cols = syncColumns(table);
      for (const row of rows) cellsOf(row)[index]?.remove();
      cols[index]?.remove();
      break;
    }
  }
  syncColumns(table);
  renumberPlaceholders(table);
  return true;
}

/** Inserts after (index ≥ 0; −1 before the first) or deletes the row or column at `index`; refused with merged cells. */
export function changeTable(document: HtmlDocument, editorId: string, change: TableChange, index: number, options?: EditOptions): HtmlDocument {
  return editTable(document, editorId, (table, context) => changeStructure(table, change, index, context), options);
}
