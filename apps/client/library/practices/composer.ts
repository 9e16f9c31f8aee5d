// The practice composer's controller: the composition being edited (null while the composer is closed)
// and the actions the library and the composer call. Services are injected so that every decision runs
// under Node with fakes; the shell gives it its signals, its notifications and the personal data's changes.

import { signal, type Signal } from '@preact/signals';
import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import type { Stored } from '../account/account-chain';
import type { PersonalComposition, PersonalDataV1 } from '../account/personal-data';
import type { ReadingTarget } from '../../reader/model/reading-opening';
import {
  addContent as addedContent,
  addPractice as addedPractice,
  COMPOSITION_MESSAGES,
  defaultIdSource,
  deleteComposition,
  deleteQuestion,
  draftOf,
  draftReadingProblem,
  dropContent,
  emptyDraft,
  saveDraft,
  savedPracticeProblem,
  withComposition,
  type CompositionDraft,
  type DroppedEntry,
  type IdSource,
  type Outcome,
} from './composition-rules';

export interface ComposerServices {
  personalData: Signal<PersonalDataV1>;
  /** The prepared account's id; empty without one. */
  accountId(): string;
  /** The working library: personal contents, then official ones. */
  contents(): readonly WorkingContentEntry[];
  officialPractices(): readonly CompositionEntry[];
  /** False when the shared library could not be loaded at all. */
  libraryAvailable(): boolean;
  /** Applies `change` to the account's latest stored personal data; the result shows while that account is on screen. */
  updatePersonalData(accountId: string, change: (latest: PersonalDataV1) => PersonalDataV1): Promise<Stored<PersonalDataV1>>;
  notify(text: string, error?: boolean): void;
  /** Shows the account screen. */
  openAccount(): void;
  confirm(question: string): boolean;
  /** Opens the reader on a practice that passed its checks. */
  read(target: ReadingTarget): void;
  ids?: IdSource;
}

/** The unsaved composition as a practice the reader opens: no id, so it reads under the draft's scope. */
export function draftPractice(draft: CompositionDraft): PersonalComposition {
  return { id: '', title: draft.title, items: draft.items, createdAt: '', updatedAt: '' };
}

export function createComposer(services: ComposerServices) {
  const ids = services.ids ?? defaultIdSource;
  const draft = signal<CompositionDraft | null>(null);

  /** Opens the composer (on a new composition when it was closed); false without an account. */
  function open(): boolean {
    if (!services.accountId()) {
      services.notify(COMPOSITION_MESSAGES.needsAccount, true);
      services.openAccount();
      return false;
    }
    if (draft.value === null) draft.value = emptyDraft();
    return true;
  }

  function close() {
    draft.value = null;
  }

  function edit(composition: PersonalComposition) {
    if (!services.accountId()) {
      open();
      return;
    }
    draft.value = draftOf(composition);
  }

  function update(next: CompositionDraft) {
    draft.value = next;
  }

  /** An addition: refused without an account; on success the composer shows (opened if it was closed). */
  function apply(change: (current: CompositionDraft) => Outcome<CompositionDraft>) {
    if (!services.accountId()) {
      open();
      return;
    }
    const outcome = change(draft.value ?? emptyDraft());
    if (!outcome.ok) {
      services.notify(outcome.error, true);
      return;
    }
    draft.value = outcome.value;
    services.notify(outcome.message);
  }

  function addContent(content: WorkingContentEntry) {
    apply((current) => addedContent(current, content, ids));
  }

  function addPractice(origin: 'official' | 'personal', id: string) {
    const source =
      origin === 'official'
        ? services.officialPractices().find((practice) => practice.id === id)
        : services.personalData.value.compositions.find((practice) => practice.id === id);
    if (source === undefined) return;
    apply((current) => addedPractice(current, source, services.contents(), ids));
  }

  function drop(entry: DroppedEntry) {
    if (entry.kind === 'practice') {
      addPractice(entry.origin, entry.id);
      return;
    }
    const content = services.contents().find((candidate) => candidate.id === entry.contentId);
    apply((current) => dropContent(current, content, ids));
  }

  /**
   * Stores the change; false (after telling the member) when it could not be kept, and false without
   * a word when another account came on screen meanwhile: the change stays with its own account.
   */
  async function write(change: (latest: PersonalDataV1) => PersonalDataV1): Promise<boolean> {
    const accountId = services.accountId();
    if (!accountId) {
      services.notify(COMPOSITION_MESSAGES.saveNeedsAccount, true);
      return false;
    }
    try {
      await services.updatePersonalData(accountId, change);
    } catch {
      services.notify(COMPOSITION_MESSAGES.saveFailed, true);
      return false;
    }
    return services.accountId() === accountId;
  }

  async function save(): Promise<void> {
    const current = draft.value;
    if (current === null) return;
    const outcome = saveDraft(services.personalData.value, current, services.contents(), ids);
    if (!outcome.ok) {
      services.notify(outcome.error, true);
      return;
    }
    const { composition } = outcome.value;
    if (!(await write((latest) => withComposition(latest, composition)))) return;
    // The composer stays on the saved practice, now with its id.
    if (draft.value === current) draft.value = draftOf(composition);
    services.notify(outcome.message);
  }

  async function remove(id: string): Promise<void> {
    const composition = services.personalData.value.compositions.find((candidate) => candidate.id === id);
    if (composition === undefined || !services.confirm(deleteQuestion(composition.title))) return;
    if (!(await write((latest) => deleteComposition(latest, id)))) return;
    if (draft.value?.id === id) draft.value = null;
    services.notify(COMPOSITION_MESSAGES.deleted);
  }

  function readDraft() {
    const current = draft.value ?? emptyDraft();
    const problem = draftReadingProblem(current, services.contents(), services.libraryAvailable());
    if (problem !== null) {
      services.notify(problem, true);
      return;
    }
    services.read({ type: 'personal_practice', practice: draftPractice(current) });
  }

  /** Reads a saved practice, or says why not (opening it in the composer when the member can fix it there). */
  function openSaved(composition: PersonalComposition) {
    const problem = savedPracticeProblem(composition, services.contents(), services.libraryAvailable());
    if (problem === null) {
      services.read({ type: 'personal_practice', practice: composition });
      return;
    }
    if (problem.openComposer) edit(composition);
    services.notify(problem.message, true);
  }

  return { draft, open, close, edit, update, addContent, addPractice, drop, save, remove, readDraft, openSaved };
}

export type Composer = ReturnType<typeof createComposer>;
