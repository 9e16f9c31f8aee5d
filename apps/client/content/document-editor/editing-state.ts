// The editing session as plain values: the document being edited and the last saved one, the
// selection and mode, bounded undo and redo stacks of snapshots, the images added since opening
// and the copied table layout. Every change answers a new state; nothing here renders or stores.

import type { HtmlDocument } from '../documents';
import { assetUrl, defaultParser, EDITOR_MARKS, findByEditorId, parseBody, type ParseHtml } from './editor-dom';
import { IMAGE_TYPE_MESSAGE } from './images';
import { isModified, openDocument } from './opening';
import { bareBodyLength, type WorkingTree } from './working-tree';
import type { TableLayout } from './tables';
import type { Outcome } from './conditional-passages';

export const MAX_SNAPSHOTS = 100;
export const EDITOR_IMAGE_TYPES = ['image/png', 'image/jpeg', 'image/webp'] as const;

export interface Snapshot {
  readonly document: HtmlDocument;
  readonly selection: string | null;
}

export interface AddedImage<File = unknown> {
  readonly file: File;
  /** The object URL the page shows it through until it is saved. */
  readonly url: string;
}

export interface EditingState<File = unknown> {
  readonly document: HtmlDocument;
  readonly saved: HtmlDocument;
  readonly selection: string | null;
  readonly mode: 'edit' | 'preview';
  readonly undo: readonly Snapshot[];
  readonly redo: readonly Snapshot[];
  readonly addedImages: ReadonlyMap<string, AddedImage<File>>;
  readonly copiedLayout: TableLayout | null;
}

export function openEditing<File = unknown>(document: HtmlDocument, parse: ParseHtml = defaultParser): EditingState<File> {
  const opened = openDocument(document, parse);
  return { document: opened, saved: opened, selection: null, mode: 'edit', undo: [], redo: [], addedImages: new Map(), copiedLayout: null };
}

const pushBounded = (stack: readonly Snapshot[], snapshot: Snapshot): Snapshot[] => [...stack, snapshot].slice(-MAX_SNAPSHOTS);

/** Applies an operation's result: the previous document goes on the undo stack and redo is cleared. */
export function applyEdit<File>(state: EditingState<File>, document: HtmlDocument, selection: string | null = state.selection): EditingState<File> {
  if (document === state.document) return selection === state.selection ? state : { ...state, selection };
  return {
    ...state,
    document,
    selection,
    undo: pushBounded(state.undo, { document: state.document, selection: state.selection }),
    redo: [],
  };
}

/** Where a document's body is read: parsed afresh, or the session's working tree brought to it. */
export type BodySource = ParseHtml | WorkingTree;

function rootOf(document: HtmlDocument, source: BodySource): Element | null {
  if (typeof source === 'function') return parseBody(document.bodyHtml, source).root;
  return source.moveTo(document) ? source.root : parseBody(document.bodyHtml, defaultParser).root;
}

function step<File>(state: EditingState<File>, from: 'undo' | 'redo', source: BodySource): EditingState<File> {
  const stack = state[from];
  const snapshot = stack[stack.length - 1];
  if (snapshot === undefined) return state;
  const to = from === 'undo' ? 'redo' : 'undo';
  const root = rootOf(snapshot.document, source);
  const selection = [state.selection, snapshot.selection].find((id) => id !== null && root !== null && findByEditorId(root, id) !== null) ?? null;
  return {
    ...state,
    document: snapshot.document,
    selection,
    [from]: stack.slice(0, -1),
    [to]: pushBounded(state[to], { document: state.document, selection: state.selection }),
  };
}

export const undo = <File>(state: EditingState<File>, source: BodySource = defaultParser) => step(state, 'undo', source);
export const redo = <File>(state: EditingState<File>, source: BodySource = defaultParser) => step(state, 'redo', source);

/** Whether two documents are the same but for their bodies: kept fields (the outline most often) compare by identity first. */
function sameBesideBody(a: HtmlDocument, b: HtmlDocument): boolean {
  // Written out, a field left undefined is no field at all.
  const fields = (document: HtmlDocument) => (Object.keys(document) as (keyof HtmlDocument)[]).filter((key) => document[key] !== undefined);
  const keys = fields(a);
  if (keys.join() !== fields(b).join()) return false;
  return keys.every((key) => key === 'bodyHtml' || a[key] === b[key] || JSON.stringify(a[key]) === JSON.stringify(b[key]));
}

const MARK_TEXT = new RegExp(` (?:${EDITOR_MARKS.join('|')})="[^"]*"`, 'g');

/**
 * Whether the document differs from the saved one without its editor marks, compared as cheaply as
 * what is known allows: bodies a working tree held differ when their lengths without marks do.
 * Both were written by the editor, so their texts differing once everything that reads like a mark
 * is gone means their canonical forms differ (only an attribute value that itself reads like a mark
 * could make that answer yes for documents equal but for marks); texts equal but for marks need the
 * comparison of canonical forms.
 */
export function isStateModified(state: EditingState<unknown>, parse: ParseHtml = defaultParser): boolean {
  const { document, saved } = state;
  if (document === saved) return false;
  if (!sameBesideBody(document, saved)) return true;
  if (document.bodyHtml === saved.bodyHtml) return false;
  const [length, savedLength] = [bareBodyLength(document), bareBodyLength(saved)];
  if (length !== undefined && savedLength !== undefined && length !== savedLength) return true;
  if (document.bodyHtml.replace(MARK_TEXT, '') !== saved.bodyHtml.replace(MARK_TEXT, '')) return true;
  return isModified(document, saved, parse);
}

/** After a save: the edited document is the saved one, both stacks and the added images are cleared. */
export function markSaved<File>(state: EditingState<File>): EditingState<File> {
  return { ...state, saved: state.document, undo: [], redo: [], addedImages: new Map() };
}

/** A key for an image file picked in the editor, or the message refusing its type. */
export function acceptImageFile(type: string, uuid: () => string = () => crypto.randomUUID()): Outcome<string> {
  if (!(EDITOR_IMAGE_TYPES as readonly string[]).includes(type)) return { ok: false, message: IMAGE_TYPE_MESSAGE };
  return { ok: true, value: `editor-image-${uuid()}` };
}

export function addImage<File>(state: EditingState<File>, key: string, image: AddedImage<File>): EditingState<File> {
  return { ...state, addedImages: new Map([...state.addedImages, [key, image]]) };
}

/** The added images the document still shows: the only ones a save keeps. */
export function imagesToSave<File>(state: EditingState<File>): string[] {
  return [...state.addedImages.keys()].filter((key) => state.document.bodyHtml.includes(`"${assetUrl(key)}"`));
}
