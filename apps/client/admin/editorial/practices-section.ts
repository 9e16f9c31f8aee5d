// The part of the editorial page's store that manages the content categories and the official
// practices: the practices' list, the practice being composed with its option groups, and their
// actions. It runs its actions through the page's, one at a time, reported in the page's toasts.

import { batch, signal, type ReadonlySignal, type Signal } from '@preact/signals';
import type { ContentCategory } from '../../content/catalogue';
import { failureMessage } from '../../content/failure-message';
import * as groups from '../../content/option-group-editor';
import type { RandomBytes } from '../../content/option-group-editor';
import type { Cardinality, OptionGroup } from '../../content/option-groups';
import type { EditorialPublication } from '../../library/backend/editorial-records';
import type { OfficialPractice, PracticesAdministration } from '../../library/backend/practices-administration';
import type { EditorialCapabilities } from '../../library/backend/profile';
import { CATEGORY_MESSAGES, editedCategory, FIRST_CATEGORY_ORDER, newCategory, nextCategoryOrder, type NewCategory } from './editorial-categories';
import * as rules from './practice-form';
import { PRACTICE_DONE, PRACTICE_QUESTIONS, PRACTICE_TEXTS, type PracticeForm, type SequenceRow } from './practice-form';

export interface PracticesSectionPorts {
  service: PracticesAdministration;
  confirm(question: string): boolean;
  randomBytes: RandomBytes;
  busy: ReadonlySignal<boolean>;
  capabilities: ReadonlySignal<EditorialCapabilities>;
  /** The page's categories, which the content form offers too. */
  categories: Signal<ContentCategory[]>;
  /** Opens a publication in the page's content form. */
  openPublication(publication: EditorialPublication): Promise<void>;
  /** The page's way of running one action at a time; a failure is shown and the state kept. */
  act(body: () => Promise<void>): Promise<void>;
  done(text: string): void;
  fail(failure: unknown): void;
}

export function createPracticesSection(ports: PracticesSectionPorts) {
  const practices = signal<OfficialPractice[]>([]);
  const form = signal<PracticeForm>(rules.newPracticeForm());
  const nextOrder = signal(FIRST_CATEGORY_ORDER);
  /** Why the list could not be read, shown in its section: the rest of the page stays usable. */
  const loadError = signal('');

  /** A failure to read the list again leaves the action before it standing. */
  async function reload(): Promise<void> {
    try {
      const list = await ports.service.dashboard();
      batch(() => {
        practices.value = list;
        loadError.value = '';
      });
    } catch (failure) {
      loadError.value = failureMessage(failure, 'L’opération a échoué.');
    }
  }

  async function reloadCategories(): Promise<void> {
    try {
      ports.categories.value = await ports.service.categories();
    } catch (failure) {
      ports.fail(failure);
    }
  }

  function reset(): void {
    batch(() => {
      practices.value = [];
      form.value = rules.newPracticeForm();
      nextOrder.value = FIRST_CATEGORY_ORDER;
      loadError.value = '';
    });
  }

  // ---- categories -----------------------------------------------------------------------------------
  const saveCategory = (category: ContentCategory) =>
    ports.act(async () => {
      const saved = await ports.service.saveCategory(editedCategory(category));
      ports.done(CATEGORY_MESSAGES.saved(saved.label));
      await reloadCategories();
    });

  /** True when the category was created. */
  async function addCategory(typed: NewCategory): Promise<boolean> {
    let added = false;
    await ports.act(async () => {
      const { category, error } = newCategory(ports.categories.value, typed);
      if (!category) throw new Error(error);
      const saved = await ports.service.saveCategory(category);
      added = true;
      nextOrder.value = nextCategoryOrder(category.sortOrder);
      ports.done(CATEGORY_MESSAGES.added(saved.label));
      await reloadCategories();
    });
    return added;
  }

  // ---- the practice being composed ------------------------------------------------------------------
  const change = (next: (current: PracticeForm) => PracticeForm) => (form.value = next(form.value));
  const update = (patch: Partial<Pick<PracticeForm, 'title' | 'description' | 'updateNote'>>) => change((current) => ({ ...current, ...patch }));
  /** A change that answers the same list leaves the form as it is, so a field being typed in is not reset. */
  function changeGroups(next: (current: readonly OptionGroup[]) => readonly OptionGroup[]): void {
    const optionGroups = next(form.value.optionGroups);
    if (optionGroups !== form.value.optionGroups) form.value = { ...form.value, optionGroups };
  }

  const edit = (practice: OfficialPractice) => (form.value = rules.practiceFormOf(practice));
  const startNew = () => (form.value = rules.newPracticeForm());
  const addItem = (publication: EditorialPublication) => change((current) => rules.addItem(current, publication));
  const moveItem = (index: number, step: -1 | 1) => change((current) => rules.moveItem(current, index, step));
  const removeItem = (index: number) => change((current) => rules.removeItem(current, index));

  function editDocument(row: SequenceRow): Promise<void> {
    if (!row.publication) {
      ports.fail(PRACTICE_TEXTS.notEditable(row.title));
      return Promise.resolve();
    }
    return ports.openPublication(row.publication);
  }

  const option = {
    addGroup: () => changeGroups((current) => groups.addGroup(current, ports.randomBytes)),
    addChoice: (groupId: string) => changeGroups((current) => groups.addChoice(current, groupId, ports.randomBytes)),
    renameGroup: (groupId: string, label: string) => changeGroups((current) => groups.renameGroup(current, groupId, label)),
    renameChoice: (groupId: string, choiceId: string, label: string) => changeGroups((current) => groups.renameChoice(current, groupId, choiceId, label)),
    setCardinality: (groupId: string, cardinality: Cardinality) => changeGroups((current) => groups.setCardinality(current, groupId, cardinality)),
    setDefault: (groupId: string, choiceId: string, on: boolean) => changeGroups((current) => groups.setDefault(current, groupId, choiceId, on)),
    removeChoice: (groupId: string, choiceId: string) => {
      if (!ports.confirm(groups.REMOVAL_QUESTIONS.choice)) return;
      changeGroups((current) => groups.removeChoice(current, groupId, choiceId));
    },
    removeGroup: (groupId: string) => {
      if (!ports.confirm(groups.REMOVAL_QUESTIONS.group)) return;
      changeGroups((current) => groups.removeGroup(current, groupId));
    },
  };

  const publish = () =>
    ports.act(async () => {
      const current = form.value;
      const notes = rules.practiceNotes(current);
      if (notes.length > 0) throw new Error(notes.join(' '));
      const saved = await ports.service.savePractice(rules.practiceToSave(current));
      ports.done(rules.savedPracticeText(current, saved.versionLabel));
      form.value = rules.newPracticeForm();
      await reload();
    });

  // ---- the list's actions -----------------------------------------------------------------------------
  const forgetIfOpen = (practice: OfficialPractice) => {
    if (form.value.practiceId === practice.id) form.value = rules.newPracticeForm();
  };

  const archive = (practice: OfficialPractice) => {
    if (ports.busy.value || !ports.confirm(PRACTICE_QUESTIONS.archive(practice.title))) return Promise.resolve();
    return ports.act(async () => {
      await ports.service.archivePractice(practice.id, practice.versionNumber);
      forgetIfOpen(practice);
      ports.done(PRACTICE_DONE.archived(practice.title));
      await reload();
    });
  };

  /** For administrators, and only once the practice is archived, as for contents. */
  const purge = (practice: OfficialPractice) => {
    if (!ports.capabilities.value.isAdmin || practice.status !== 'archived') return Promise.resolve();
    if (ports.busy.value || !ports.confirm(PRACTICE_QUESTIONS.purge(practice.title))) return Promise.resolve();
    return ports.act(async () => {
      await ports.service.purgePractice(practice.id, practice.versionNumber);
      forgetIfOpen(practice);
      ports.done(PRACTICE_DONE.purged(practice.title));
      await reload();
    });
  };

  return {
    state: { practices, form, nextOrder, loadError },
    reload,
    reset,
    saveCategory,
    addCategory,
    update,
    edit,
    startNew,
    addItem,
    moveItem,
    removeItem,
    editDocument,
    option,
    publish,
    archive,
    purge,
  };
}

export type PracticesSection = ReturnType<typeof createPracticesSection>;
