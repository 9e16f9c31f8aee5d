// The official-practice editor of the editorial page ("GESTION DE LA PRATIQUE"): its state, the
// sequence of documents and its moves, the documents that may be added, the notes that say what is
// missing, the practice it becomes when saved, and the texts of the practices' actions. Pure
// functions over plain data: the page's store keeps one form and replaces it on each change.

import { savedOptionGroups } from '../../content/option-group-editor';
import { validateOptionGroups, type OptionGroup } from '../../content/option-groups';
import type { EditorialPublication } from '../../library/backend/editorial-records';
import type { OfficialPractice, PracticeToSave } from '../../library/backend/practices-administration';

export const PRACTICE_NOTES = {
  fields: 'Renseigne le titre et la description.',
  items: 'Ajoute au moins un document.',
  updateNote: 'Décris brièvement cette mise à jour.',
} as const;

export const PRACTICE_TEXTS = {
  create: 'Créer une pratique officielle',
  modify: 'Modifier une pratique officielle',
  sequenceHint: 'Ajoute les documents dans l’ordre de la pratique.',
  candidatesHint: 'Seuls les documents actuellement publiés peuvent être ajoutés.',
  noCandidates: 'Publie d’abord les documents qui composeront cette pratique.',
  unknownDocument: 'Document indisponible',
  notEditable: (title: string) => `« ${title} » n’est pas disponible dans l’espace éditorial : il ne peut pas être ouvert ici.`,
} as const;

export const PRACTICE_QUESTIONS = {
  archive: (title: string) =>
    `Archiver la pratique officielle « ${title} » ? Elle disparaîtra de la bibliothèque, mais pourra encore être supprimée définitivement depuis cette page.`,
  purge: (title: string) =>
    `Supprimer définitivement la pratique « ${title} » ? Son déroulement et son historique seront perdus à jamais. Les documents qu’elle contient ne seront pas supprimés.`,
} as const;

export const PRACTICE_DONE = {
  created: (title: string) => `La pratique « ${title} » est maintenant disponible dans la bibliothèque.`,
  updated: (title: string, label: string) => `La pratique « ${title} » a été mise à jour en version ${label}.`,
  archived: (title: string) => `La pratique « ${title} » a été archivée.`,
  purged: (title: string) => `La pratique « ${title} » a été supprimée définitivement.`,
} as const;

export interface PracticeItem {
  contentId: string;
  /** The title the dashboard gave it, '' when it gave none. */
  title: string;
}

export interface PracticeForm {
  /** Null for a new practice. */
  practiceId: string | null;
  /** The version the form started from; null for a new practice. */
  expectedVersion: number | null;
  title: string;
  description: string;
  updateNote: string;
  /** In reading order. */
  items: PracticeItem[];
  optionGroups: readonly OptionGroup[];
}

export const newPracticeForm = (): PracticeForm => ({
  practiceId: null,
  expectedVersion: null,
  title: '',
  description: '',
  updateNote: '',
  items: [],
  optionGroups: [],
});

/** An existing practice, to change: an update note of its own is asked for. */
export function practiceFormOf(practice: OfficialPractice): PracticeForm {
  return {
    practiceId: practice.id,
    expectedVersion: practice.versionNumber,
    title: practice.title,
    description: practice.description,
    updateNote: '',
    items: practice.items.map((item) => ({ contentId: item.contentId, title: item.title })),
    optionGroups: structuredClone(practice.optionGroups),
  };
}

/** The item moved one place up (-1) or down (+1); at either end nothing moves. */
export function moveItem(form: PracticeForm, index: number, step: -1 | 1): PracticeForm {
  const target = index + step;
  if (index < 0 || target < 0 || target >= form.items.length) return form;
  const items = [...form.items];
  [items[index], items[target]] = [items[target]!, items[index]!];
  return { ...form, items };
}

export const removeItem = (form: PracticeForm, index: number): PracticeForm => ({ ...form, items: form.items.filter((_, at) => at !== index) });

export const addItem = (form: PracticeForm, publication: Pick<EditorialPublication, 'id' | 'title'>): PracticeForm => ({
  ...form,
  items: [...form.items, { contentId: publication.id, title: publication.title }],
});

const isPublished = (publication: EditorialPublication) => publication.status === 'published';

/** The published documents, none of them twice in the sequence. */
export function practiceCandidates(form: PracticeForm, publications: readonly EditorialPublication[]): EditorialPublication[] {
  const inSequence = new Set(form.items.map((item) => item.contentId));
  return publications.filter((publication) => isPublished(publication) && !inSequence.has(publication.id));
}

export const hasPublishedDocuments = (publications: readonly EditorialPublication[]) => publications.some(isPublished);

export interface SequenceRow {
  contentId: string;
  title: string;
  /** The publication "Modifier le document" opens, when the page has it. */
  publication: EditorialPublication | null;
}

/** The sequence as shown: each document under its current title, else the dashboard's, else as unavailable. */
export function sequenceRows(form: PracticeForm, publications: readonly EditorialPublication[]): SequenceRow[] {
  const byId = new Map(publications.map((publication) => [publication.id, publication]));
  return form.items.map((item) => {
    const publication = byId.get(item.contentId) ?? null;
    return { contentId: item.contentId, title: publication?.title || item.title || PRACTICE_TEXTS.unknownDocument, publication };
  });
}

/** What keeps the practice from being published, in the order the form shows the fields. */
export function practiceNotes(form: PracticeForm): string[] {
  const notes: string[] = [];
  if (form.title.trim() === '' || form.description.trim() === '') notes.push(PRACTICE_NOTES.fields);
  if (form.items.length === 0) notes.push(PRACTICE_NOTES.items);
  if (form.practiceId !== null && form.updateNote.trim() === '') notes.push(PRACTICE_NOTES.updateNote);
  notes.push(...validateOptionGroups(savedOptionGroups(form.optionGroups)).errors);
  return notes;
}

export function practiceToSave(form: PracticeForm): PracticeToSave {
  return {
    practiceId: form.practiceId,
    expectedVersion: form.expectedVersion,
    title: form.title.trim(),
    description: form.description.trim(),
    updateNote: form.practiceId === null ? '' : form.updateNote.trim(),
    contentIds: form.items.map((item) => item.contentId),
    optionGroups: savedOptionGroups(form.optionGroups),
  };
}

/** What the page says once the practice is saved. */
export function savedPracticeText(form: PracticeForm, versionLabel: string): string {
  const title = form.title.trim();
  return form.practiceId === null ? PRACTICE_DONE.created(title) : PRACTICE_DONE.updated(title, versionLabel);
}
