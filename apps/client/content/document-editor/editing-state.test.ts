// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { applyOperation } from './operations';
import { bodyDocument, idOf } from './document-editor-fixtures';
import { acceptImageFile, addImage, applyEdit, imagesToSave, isStateModified, markSaved, MAX_SNAPSHOTS, openEditing, redo, undo } from './editing-state';
import { deleteChoiceGuarded, deleteGroupGuarded, insertPassage, passagesByChoice } from './conditional-passages';
import type { OptionGroup } from '../option-groups';
import { innerBody } from './document-editor-fixtures';

const start = () => openEditing(bodyDocument('<p>a</p><p>b</p>'));

describe('editing state', () => {
  it('undoes and redoes snapshots, a new edit clearing redo, and restores a selection that still exists', () => {
    let state = start();
    const first = state.document;
    state = applyEdit(state, applyOperation(state.document, 'e1', { op: 'text-size', size: 'large' }).document, 'e1');
    const second = state.document;
    state = applyEdit(state, applyOperation(state.document, 'e2', { op: 'delete-block' }).document, null);
    expect(isStateModified(state)).toBe(true);
    state = undo(state);
    expect(state.document).toBe(second);
    expect(state.selection).toBe('e1');
    state = undo(state);
    expect(state.document).toBe(first);
    expect(isStateModified(state)).toBe(false);
    state = redo(state);
    expect(state.document).toBe(second);
    state = applyEdit(state, applyOperation(state.document, 'e2', { op: 'text-size', size: 'small' }).document);
    expect(state.redo).toEqual([]);
    expect(undo(undo(undo(state))).document).toBe(first);
  });

  it('keeps the newest hundred snapshots: the 101st drops the oldest', () => {
    let state = start();
    const documents = [state.document];
    for (let i = 1; i <= MAX_SNAPSHOTS + 1; i += 1) {
      state = applyEdit(state, { ...state.document, title: `T${i}` });
      documents.push(state.document);
    }
    expect(state.undo).toHaveLength(MAX_SNAPSHOTS);
    expect(state.undo[0]?.document).toBe(documents[1]);
    for (let i = 0; i < MAX_SNAPSHOTS + 5; i += 1) state = undo(state);
    expect(state.document).toBe(documents[1]);
    expect(state.redo).toHaveLength(MAX_SNAPSHOTS);
  });

  it('an operation that changes nothing leaves no snapshot', () => {
    const state = start();
    expect(applyEdit(state, applyOperation(state.document, 'e1', { op: 'move-block', direction: -1 }).document)).toBe(state);
  });

  it('keeps only the added images the document still shows, and forgets them once saved', () => {
    expect(acceptImageFile('image/gif')).toEqual({ ok: false, message: 'Utilise une image PNG, JPEG ou WebP.' });
    expect(acceptImageFile('image/webp', () => 'x')).toEqual({ ok: true, value: 'editor-image-x' });
    let state = addImage(addImage(start(), 'editor-image-a', { file: 'a', url: 'blob:a' }), 'editor-image-b', { file: 'b', url: 'blob:b' });
    state = applyEdit(state, applyOperation(state.document, 'e1', { op: 'insert', block: { type: 'image', key: 'editor-image-b' } }).document);
    expect(imagesToSave(state)).toEqual(['editor-image-b']);
    const saved = markSaved(state);
    expect([saved.undo, saved.redo, [...saved.addedImages.keys()], isStateModified(saved)]).toEqual([[], [], [], false]);
  });
});

describe('conditional passages', () => {
  const groups: OptionGroup[] = [
    { id: 'cloture', label: 'Clôture', cardinality: 'many', choices: [{ id: 'paix', label: 'Paix' }, { id: 'fin', label: 'Fin' }] },
    { id: 'solo', label: 'Seul', cardinality: 'many', choices: [{ id: 'seul', label: 'Seul' }] },
  ];
  const document = bodyDocument('<div data-vm-condition-choice="paix"><p>a</p></div><section data-vm-condition-choice="paix"></section><p data-vm-condition-choice="fin">b</p>');
  const passages = passagesByChoice(document);

  it.each([
    ['a group whose choices control passages', deleteGroupGuarded(groups, 'cloture', passages), 'Suppression bloquée : 3 insertions utilisent encore ce groupe.'],
    ['one passage', deleteGroupGuarded(groups, 'cloture', new Map([['fin', 1]])), 'Suppression bloquée : 1 insertion utilise encore ce groupe.'],
    ['a choice that controls passages', deleteChoiceGuarded(groups, 'cloture', 'paix', passages), 'Suppression bloquée : ce choix pilote encore 2 insertion(s).'],
    ['the last choice', deleteChoiceGuarded(groups, 'solo', 'seul', passages), 'Un groupe doit conserver au moins un choix.'],
  ])('refuses to delete %s', (_name, outcome, message) => {
    expect(outcome).toEqual({ ok: false, message });
  });

  it('deletes what no passage uses', () => {
    expect(deleteGroupGuarded(groups, 'solo', passages)).toEqual({ ok: true, value: [groups[0]] });
  });

  it.each([
    ['local', { choiceId: 'paix', kind: 'local' }, '<p>a</p><section class="vm-conditional-block" data-vm-condition-choice="paix" data-vm-include="local"><p class="vm-instruction">Contenu conditionnel à éditer</p></section>'],
    ['document', { choiceId: 'paix', kind: 'document', target: { id: 'doc-1', title: 'Gāyatrī' } }, '<p>a</p><section class="vm-conditional-block" data-vm-condition-choice="paix" data-vm-include="document" data-vm-include-id="doc-1"><aside class="vm-conditional-placeholder">Document inclus : Gāyatrī</aside></section>'],
    ['practice', { choiceId: 'paix', kind: 'practice', target: { id: 'p-1' } }, '<p>a</p><section class="vm-conditional-block" data-vm-condition-choice="paix" data-vm-include="practice" data-vm-include-id="p-1"><aside class="vm-conditional-placeholder">Pratique inclus</aside></section>'],
  ] as const)('adds a %s passage after the selection', (_name, passage, expected) => {
    const opened = openEditing(bodyDocument('<p>a</p>')).document;
    const outcome = insertPassage(opened, 'e1', passage, { uuid: () => 'u' });
    if (!outcome.ok) throw new Error(outcome.message);
    expect(innerBody(outcome.value.document)).toBe(expected);
    expect(outcome.value.selection).toBe(passage.kind === 'local' ? 'e-new-u' : null);
  });

  it.each([
    [{ choiceId: 'X', kind: 'local' }, 'Choisis un choix valide pour « Afficher si ».'],
    [{ choiceId: 'paix', kind: 'document' }, 'Choisis un document à inclure.'],
    [{ choiceId: 'paix', kind: 'practice', target: { id: ' ' } }, 'Choisis une pratique à inclure.'],
  ] as const)('refuses %o', (passage, message) => {
    const opened = openEditing(bodyDocument('<p>a</p>')).document;
    expect(insertPassage(opened, idOf(opened, 'p'), passage)).toEqual({ ok: false, message });
  });
});
