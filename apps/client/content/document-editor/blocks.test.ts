// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { validateHtmlDocument } from '../documents';
import { applyOperation, type Operation } from './operations';
import { idOf, innerBody, opened } from './document-editor-fixtures';
import { selectionRecord } from './selection';

const uuids = () => {
  let n = 0;
  return () => `u${(n += 1)}`;
};

type Case = readonly [name: string, body: string, selector: string, operation: Operation, expected: string];

const CELL = '<table><tbody><tr><td><p>c</p></td></tr></tbody></table>';
const CASES: readonly Case[] = [
  ['a paragraph goes after the selected block', '<p>a</p><p>b</p>', 'p', { op: 'insert', block: { type: 'paragraph' } }, '<p>a</p><p class="vm-paragraph">Nouveau paragraphe</p><p>b</p>'],
  ['inside a selected cell it goes at the end of the cell', CELL, 'td', { op: 'insert', block: { type: 'paragraph' } }, '<table><tbody><tr><td><p>c</p><p class="vm-paragraph">Nouveau paragraphe</p></td></tr></tbody></table>'],
  ['nothing goes after a list item', '<ul><li>a</li></ul>', 'li', { op: 'insert', block: { type: 'paragraph' } }, '<ul><li>a</li></ul>'],
  ['no heading inside a cell', CELL, 'td p', { op: 'insert', block: { type: 'heading', level: '2' } }, CELL],
  [
    'a heading gets its level and a unique id from its text',
    '<h2 id="nouveau-titre">x</h2>',
    'h2',
    { op: 'insert', block: { type: 'heading', level: '3' } },
    '<h2 id="nouveau-titre">x</h2><h3 data-vm-heading="3" class="vm-section-title vm-section-title-minor" id="nouveau-titre-2">Nouveau titre</h3>',
  ],
  [
    'a new table: wrapper, geometry, equal columns and numbered cells',
    '<p>a</p>',
    'p',
    { op: 'insert', block: { type: 'table', rows: 1, columns: 3 } },
    '<p>a</p><div class="vm-table-wrap"><table class="vm-table" data-vm-table-width="100" data-vm-table-width-unit="%" data-vm-table-align="left"><colgroup><col data-vm-column-width="33.3333" data-vm-column-width-unit="%"><col data-vm-column-width="33.3333" data-vm-column-width-unit="%"><col data-vm-column-width="33.3333" data-vm-column-width-unit="%"></colgroup><tbody><tr><td><p class="vm-paragraph">Cellule 1.1</p></td><td><p class="vm-paragraph">Cellule 1.2</p></td><td><p class="vm-paragraph">Cellule 1.3</p></td></tr></tbody></table></div>',
  ],
  [
    'a new shared image is a centred block figure',
    '<p>a</p>',
    'p',
    { op: 'insert', block: { type: 'shared-image', code: 'lotus' } },
    '<p>a</p><figure data-vm-image="lotus" data-vm-media-size="medium" data-vm-image-position="block" data-vm-image-align="center"></figure>',
  ],
  [
    'a new icon is a paragraph holding a block icon',
    '<p>a</p>',
    'p',
    { op: 'insert', block: { type: 'shared-icon', code: 'om' } },
    '<p>a</p><p class="vm-paragraph"><span data-vm-icon="om" data-vm-icon-position="block" data-vm-media-size="medium"></span></p>',
  ],
  [
    'a new document image goes after the image’s paragraph',
    '<p><img src="vorameline-asset://a" alt="" data-vm-media-size="small"></p>',
    'img',
    { op: 'insert', block: { type: 'image', key: 'k' } },
    '<p><img src="vorameline-asset://a" alt="" data-vm-media-size="small"></p><p class="vm-paragraph"><img class="vm-image" src="vorameline-asset://k" alt="" loading="lazy" data-vm-media-size="medium"></p>',
  ],
  ['a table is deleted with its wrapper', '<p>a</p><div class="vm-table-wrap">' + CELL + '</div>', 'table', { op: 'delete-block' }, '<p>a</p>'],
  ['cells, items and images are not deleted', CELL, 'td', { op: 'delete-block' }, CELL],
  ['a block moves down past its next sibling', '<p>a</p><figure data-vm-image="lotus" data-vm-media-size="small"></figure><p>b</p>', 'p', { op: 'move-block', direction: 1 }, '<figure data-vm-image="lotus" data-vm-media-size="small"></figure><p>a</p><p>b</p>'],
  ['the first block does not move up', '<p>a</p><p>b</p>', 'p', { op: 'move-block', direction: -1 }, '<p>a</p><p>b</p>'],
];

describe('insertion, deletion and moves', () => {
  it.each(CASES)('%s', (_name, body, selector, operation, expected) => {
    const document = opened(body);
    const result = applyOperation(document, idOf(document, selector), operation, { uuid: uuids() });
    expect(innerBody(result.document)).toBe(expected);
    expect(validateHtmlDocument(result.document).errors).toEqual([]);
  });

  it('marks what it creates with fresh ids and selects it', () => {
    const document = opened('<p>a</p>');
    const result = applyOperation(document, 'e1', { op: 'insert', block: { type: 'table', rows: 1, columns: 1 } }, { uuid: uuids() });
    expect(result.selection).toBe('e-new-u1');
    expect(result.document.bodyHtml).toContain('<td data-vm-editor-id="e-new-u2" data-vm-editor-kind="cell"><p class="vm-paragraph" data-vm-editor-id="e-new-u3"');
  });

  it('says what can be done around a selection, and the spacing around it', () => {
    const document = opened('<p></p><p data-vm-space-after="large"><br>a</p><ul><li>i</li></ul>');
    expect(selectionRecord(document, idOf(document, 'p + p'))).toEqual({
      kind: 'text',
      label: 'a',
      semanticType: 'normal',
      textSize: 'normal',
      alignment: 'auto',
      html: '<br>a',
      canInsertAfter: true,
      canDelete: true,
      canMoveUp: true,
      canMoveDown: true,
      spacing: { before: 'auto', after: 'large', emptyBefore: 1, emptyAfter: 0, blankLinesBefore: 1, blankLinesAfter: 0 },
    });
    expect(selectionRecord(document, idOf(document, 'li'))).toMatchObject({ canInsertAfter: false, canDelete: false, label: 'i' });
    expect(selectionRecord(document, idOf(document, 'p'))).toMatchObject({ label: 'Élément vide' });
  });
});
