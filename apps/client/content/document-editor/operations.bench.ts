// @vitest-environment happy-dom
// One edit as a session makes it: the operation on the document (parse, change, serialise, title
// and table of contents) plus the undo snapshot pushed for it, on the largest demo document and on
// a synthetic body of about 1 MB in the document vocabulary; on a fresh parse of the document as
// the pure operations do, and on the working tree a session keeps, then with an undo and a redo.

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { bench, describe } from 'vitest';
import type { HtmlDocument } from '../documents';
import { applyEdit, openEditing, redo, undo } from './editing-state';
import { applyOperation } from './operations';
import { bodyDocument } from './document-editor-fixtures';
import { WorkingTree } from './working-tree';

const DEMO_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '../../../../backend/seed/files/library');
const largestDemo = readdirSync(DEMO_FOLDER)
  .filter((name) => name.endsWith('.html.json'))
  .map((name) => readFileSync(join(DEMO_FOLDER, name), 'utf8'))
  .sort((a, b) => b.length - a.length)[0] as string;

const section = (i: number) =>
  `<section><h2 id="s${i}" class="vm-section-title" data-vm-heading="2">Section ${i}</h2>` +
  `<p class="vm-devanagari" data-vm-layer="devanagari">ॐ त्र्यम्बकं यजामहे सुगन्धिं पुष्टिवर्धनम् ।</p>` +
  `<p class="vm-mantra" data-vm-layer="iast">oṃ tryambakaṃ yajāmahe sugandhiṃ puṣṭivardhanam |</p>` +
  `<p class="vm-translation" data-vm-layer="translation">Nous adorons le Seigneur aux trois yeux, <strong>parfumé</strong>.</p>` +
  `<div class="vm-table-wrap"><table class="vm-table vm-table-pranayama"><tbody><tr><td><p>Inspirer</p></td><td><p>Retenir</p></td></tr></tbody></table></div></section>`;
let synthetic = '';
for (let i = 0; synthetic.length < 1_000_000; i += 1) synthetic += section(i);

// The DOM under Node is far slower than a web view's: the large body gets a few runs only.
const sessions: [string, HtmlDocument, { iterations?: number; time?: number; warmupIterations?: number }][] = [
  ['largest demo document', JSON.parse(largestDemo) as HtmlDocument, {}],
  [`synthetic document (${Math.round(synthetic.length / 1000)} kB)`, bodyDocument(synthetic), { iterations: 3, time: 0, warmupIterations: 0 }],
];

describe.each(sessions)('one operation and its undo snapshot: %s', (_name, document, options) => {
  const state = openEditing(document);
  let alignment: 'center' | 'right' = 'center';
  const nextAlignment = () => (alignment = alignment === 'center' ? 'right' : 'center');
  bench(
    'text alignment of the third text block, on a fresh parse',
    () => void applyEdit(state, applyOperation(state.document, 'e3', { op: 'text-alignment', alignment: nextAlignment() }).document),
    options,
  );

  const tree = WorkingTree.open(state.document) as WorkingTree;
  let session = state;
  const edit = () => {
    session = applyEdit(session, applyOperation(session.document, 'e3', { op: 'text-alignment', alignment: nextAlignment() }, { tree }).document);
  };
  bench('text alignment of the third text block, on the working tree', edit);
  bench('the same, then undo and redo', () => {
    edit();
    session = redo(undo(session, tree), tree);
  });
  bench('typing a letter into the third text block, on the working tree', () => {
    const html = `${session.document.title.length % 2 === 0 ? 'Om' : 'Ом'} namah`;
    session = applyEdit(session, applyOperation(session.document, 'e3', { op: 'edit-text', html }, { tree }).document);
  });
});
