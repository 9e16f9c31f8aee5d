// The rules of a personal practice: the composition being edited, what may be added to it, how its
// parts move, what saving checks, and whether a practice can be read. Pure: the composer and the
// shell call these and write the personal data they return.

import type { WorkingContentEntry } from '../../content/catalogue';
import type { PersonalComposition, PersonalCompositionItem, PersonalDataV1 } from '../account/personal-data';
import { CONTENT_DRAG_TYPE, PRACTICE_DRAG_TYPE } from '../../content/entry-drag';

export const COMPOSITION_MESSAGES = {
  needsAccount: 'Connecte un compte pour composer une pratique personnelle.',
  readerOnly: 'Seuls les contenus du reader peuvent être ajoutés à une pratique.',
  droppedFormat: 'Ce format ne peut pas être ajouté à une pratique.',
  blankTitle: 'Donne un nom à la pratique.',
  noItems: 'Ajoute au moins un élément à la pratique.',
  incompatibleOnSave: 'Retire les PDF et autres ressources non compatibles avant d’enregistrer la pratique.',
  deleted: 'Pratique supprimée.',
  incompatibleOnOpen: 'Cette pratique contient un PDF ou une autre ressource non compatible. Retire-la avant la lecture.',
  libraryUnavailable: 'La bibliothèque partagée est indisponible : impossible de vérifier cette pratique pour le moment.',
  libraryUnavailableRetry:
    'La bibliothèque partagée est indisponible : impossible de vérifier cette pratique pour le moment. Réessaie le chargement du catalogue.',
  draftEmpty: 'La pratique courante est vide.',
  draftIncompatible: 'Retire les PDF et autres ressources non compatibles avant la lecture.',
  draftMissing: 'Retire ou remplace les parties indisponibles avant la lecture.',
  saveNeedsAccount: 'Connecte un compte avant d’enregistrer une pratique.',
  saveFailed: 'Impossible d’enregistrer les données personnelles sur cet appareil.',
} as const;

export { CONTENT_DRAG_TYPE, PRACTICE_DRAG_TYPE };

/** Vertical movement, in pixels, after which a touch or pen press becomes a drag. */
export const TOUCH_DRAG_THRESHOLD_PX = 8;

export const addedContentMessage = (title: string): string => `« ${title} » ajouté à la pratique courante.`;
export const addedPracticeMessage = (n: number, title: string): string =>
  n > 1 ? `${n} parties de « ${title} » ajoutées à la pratique courante.` : `${n} partie de « ${title} » ajoutée à la pratique courante.`;
export const savedMessage = (title: string): string => `Pratique « ${title} » enregistrée.`;
export const deleteQuestion = (title: string): string => `Supprimer la pratique « ${title} » ?`;
export const missingOnOpenMessage = (n: number): string =>
  n > 1
    ? `${n} parties sont indisponibles. Sa référence reste conservée dans la pratique.`
    : `${n} partie est indisponible. Sa référence reste conservée dans la pratique.`;

/** Ids of new practices and parts; injected so that tests get fixed ones. */
export interface IdSource {
  now(): Date;
  /** A random UUID, or null where none can be made. */
  uuid(): string | null;
  /** Random hexadecimal digits, used when there is no UUID. */
  hex(): string;
}

export const defaultIdSource: IdSource = {
  now: () => new Date(),
  uuid: () => (typeof globalThis.crypto?.randomUUID === 'function' ? globalThis.crypto.randomUUID() : null),
  hex: () => Math.floor(Math.random() * 0x1_0000_0000).toString(16).padStart(8, '0'),
};

function fallbackId(ids: IdSource): string {
  return `${ids.now().getTime()}-${ids.hex()}`;
}

export function newCompositionId(ids: IdSource = defaultIdSource): string {
  return ids.uuid() ?? `composition-${fallbackId(ids)}`;
}

export function newPartId(ids: IdSource = defaultIdSource): string {
  return `part-${ids.uuid() ?? fallbackId(ids)}`;
}

/** The composition being edited: a saved practice (its id) or a new one (no id yet). */
export interface CompositionDraft {
  id: string | null;
  title: string;
  items: PersonalCompositionItem[];
}

export function emptyDraft(): CompositionDraft {
  return { id: null, title: '', items: [] };
}

export function draftOf(composition: PersonalComposition): CompositionDraft {
  return { id: composition.id, title: composition.title, items: composition.items.map((item) => ({ ...item })) };
}

/** Only a content with a structured text can be part of a practice. */
export function hasStructuredText(content: Pick<WorkingContentEntry, 'resources'>): boolean {
  return content.resources.some((resource) => resource.kind === 'structured_text');
}

export type Outcome<T> = { ok: true; value: T; message: string } | { ok: false; error: string };

function itemFor(content: WorkingContentEntry, ids: IdSource): PersonalCompositionItem {
  return { id: newPartId(ids), contentId: content.id, titleSnapshot: content.title, versionSeen: content.publishedVersion };
}

export function addContent(draft: CompositionDraft, content: WorkingContentEntry, ids: IdSource = defaultIdSource): Outcome<CompositionDraft> {
  if (!hasStructuredText(content)) return { ok: false, error: COMPOSITION_MESSAGES.readerOnly };
  return { ok: true, value: { ...draft, items: [...draft.items, itemFor(content, ids)] }, message: addedContentMessage(content.title) };
}

/** A practice to copy from: an official one (content ids only) or a personal one (its parts as kept). */
export interface PracticeSource {
  title: string;
  items: readonly (Pick<PersonalCompositionItem, 'contentId'> & Partial<PersonalCompositionItem>)[];
}

/** Appends copies of a practice's parts, each with a new part id; a part keeps its snapshot, else takes the content's. */
export function addPractice(
  draft: CompositionDraft,
  practice: PracticeSource,
  contents: readonly WorkingContentEntry[],
  ids: IdSource = defaultIdSource,
): Outcome<CompositionDraft> {
  const byId = new Map(contents.map((content) => [content.id, content]));
  const copies = practice.items.map((item): PersonalCompositionItem => {
    const content = byId.get(item.contentId);
    const copy: PersonalCompositionItem = { id: newPartId(ids), contentId: item.contentId };
    const titleSnapshot = item.titleSnapshot ?? content?.title;
    const versionSeen = item.versionSeen ?? content?.publishedVersion;
    if (titleSnapshot) copy.titleSnapshot = titleSnapshot;
    if (versionSeen) copy.versionSeen = versionSeen;
    if (item.legacyKey) copy.legacyKey = item.legacyKey;
    return copy;
  });
  return { ok: true, value: { ...draft, items: [...draft.items, ...copies] }, message: addedPracticeMessage(copies.length, practice.title) };
}

export type DroppedEntry = { kind: 'content'; contentId: string } | { kind: 'practice'; origin: 'official' | 'personal'; id: string };

/** What a drag from the library carries, read from its data by type; null when it carries nothing of ours. */
export function readDroppedEntry(data: (type: string) => string): DroppedEntry | null {
  const practice = data(PRACTICE_DRAG_TYPE).trim();
  const match = /^(official|personal):(.+)$/.exec(practice);
  if (match) return { kind: 'practice', origin: match[1] as 'official' | 'personal', id: match[2] as string };
  const contentId = data(CONTENT_DRAG_TYPE).trim();
  return contentId ? { kind: 'content', contentId } : null;
}

/** A dropped content goes through `addContent`, with the drop's own refusal. */
export function dropContent(draft: CompositionDraft, content: WorkingContentEntry | undefined, ids: IdSource = defaultIdSource): Outcome<CompositionDraft> {
  if (content === undefined || !hasStructuredText(content)) return { ok: false, error: COMPOSITION_MESSAGES.droppedFormat };
  return addContent(draft, content, ids);
}

/** The list with the element at `from` moved to `to` (both clamped to the list). */
export function moveTo<T>(items: readonly T[], from: number, to: number): T[] {
  const list = [...items];
  if (from < 0 || from >= list.length) return list;
  const [moved] = list.splice(from, 1);
  const target = Math.max(0, Math.min(list.length, to));
  list.splice(target, 0, moved as T);
  return list;
}

export function moveItem(draft: CompositionDraft, itemId: string, delta: -1 | 1): CompositionDraft {
  const from = draft.items.findIndex((item) => item.id === itemId);
  if (from < 0) return draft;
  return { ...draft, items: moveTo(draft.items, from, from + delta) };
}

export function removeItem(draft: CompositionDraft, itemId: string): CompositionDraft {
  return { ...draft, items: draft.items.filter((item) => item.id !== itemId) };
}

/** Whether a touch or pen press has moved far enough vertically to be a drag. */
export function touchDragStarted(startY: number, currentY: number): boolean {
  return Math.abs(currentY - startY) >= TOUCH_DRAG_THRESHOLD_PX;
}

export interface CompositionStatus {
  /** Parts whose content is not in the library. */
  missing: PersonalCompositionItem[];
  /** Parts whose content has no structured text. */
  incompatible: PersonalCompositionItem[];
  readable: boolean;
}

export function compositionStatus(items: readonly PersonalCompositionItem[], contents: readonly WorkingContentEntry[]): CompositionStatus {
  const byId = new Map(contents.map((content) => [content.id, content]));
  const missing: PersonalCompositionItem[] = [];
  const incompatible: PersonalCompositionItem[] = [];
  for (const item of items) {
    const content = byId.get(item.contentId);
    if (content === undefined) missing.push(item);
    else if (!hasStructuredText(content)) incompatible.push(item);
  }
  return { missing, incompatible, readable: missing.length === 0 && incompatible.length === 0 };
}

/** How a part is named in a list: the content's title, else what was kept of it, else its id. */
export function itemLabel(item: PersonalCompositionItem, contents: readonly WorkingContentEntry[]): string {
  return contents.find((content) => content.id === item.contentId)?.title || item.titleSnapshot || item.legacyKey || item.contentId;
}

/** What keeps a practice from being read, in one line; empty when nothing does. */
export function problemSummary(items: readonly PersonalCompositionItem[], contents: readonly WorkingContentEntry[]): string {
  const { missing, incompatible } = compositionStatus(items, contents);
  const lines: string[] = [];
  if (missing.length > 0) {
    const head = missing.length > 1
      ? `${missing.length} parties sont archivées, supprimées ou inaccessibles : `
      : `${missing.length} partie est archivée, supprimée ou inaccessible : `;
    lines.push(head + missing.map((item) => itemLabel(item, contents)).join(', '));
  }
  if (incompatible.length > 0) {
    lines.push(
      incompatible.length > 1
        ? `${incompatible.length} parties utilisent un format non compatible avec une pratique`
        : `${incompatible.length} partie utilise un format non compatible avec une pratique`,
    );
  }
  return lines.join('. ');
}

/** Why a saved practice cannot be read now, and whether it opens in the composer instead; null when it can. */
export function savedPracticeProblem(
  composition: PersonalComposition,
  contents: readonly WorkingContentEntry[],
  libraryAvailable: boolean,
): { message: string; openComposer: boolean } | null {
  const status = compositionStatus(composition.items, contents);
  if (status.incompatible.length > 0) return { message: COMPOSITION_MESSAGES.incompatibleOnOpen, openComposer: true };
  if (status.missing.length === 0) return null;
  if (!libraryAvailable) return { message: COMPOSITION_MESSAGES.libraryUnavailableRetry, openComposer: false };
  return { message: missingOnOpenMessage(status.missing.length), openComposer: true };
}

/** Why the composition being edited cannot be read now; null when it can. */
export function draftReadingProblem(draft: CompositionDraft, contents: readonly WorkingContentEntry[], libraryAvailable: boolean): string | null {
  if (draft.items.length === 0) return COMPOSITION_MESSAGES.draftEmpty;
  const status = compositionStatus(draft.items, contents);
  if (status.incompatible.length > 0) return COMPOSITION_MESSAGES.draftIncompatible;
  if (status.missing.length > 0) return libraryAvailable ? COMPOSITION_MESSAGES.draftMissing : COMPOSITION_MESSAGES.libraryUnavailable;
  return null;
}

export function sortCompositions(compositions: readonly PersonalComposition[]): PersonalComposition[] {
  return [...compositions].sort((a, b) => a.title.localeCompare(b.title, 'fr'));
}

/**
 * The personal data with the draft saved: created, or replacing the practice of the same id (its
 * creation date kept). A part whose content is missing keeps its reference; one that is in the library
 * without a structured text refuses the save.
 */
export function saveDraft(
  data: PersonalDataV1,
  draft: CompositionDraft,
  contents: readonly WorkingContentEntry[],
  ids: IdSource = defaultIdSource,
): Outcome<{ data: PersonalDataV1; composition: PersonalComposition }> {
  const title = draft.title.trim();
  if (title === '') return { ok: false, error: COMPOSITION_MESSAGES.blankTitle };
  if (draft.items.length === 0) return { ok: false, error: COMPOSITION_MESSAGES.noItems };
  if (compositionStatus(draft.items, contents).incompatible.length > 0) return { ok: false, error: COMPOSITION_MESSAGES.incompatibleOnSave };
  const now = ids.now().toISOString();
  const existing = draft.id === null ? undefined : data.compositions.find((composition) => composition.id === draft.id);
  const composition: PersonalComposition = {
    id: draft.id ?? newCompositionId(ids),
    title,
    items: draft.items.map((item) => ({ ...item })),
    createdAt: existing?.createdAt ?? now,
    updatedAt: now,
  };
  return {
    ok: true,
    value: { data: withComposition(data, composition), composition },
    message: savedMessage(title),
  };
}

/** The personal data with this practice in place of the one of the same id, or added. */
export function withComposition(data: PersonalDataV1, composition: PersonalComposition): PersonalDataV1 {
  const others = data.compositions.filter((kept) => kept.id !== composition.id);
  return { ...data, compositions: sortCompositions([...others, composition]) };
}

export function deleteComposition(data: PersonalDataV1, id: string): PersonalDataV1 {
  return { ...data, compositions: data.compositions.filter((composition) => composition.id !== id) };
}
