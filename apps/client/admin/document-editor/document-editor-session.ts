// One editing session of a document, as the editing surface drives it: the pure editing state in a
// signal, the inspector's record of the selection, and the commands of the toolbar and the keys.
// Saving and closing go through a port the editorial page gives.

import { computed, signal } from '@preact/signals';
import type { HtmlDocument } from '../../content/documents';
import { DELETE_QUESTION } from '../../content/document-editor/blocks';
import { acceptImageFile, addImage, applyEdit, imagesToSave, isStateModified, markSaved, openEditing, redo, undo, type EditingState } from '../../content/document-editor/editing-state';
import { applyOperation, type Operation } from '../../content/document-editor/operations';
import { closeDocument } from '../../content/document-editor/opening';
import { defaultParser } from '../../content/document-editor/editor-dom';
import { selectionRecord, selectionRecordIn } from '../../content/document-editor/selection';
import { WorkingTree } from '../../content/document-editor/working-tree';
import type { TableLayout } from '../../content/document-editor/tables';
import { deleteChoiceGuarded, deleteGroupGuarded, passagesByChoice, type Outcome } from '../../content/document-editor/conditional-passages';
import { addChoice, addGroup, renameChoice, renameGroup } from '../../content/option-group-editor';
import type { OptionGroup } from '../../content/option-groups';
import { READER_DOCUMENT_POLICY, sanitiseTree } from '../../content/html-sanitiser';
import { ASSET_URL_PREFIX } from '../../content/documents';

export const DISCARD_QUESTION = 'Abandonner toutes les modifications depuis le dernier enregistrement ? Elles seront perdues.';

export interface DocumentEditorPort {
  /** Display URLs of the document's stored images, by key or resource id. */
  readonly assetUrls: ReadonlyMap<string, string>;
  /** Shows a picked file through an object URL until it is released. */
  objectUrl(file: File): string;
  releaseUrl(url: string): void;
  /** What a conditional passage may include: published documents and official practices. */
  readonly inclusionTargets: Readonly<Record<'document' | 'practice', readonly { id: string; title: string }[]>>;
  /** Draws the shared icons and images the body places by code, as the reader would (optional). */
  drawSharedAssets?(root: Element): void;
  /** Saves the document (without editor marks) with the added images it still shows, by key; answers the message to show. */
  save(document: HtmlDocument, images: ReadonlyMap<string, File>): Promise<{ ok: boolean; message: string }>;
  confirm(question: string): boolean;
  close(): void;
}

/** The keys a session answers: Ctrl+Z, Ctrl+Shift+Z and Ctrl+Y (Cmd on a Mac keyboard). */
export interface EditorKey {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

function assetKey(src: string): string {
  const rest = src.slice(ASSET_URL_PREFIX.length);
  try {
    return decodeURIComponent(rest);
  } catch {
    return rest;
  }
}

export function createDocumentEditor(document: HtmlDocument, port: DocumentEditorPort) {
  const state = signal<EditingState>(openEditing(document));
  // The body stays parsed between operations: each one changes only what it touches.
  const tree = WorkingTree.open(state.value.document) ?? undefined;
  const bodyOf = tree ?? defaultParser;
  const message = signal('');
  const busy = signal(false);
  const record = computed(() => {
    const { document: current, selection } = state.value;
    if (selection === null) return null;
    return tree?.moveTo(current) ? selectionRecordIn(tree.root, selection) : selectionRecord(current, selection);
  });
  const modified = computed(() => isStateModified(state.value));
  // Added images stay shown after a save (their key is then a stored image's); their URLs go at closing.
  const displayUrls = new Map(port.assetUrls);
  const objectUrls: string[] = [];
  // The body is shown in the page itself: only what the reader would show of it goes there.
  // Its own signal, so that a selection or a change of mode does not draw the whole body again.
  const shownDocument = computed(() => state.value.document);
  const shownHtml = computed(() => {
    const root = new DOMParser().parseFromString(shownDocument.value.bodyHtml, 'text/html').body.firstElementChild;
    const clean = root === null ? null : sanitiseTree(root, READER_DOCUMENT_POLICY);
    if (clean === null) return '';
    for (const image of clean.querySelectorAll(`img[src^="${ASSET_URL_PREFIX}"]`)) {
      const url = displayUrls.get(assetKey(image.getAttribute('src') ?? ''));
      if (url !== undefined) image.setAttribute('src', url);
    }
    port.drawSharedAssets?.(clean);
    return clean.outerHTML;
  });
  const preview = computed(() => closeDocument(state.value.document));

  function apply(operation: Operation): void {
    const current = state.value;
    if (current.selection === null) return;
    const result = applyOperation(current.document, current.selection, operation, { tree });
    message.value = result.message ?? '';
    state.value = applyEdit(current, result.document, result.selection ?? current.selection);
  }

  const randomBytes = (length: number) => crypto.getRandomValues(new Uint8Array(length));
  const groups = computed(() => state.value.document.optionGroups ?? []);
  function setGroups(next: readonly OptionGroup[]): void {
    const current = state.value;
    if (next !== current.document.optionGroups) state.value = applyEdit(current, { ...current.document, optionGroups: [...next] });
  }
  function guarded(outcome: Outcome<OptionGroup[]>): void {
    if (outcome.ok) setGroups(outcome.value);
    else message.value = outcome.message;
  }

  return {
    state,
    groups,
    addGroup: () => setGroups(addGroup(groups.value, randomBytes)),
    addChoice: (groupId: string) => setGroups(addChoice(groups.value, groupId, randomBytes)),
    renameGroup: (groupId: string, label: string) => setGroups(renameGroup(groups.value, groupId, label)),
    renameChoice: (groupId: string, choiceId: string, label: string) => setGroups(renameChoice(groups.value, groupId, choiceId, label)),
    deleteGroup: (groupId: string) => guarded(deleteGroupGuarded(groups.value, groupId, passagesByChoice(state.value.document))),
    deleteChoice: (groupId: string, choiceId: string) => guarded(deleteChoiceGuarded(groups.value, groupId, choiceId, passagesByChoice(state.value.document))),
    inclusionTargets: port.inclusionTargets,
    record,
    modified,
    shownHtml,
    preview,
    message,
    busy,
    apply,
    select(id: string | null): void {
      state.value = { ...state.value, selection: id };
    },
    setMode(mode: 'edit' | 'preview'): void {
      state.value = { ...state.value, mode };
    },
    undo: () => void (state.value = undo(state.value, bodyOf)),
    redo: () => void (state.value = redo(state.value, bodyOf)),
    deleteSelection(): void {
      if (!port.confirm(DELETE_QUESTION)) return;
      apply({ op: 'delete-block' });
      state.value = { ...state.value, selection: null };
    },
    /** Shows a picked image file after the selection, or in place of the selected image. */
    addImageFile(file: File, placement: 'insert' | 'replace'): void {
      const accepted = acceptImageFile(file.type);
      if (!accepted.ok) {
        message.value = accepted.message;
        return;
      }
      const url = port.objectUrl(file);
      objectUrls.push(url);
      displayUrls.set(accepted.value, url);
      state.value = addImage(state.value, accepted.value, { file, url });
      apply(placement === 'insert' ? { op: 'insert', block: { type: 'image', key: accepted.value } } : { op: 'image-file', key: accepted.value });
    },
    copyLayout(layout: TableLayout): void {
      state.value = { ...state.value, copiedLayout: layout };
    },
    /** True when the key was one of the session's. */
    key(event: EditorKey): boolean {
      if (!(event.ctrlKey || event.metaKey)) return false;
      const key = event.key.toLowerCase();
      if (key === 'z' && !event.shiftKey) state.value = undo(state.value, bodyOf);
      else if ((key === 'z' && event.shiftKey) || key === 'y') state.value = redo(state.value, bodyOf);
      else return false;
      return true;
    },
    async save(): Promise<void> {
      if (busy.value) return;
      busy.value = true;
      try {
        const saving = state.value;
        const images = new Map(imagesToSave(saving).map((key) => [key, saving.addedImages.get(key)!.file as File]));
        const outcome = await port.save(closeDocument(saving.document), images);
        message.value = outcome.message;
        if (outcome.ok && state.value === saving) state.value = markSaved(saving);
      } finally {
        busy.value = false;
      }
    },
    close(): void {
      if (modified.value && !port.confirm(DISCARD_QUESTION)) return;
      for (const url of objectUrls.splice(0)) port.releaseUrl(url);
      port.close();
    },
  };
}

export type DocumentEditorSession = ReturnType<typeof createDocumentEditor>;
