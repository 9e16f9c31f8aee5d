// @vitest-environment happy-dom
// The working tree must give what a fresh parse of each document gives: random sessions of
// operations, undos and redos on the demo documents and on bodies built to trip it (blocks put where
// the parser would move them, texts left side by side), compared step by step with the plain way.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isHtmlDocument, type HtmlDocument } from '../documents';
import { defaultParser, EDITOR_ID, parseBody } from './editor-dom';
import { applyEdit, isStateModified, openEditing, redo, undo, type EditingState } from './editing-state';
import { applyOperation, type Operation } from './operations';
import { isModified } from './opening';
import { bodyDocument } from './document-editor-fixtures';
import { WorkingTree } from './working-tree';

const DEMO_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '../../../../backend/seed/files/library');
const DEMOS: HtmlDocument[] = readdirSync(DEMO_FOLDER)
  .filter((name) => name.endsWith('.html.json'))
  .map((name) => JSON.parse(readFileSync(join(DEMO_FOLDER, name), 'utf8')) as unknown)
  .filter(isHtmlDocument);

const TRICKY: HtmlDocument[] = [
  bodyDocument('<h2 id="t">Titre <span data-vm-icon="om"></span></h2><p>a<span data-vm-icon="om"></span>b</p><ul><li>un</li></ul>'),
  bodyDocument('<section><h1 class="vm-document-title">Doc</h1><p class="vm-paragraph"> </p><p>x<br> </p></section><div class="vm-endnotes"><h3 id="n">Notes</h3></div>'),
  bodyDocument('<table class="vm-table"><tbody><tr><td><img src="a.png"></td><th>b</th></tr></tbody></table><figure><img src="b.png"><figcaption>c</figcaption></figure>'),
];

const STEPS: readonly (Operation | 'undo' | 'redo')[] = [
  'undo',
  'redo',
  { op: 'edit-text', html: '<b>a</b> <b>b</b><span data-vm-layer="sanskrit">c</span>' },
  { op: 'edit-text', html: 'Titre <span data-vm-heading="document" class="vm-document-title">x</span>' },
  { op: 'semantic-type', type: 'translation' },
  { op: 'semantic-type', type: 'normal' },
  { op: 'text-alignment', alignment: 'center' },
  { op: 'spacing', edge: 'after', spacing: 'large' },
  { op: 'remove-empty-blocks', edge: 'before' },
  { op: 'remove-blank-lines', edge: 'after' },
  { op: 'heading-level', level: 'document' },
  { op: 'heading-level', level: 'normal' },
  { op: 'shared-asset', kind: 'shared-icon', code: 'om' },
  { op: 'position', position: 'inline' },
  { op: 'position', position: 'block' },
  { op: 'remove-image' },
  { op: 'size-preset', preset: 'small' },
  { op: 'table-width', width: 80, unit: '%' },
  { op: 'cell', setting: { name: 'background', value: 'muted' } },
  { op: 'insert', block: { type: 'heading', level: '2' } },
  { op: 'insert', block: { type: 'table', rows: 2, columns: 2 } },
  { op: 'insert', block: { type: 'paragraph' } },
  { op: 'table-structure', change: 'insert-column', index: 0 },
  { op: 'table-structure', change: 'delete-row', index: 0 },
  { op: 'delete-block' },
  { op: 'move-block', direction: -1 },
  { op: 'move-block', direction: 1 },
  { op: 'conditional-passage', passage: { choiceId: 'paix', kind: 'local' } },
];

/** A node's structure, text nodes one by one: two trees that serialise alike may still differ here. */
const shape = (node: Node): unknown => (node.nodeType === 1 ? [node.nodeName, [...node.childNodes].map(shape)] : [node.nodeType, node.textContent]);

function editorIds(document: HtmlDocument): string[] {
  const { root } = parseBody(document.bodyHtml, defaultParser);
  return [...(root?.querySelectorAll(`[${EDITOR_ID}]`) ?? [])].map((element) => element.getAttribute(EDITOR_ID) ?? '');
}

/** One session run twice, on fresh parses and on a working tree; both must agree at every step. */
function runBoth(document: HtmlDocument, steps: readonly [number, (typeof STEPS)[number]][]): void {
  let plain: EditingState = openEditing(document);
  let kept: EditingState = plain;
  const tree = WorkingTree.open(plain.document) as WorkingTree;
  let uuid = 0;
  for (const [pick, step] of steps) {
    if (step === 'undo' || step === 'redo') {
      const move = step === 'undo' ? undo : redo;
      plain = move(plain);
      kept = move(kept, tree);
    } else {
      const ids = editorIds(plain.document);
      const target = ids[pick % ids.length] ?? 'e1';
      const seed = uuid;
      uuid += 10;
      let a = seed;
      let b = seed;
      const fromPlain = applyOperation(plain.document, target, step, { uuid: () => String((a += 1)) });
      const fromTree = applyOperation(kept.document, target, step, { uuid: () => String((b += 1)), tree });
      plain = applyEdit(plain, fromPlain.document, fromPlain.selection ?? target);
      kept = applyEdit(kept, fromTree.document, fromTree.selection ?? target);
    }
    expect(JSON.stringify(kept.document)).toBe(JSON.stringify(plain.document));
    expect(kept.selection).toBe(plain.selection);
    expect(isStateModified(kept)).toBe(isModified(plain.document, plain.saved));
  }
  tree.moveTo(kept.document);
  expect(shape(tree.root)).toEqual(shape(parseBody(kept.document.bodyHtml, defaultParser).root as Element));
}

describe('the working tree', () => {
  it('gives the documents fresh parses give, through operations, undos and redos', () => {
    fc.assert(
      fc.property(fc.constantFrom(...DEMOS, ...TRICKY), fc.array(fc.tuple(fc.nat(), fc.constantFrom(...STEPS)), { minLength: 1, maxLength: 12 }), runBoth),
      { numRuns: 200 },
    );
  }, 120_000);

  it('outlines again after a step the parser would not give back, though the next step touches no heading', () => {
    runBoth(TRICKY[0] as HtmlDocument, [
      [0, { op: 'conditional-passage', passage: { choiceId: 'paix', kind: 'local' } }],
      [1, { op: 'insert', block: { type: 'heading', level: '2' } }],
      [5, { op: 'position', position: 'block' }],
    ]);
  });

  it('titles a heading again after an undo inside it', () => {
    runBoth(bodyDocument('<h2 id="a"><span class="vm-title-part">x</span></h2><h2 id="b">y</h2>'), [
      [0, { op: 'edit-text', html: 'un', partId: 'a-p1' }],
      [0, { op: 'edit-text', html: 'deux', partId: 'a-p1' }],
      [0, 'undo'],
      [1, { op: 'heading-level', level: '3' }],
    ]);
  });

  it.each([
    ['a heading after an icon inside a heading', TRICKY[0] as HtmlDocument, 'span[data-vm-icon]', { op: 'insert', block: { type: 'heading', level: '2' } }],
    ['an inline icon whose paragraph had text', TRICKY[0] as HtmlDocument, 'p span[data-vm-icon]', { op: 'position', position: 'block' }],
    ['a heading made a paragraph around a block', bodyDocument('<h2 id="h">a<div>b</div></h2>'), 'h2', { op: 'heading-level', level: 'normal' }],
  ] as const)('re-parses when the parser would not give back the tree: %s', (_name, document, selector, operation) => {
    const opened = openEditing(document).document;
    const target = parseBody(opened.bodyHtml, defaultParser).root?.querySelector(selector)?.getAttribute(EDITOR_ID) ?? '';
    const tree = WorkingTree.open(opened) as WorkingTree;
    const next = applyOperation(opened, target, operation, { tree, uuid: () => 'u' }).document;
    expect(next).toEqual(applyOperation(opened, target, operation, { uuid: () => 'u' }).document);
    expect(shape(tree.root)).toEqual(shape(parseBody(next.bodyHtml, defaultParser).root as Element));
    const again = applyOperation(next, 'e1', { op: 'text-alignment', alignment: 'right' }, { tree }).document;
    expect(again).toEqual(applyOperation(next, 'e1', { op: 'text-alignment', alignment: 'right' }).document);
  });
});
