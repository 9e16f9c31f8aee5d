// One editing session of a document, as the editing surface drives it: the pure editing state in a
// signal, the inspector's record of the selection, and the commands of the toolbar and the keys.
// Saving and closing go through a port the editorial page gives.

import { computed, signal } from '@preact/signals';
import type { HtmlDocument } from '../../content/documents';
import { DELETE_QUESTION } from '../../content/document-editor/blocks';
import { applyEdit, imagesToSave, isStateModified, markSaved, openEditing, redo, undo, type EditingState } from '../../content/document-editor/editing-state';
import { applyOperation, type Operation } from '../../content/document-editor/operations';
import { closeDocument } from '../../content/document-editor/opening';
import { selectionRecord } from '../../content/document-editor/selection';
import type { TableLayout } from '../../content/document-editor/tables';
import { READER_DOCUMENT_POLICY, sanitiseFragment } from '../../content/html-sanitiser';

export const DISCARD_QUESTION = 'Abandonner toutes les modifications depuis le dernier enregistrement ? Elles seront perdues.';

export interface DocumentEditorPort {
  /** Saves the document (without editor marks) with the added images it still shows; answers the message to show. */
  save(document: HtmlDocument, imageKeys: readonly string[]): Promise<{ ok: boolean; message: string }>;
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

export function createDocumentEditor(document: HtmlDocument, port: DocumentEditorPort) {
  const state = signal<EditingState>(openEditing(document));
  const message = signal('');
  const busy = signal(false);
  const record = computed(() => {
    const { document: current, selection } = state.value;
    return selection === null ? null : selectionRecord(current, selection);
  });
  const modified = computed(() => isStateModified(state.value));
  // The body is shown in the page itself: only what the reader would show of it goes there.
  const shownHtml = computed(() => sanitiseFragment(state.value.document.bodyHtml, READER_DOCUMENT_POLICY));
  const preview = computed(() => closeDocument(state.value.document));

  function apply(operation: Operation): void {
    const current = state.value;
    if (current.selection === null) return;
    const result = applyOperation(current.document, current.selection, operation);
    message.value = result.message ?? '';
    state.value = applyEdit(current, result.document, result.selection ?? current.selection);
  }

  return {
    state,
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
    undo: () => void (state.value = undo(state.value)),
    redo: () => void (state.value = redo(state.value)),
    deleteSelection(): void {
      if (!port.confirm(DELETE_QUESTION)) return;
      apply({ op: 'delete-block' });
      state.value = { ...state.value, selection: null };
    },
    copyLayout(layout: TableLayout): void {
      state.value = { ...state.value, copiedLayout: layout };
    },
    /** True when the key was one of the session's. */
    key(event: EditorKey): boolean {
      if (!(event.ctrlKey || event.metaKey)) return false;
      const key = event.key.toLowerCase();
      if (key === 'z' && !event.shiftKey) state.value = undo(state.value);
      else if ((key === 'z' && event.shiftKey) || key === 'y') state.value = redo(state.value);
      else return false;
      return true;
    },
    async save(): Promise<void> {
      if (busy.value) return;
      busy.value = true;
      try {
        const saving = state.value;
        const outcome = await port.save(closeDocument(saving.document), imagesToSave(saving));
        message.value = outcome.message;
        if (outcome.ok && state.value === saving) state.value = markSaved(saving);
      } finally {
        busy.value = false;
      }
    },
    close(): void {
      if (modified.value && !port.confirm(DISCARD_QUESTION)) return;
      port.close();
    },
  };
}

export type DocumentEditorSession = ReturnType<typeof createDocumentEditor>;
