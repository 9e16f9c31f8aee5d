// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { validateHtmlDocument } from '../documents';
import { applyOperation, type Operation } from './operations';
import { applyAll, idOf, innerBody, opened } from './document-editor-fixtures';
import { selectionRecord } from './selection';
import { LAYOUT_MISMATCH, tableLayout } from './tables';
import { defaultParser, parseBody } from './editor-dom';

type Case = readonly [name: string, body: string, selector: string, operations: readonly Operation[], expected: string];


const row = (...cells: string[]) => `<tr>${cells.map((cell) => `<td><p>${cell}</p></td>`).join('')}</tr>`;
const TWO = `<table class="vm-table-pranayama"><tbody>${row('a', 'b')}</tbody></table>`;
const THREE = `<table><colgroup><col width="20%"></colgroup><tbody>${row('a', 'b', 'c')}</tbody></table>`;
const MERGED = `<table><tbody><tr><td colspan="2"><p>a</p></td></tr>${row('b', 'c')}</tbody></table>`;
const col = (width: number | string, unit = '%') => `<col data-vm-column-width="${width}" data-vm-column-width-unit="${unit}">`;

const CASES: readonly Case[] = [
  [
    'a 62/38 table changed to 70 with auto-adjust becomes 70/30',
    TWO,
    'table',
    [{ op: 'column-width', index: 0, width: 70, unit: '%', autoAdjust: true }],
    `<table class="vm-table-pranayama"><colgroup>${col(70)}${col(30)}</colgroup><tbody>${row('a', 'b')}</tbody></table>`,
  ],
  [
    'without auto-adjust the other column keeps its preset',
    TWO,
    'table',
    [{ op: 'column-width', index: 1, width: 'x', unit: 'px', autoAdjust: true }],
    `<table class="vm-table-pranayama"><colgroup>${col(62)}${col(0, 'px')}</colgroup><tbody>${row('a', 'b')}</tbody></table>`,
  ],
  ['a 3-column table refuses a 2-column preset', THREE, 'table', [{ op: 'column-preset', widths: [40, 60] }], THREE],
  [
    'a 2-column preset on a 2-column table',
    TWO,
    'table',
    [{ op: 'column-preset', widths: [30, 70] }],
    `<table class="vm-table-pranayama"><colgroup>${col(30)}${col(70)}</colgroup><tbody>${row('a', 'b')}</tbody></table>`,
  ],
  [
    'widths are clamped and rounded, the colgroup follows the widest row and the old width goes',
    THREE,
    'table',
    [
      { op: 'table-width', width: 9999.555, unit: 'px' },
      { op: 'table-alignment', alignment: 'center' },
      { op: 'column-width', index: 0, width: 120, unit: '%', autoAdjust: true },
    ],
    `<table data-vm-table-width="5000" data-vm-table-width-unit="px" data-vm-table-align="center"><colgroup>${col(100)}<col><col></colgroup><tbody>${row('a', 'b', 'c')}</tbody></table>`,
  ],
  ['inserting a row next to a merged cell does nothing', MERGED, 'table', [{ op: 'table-structure', change: 'insert-row', index: 0 }], MERGED],
  [
    'a new row of placeholders, renumbered with the rows below it',
    `<table><thead><tr><th><p>H</p></th><th><p>Cellule</p></th></tr></thead><tbody>${row('Cellule 2.1', 'x')}</tbody></table>`,
    'table',
    [{ op: 'table-structure', change: 'insert-row', index: 0 }],
    `<table><colgroup><col><col></colgroup><thead><tr><th><p>H</p></th><th><p>Cellule 1.2</p></th></tr><tr><th><p class="vm-paragraph">Cellule 2.1</p></th><th><p class="vm-paragraph">Cellule 2.2</p></th></tr></thead><tbody>${row('Cellule 3.1', 'x')}</tbody></table>`,
  ],
  [
    'a new column gets its col and a cell per row',
    `<table><colgroup>${col(60)}${col(40)}</colgroup><tbody>${row('a', 'b')}</tbody></table>`,
    'table',
    [{ op: 'table-structure', change: 'insert-column', index: 0 }],
    `<table><colgroup>${col(60)}<col>${col(40)}</colgroup><tbody><tr><td><p>a</p></td><td><p class="vm-paragraph">Cellule 1.2</p></td><td><p>b</p></td></tr></tbody></table>`,
  ],
  [
    'deleting a column removes its col; the last column stays',
    `<table><colgroup>${col(60)}${col(40)}</colgroup><tbody>${row('a', 'b')}</tbody></table>`,
    'table',
    [
      { op: 'table-structure', change: 'delete-column', index: 0 },
      { op: 'table-structure', change: 'delete-column', index: 0 },
    ],
    `<table><colgroup>${col(40)}</colgroup><tbody>${row('b')}</tbody></table>`,
  ],
  ['the last row stays', `<table><tbody>${row('a')}</tbody></table>`, 'table', [{ op: 'table-structure', change: 'delete-row', index: 0 }], `<table><tbody>${row('a')}</tbody></table>`],
  [
    'cell settings, their defaults removing the attribute',
    `<table><tbody>${row('a')}</tbody></table>`,
    'td',
    [
      { op: 'cell', setting: { name: 'background', value: 'muted' } },
      { op: 'cell', setting: { name: 'padding', value: 'wide' } },
      { op: 'cell', setting: { name: 'valign', value: 'middle' } },
      { op: 'cell', setting: { name: 'padding', value: 'normal' } },
    ],
    '<table><tbody><tr><td data-vm-cell-background="muted" data-vm-cell-valign="middle"><p>a</p></td></tr></tbody></table>',
  ],
];

describe('table operations', () => {
  it.each(CASES)('%s', (_name, body, selector, operations, expected) => {
    const document = applyAll(body, selector, operations);
    expect(innerBody(document)).toBe(expected);
    expect(validateHtmlDocument(document).errors).toEqual([]);
  });

  it('copies a layout and pastes it only on a table of as many columns', () => {
    const source = opened(`<table data-vm-table-width="80" data-vm-table-align="right"><colgroup>${col(25)}<col></colgroup><tbody>${row('a', 'b')}</tbody></table>${THREE}<table><colgroup><col width="10"><col width="90"></colgroup><tbody>${row('c', 'd')}</tbody></table>`);
    const tables = [...(parseBody(source.bodyHtml, defaultParser).root?.querySelectorAll('table') ?? [])];
    const layout = tableLayout(tables[0] as Element);
    expect(layout).toEqual({ width: 80, unit: '%', align: 'right', columns: [{ width: 25, unit: '%' }, null] });
    const refused = applyOperation(source, idOf(source, 'table:nth-of-type(2)'), { op: 'paste-layout', layout });
    expect(refused).toEqual({ document: source, message: LAYOUT_MISMATCH });
    const pasted = applyOperation(source, tables[2]?.getAttribute('data-vm-editor-id') ?? '', { op: 'paste-layout', layout }).document;
    expect(innerBody(pasted)).toContain(`<table data-vm-table-width="80" data-vm-table-width-unit="%" data-vm-table-align="right"><colgroup>${col(25)}<col></colgroup><tbody>${row('c', 'd')}`);
  });

  it('describes a table and a cell for the inspector', () => {
    const document = opened(`<table class="vm-table-pair"><colgroup>${col(62)}<col width="120px"></colgroup><tbody>${row('a', 'b')}${row('c', 'd')}</tbody></table>`);
    expect(selectionRecord(document, idOf(document, 'table'))).toMatchObject({
      kind: 'table',
      label: 'Tableau · 2 colonne(s) · 2 ligne(s)',
      width: 100,
      unit: '%',
      alignment: 'left',
      columns: [
        { index: 0, label: 'Colonne 1', width: { width: 62, unit: '%' } },
        { index: 1, label: 'Colonne 2', width: { width: 120, unit: 'px' } },
      ],
      percentageTotal: null,
      mergedCells: false,
    });
    expect(selectionRecord(document, idOf(document, 'tr + tr td + td'))).toMatchObject({
      kind: 'cell',
      label: 'Cellule 2.2',
      alignment: 'left',
      verticalAlignment: 'middle',
      background: 'none',
      padding: 'normal',
    });
  });
});
