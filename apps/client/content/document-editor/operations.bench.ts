// @vitest-environment happy-dom
// One edit as a session makes it: the operation on the document (parse, change, serialise, title
// and table of contents) plus the undo snapshot pushed for it, on the largest demo document and on
// a synthetic body of about 1 MB in the document vocabulary; on a fresh parse of the document as
// the pure operations do, and on the working tree a session keeps, then with an undo and a redo.

import { bench, describe } from 'vitest';
import type { HtmlDocument } from '../documents';
import { applyEdit, openEditing, redo, undo } from './editing-state';
import { applyOperation } from './operations';
import { largestDemoDocument, syntheticDocument } from './bench-fixtures';
import { WorkingTree } from './working-tree';

const synthetic = syntheticDocument();

// The DOM under Node is far slower than a web view's: the large body gets a few runs only.
const sessions: [string, HtmlDocument, { iterations?: number; time?: number; warmupIterations?: number }][] = [
  ['largest demo document', largestDemoDocument(), {}],
  [`synthetic document (${synthetic.kB} kB)`, synthetic.document, { iterations: 3, time: 0, warmupIterations: 0 }],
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
