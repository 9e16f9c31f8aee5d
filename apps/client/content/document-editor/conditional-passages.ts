// Conditional passages of a document: its own option groups, edited with the same rules as an
// official practice's, guarded so that no passage loses the choice that shows it, and new passages
// inserted after the selection.

import type { HtmlDocument } from '../documents';
import type { OptionGroup } from '../option-groups';
import { canRemoveChoice, removeChoice, removeGroup } from '../option-group-editor';
import { EDITOR_ID, editElement, markCreated, parseBody, defaultParser, type EditOptions, type ParseHtml } from './editor-dom';
import { canInsert, insertAt } from './blocks';

export const NO_VARIANTS = 'Ce document n’a aucune variante.';
export const LAST_CHOICE_MESSAGE = 'Un groupe doit conserver au moins un choix.';
export const LOCAL_PASSAGE_TEXT = 'Contenu conditionnel à éditer';
export const CHOICE_ID = /^[a-z][a-z0-9_-]{1,127}$/;
export const NOWHERE_TO_INSERT = 'Aucun passage ne peut être ajouté après cette sélection.';
export const INVALID_CHOICE = 'Choisis un choix valide pour « Afficher si ».';

export const groupIdLabel = (id: string) => `ID stable : ${id}`;
export const choiceIdLabel = (id: string) => `ID : ${id}`;

export type PassageKind = 'local' | 'document' | 'practice';

export const PASSAGE_KINDS: readonly { readonly value: PassageKind; readonly label: string }[] = [
  { value: 'local', label: 'Écrire ici' },
  { value: 'document', label: 'Inclure un document' },
  { value: 'practice', label: 'Inclure une pratique' },
];

const MISSING_TARGET: Record<Exclude<PassageKind, 'local'>, string> = {
  document: 'Choisis un document à inclure.',
  practice: 'Choisis une pratique à inclure.',
};
const PLACEHOLDER_LABEL: Record<Exclude<PassageKind, 'local'>, string> = { document: 'Document inclus', practice: 'Pratique inclus' };

export type Outcome<T> = { readonly ok: true; readonly value: T } | { readonly ok: false; readonly message: string };

/** How many passages of the body each choice controls. */
export function passagesByChoice(document: HtmlDocument, parse: ParseHtml = defaultParser): Map<string, number> {
  const counts = new Map<string, number>();
  const { root } = parseBody(document.bodyHtml, parse);
  for (const passage of root?.querySelectorAll('[data-vm-condition-choice]') ?? []) {
    const choice = passage.getAttribute('data-vm-condition-choice') ?? '';
    counts.set(choice, (counts.get(choice) ?? 0) + 1);
  }
  return counts;
}

export function deleteGroupGuarded(groups: readonly OptionGroup[], groupId: string, passages: ReadonlyMap<string, number>): Outcome<OptionGroup[]> {
  const group = groups.find((candidate) => candidate.id === groupId);
  const used = group?.choices.reduce((sum, choice) => sum + (passages.get(choice.id) ?? 0), 0) ?? 0;
  if (used > 0) {
    const verb = used === 1 ? 'insertion utilise' : 'insertions utilisent';
    return { ok: false, message: `Suppression bloquée : ${used} ${verb} encore ce groupe.` };
  }
  return { ok: true, value: removeGroup(groups, groupId) };
}

export function deleteChoiceGuarded(
  groups: readonly OptionGroup[],
  groupId: string,
  choiceId: string,
  passages: ReadonlyMap<string, number>,
): Outcome<OptionGroup[]> {
  const used = passages.get(choiceId) ?? 0;
  if (used > 0) return { ok: false, message: `Suppression bloquée : ce choix pilote encore ${used} insertion(s).` };
  const group = groups.find((candidate) => candidate.id === groupId);
  if (group !== undefined && !canRemoveChoice(group)) return { ok: false, message: LAST_CHOICE_MESSAGE };
  return { ok: true, value: removeChoice(groups, groupId, choiceId) };
}

export interface NewPassage {
  readonly choiceId: string;
  readonly kind: PassageKind;
  /** The included document or practice; required for inclusions. */
  readonly target?: { readonly id: string; readonly title?: string };
}

/** Inserts a passage after the selection; the new document and the editor id of its paragraph to select (none for an inclusion). */
export function insertPassage(
  document: HtmlDocument,
  editorId: string,
  passage: NewPassage,
  options?: EditOptions,
): Outcome<{ document: HtmlDocument; selection: string | null }> {
  if (!CHOICE_ID.test(passage.choiceId)) return { ok: false, message: INVALID_CHOICE };
  if (passage.kind !== 'local' && (passage.target === undefined || passage.target.id.trim() === '')) {
    return { ok: false, message: MISSING_TARGET[passage.kind] };
  }
  let selection: string | null = null;
  let inserted = false;
  const next = editElement(
    document,
    editorId,
    (target, context) => {
      if (!canInsert(target, 'paragraph')) return false;
      const owner = target.ownerDocument;
      const section = owner.createElement('section');
      section.className = 'vm-conditional-block';
      section.setAttribute('data-vm-condition-choice', passage.choiceId);
      section.setAttribute('data-vm-include', passage.kind);
      let content: Element;
      if (passage.kind === 'local') {
        content = owner.createElement('p');
        content.className = 'vm-instruction';
        content.textContent = LOCAL_PASSAGE_TEXT;
      } else {
        section.setAttribute('data-vm-include-id', (passage.target as { id: string }).id.trim());
        content = owner.createElement('aside');
        content.className = 'vm-conditional-placeholder';
        const title = passage.target?.title?.trim() ?? '';
        content.textContent = title === '' ? PLACEHOLDER_LABEL[passage.kind] : `${PLACEHOLDER_LABEL[passage.kind]} : ${title}`;
      }
      section.append(content);
      insertAt(target, section);
      markCreated(context, section);
      selection = content.getAttribute(EDITOR_ID);
      inserted = true;
      return true;
    },
    options,
  );
  return !inserted ? { ok: false, message: NOWHERE_TO_INSERT } : { ok: true, value: { document: next, selection } };
}
