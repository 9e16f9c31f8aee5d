// The page side of the document editor's window bench: the editor's own modules, bundled apart and
// run in the window's engine on a document handed over by the bench. It times, per step, one
// operation as the pure functions run it (parse, change, serialise, title and table of contents)
// and its parts, then the same operation, a typed letter, and an undo and a redo on the working tree
// a session keeps; and what a session does after each step besides the operation (whether the
// document is modified, the sanitised body it shows). The engine's clock is coarse (1 ms): each
// figure is a list of single runs, and the bench also reports their mean.

import type { HtmlDocument } from '../apps/client/content/documents';
import { defaultParser, parseBody, recomputeOutline } from '../apps/client/content/document-editor/editor-dom';
import { applyEdit, isStateModified, openEditing, redo, undo } from '../apps/client/content/document-editor/editing-state';
import { READER_DOCUMENT_POLICY, sanitiseTree } from '../apps/client/content/html-sanitiser';
import { applyOperation } from '../apps/client/content/document-editor/operations';
import { WorkingTree } from '../apps/client/content/document-editor/working-tree';

export type Timings = Record<string, number[]>;

function time(timings: Timings, name: string, run: () => void): void {
  const start = performance.now();
  run();
  (timings[name] ??= []).push(performance.now() - start);
}

export function measure(document: HtmlDocument, freshRuns: number, treeRuns: number): Timings {
  const timings: Timings = {};
  let state = openEditing(document);
  let alignment: 'center' | 'right' = 'center';
  const nextAlignment = () => (alignment = alignment === 'center' ? 'right' : 'center');
  for (let i = 0; i < freshRuns; i += 1) {
    const opened = state.document;
    time(timings, 'fresh parse: operation and undo snapshot', () => {
      applyEdit(state, applyOperation(opened, 'e3', { op: 'text-alignment', alignment: nextAlignment() }).document);
    });
    let parsed = parseBody(opened.bodyHtml, defaultParser);
    time(timings, 'fresh parse: parse alone', () => void (parsed = parseBody(opened.bodyHtml, defaultParser)));
    time(timings, 'fresh parse: serialise alone', () => void parsed.body.innerHTML);
    time(timings, 'fresh parse: title and sections alone', () => void recomputeOutline(parsed.root as Element, opened));
  }
  let tree: WorkingTree | null = null;
  time(timings, 'working tree: opening it', () => void (tree = WorkingTree.open(state.document)));
  const options = { tree: tree ?? undefined };
  for (let i = 0; i < treeRuns; i += 1) {
    time(timings, 'working tree: operation and undo snapshot', () => {
      state = applyEdit(state, applyOperation(state.document, 'e3', { op: 'text-alignment', alignment: nextAlignment() }, options).document);
    });
    time(timings, 'working tree: a typed letter', () => {
      const html = i % 2 === 0 ? 'Om namah' : 'Om namah!';
      state = applyEdit(state, applyOperation(state.document, 'e3', { op: 'edit-text', html }, options).document);
    });
    time(timings, 'working tree: undo', () => void (state = undo(state, tree ?? defaultParser)));
    time(timings, 'working tree: redo', () => void (state = redo(state, tree ?? defaultParser)));
    time(timings, 'after each step: modified', () => void isStateModified(state));
    time(timings, 'after each step: the shown body (parse, sanitise, serialise)', () => {
      const root = new DOMParser().parseFromString(state.document.bodyHtml, 'text/html').body.firstElementChild;
      void (root === null ? null : sanitiseTree(root, READER_DOCUMENT_POLICY))?.outerHTML;
    });
  }
  return timings;
}

(globalThis as { documentEditorBench?: typeof measure }).documentEditorBench = measure;
