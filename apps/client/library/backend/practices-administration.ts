// The editorial functions of the backend for content categories and official practices: reading
// and saving categories, the practices' dashboard, saving, archiving and purging a practice. Every
// call first needs a signed-in member and passes the administration gate, as the other editorial
// calls do, and refusals are said in the same words.

import { readCompositionOptionGroups, type ContentCategory } from '../../content/catalogue';
import { readCategories } from '../../content/catalogue-build';
import { isRecord, recordsOf as records, textOr as text } from '../../content/json-values';
import type { OptionGroup } from '../../content/option-groups';
import type { AdminCallDependencies } from './admin-calls';
import { editorialCall, openEditorialBackend } from './editorial';

export type PracticeContentStatus = 'published' | 'archived' | 'draft';

export interface OfficialPracticeItem {
  position: number;
  contentId: string;
  title: string;
  contentStatus: PracticeContentStatus;
}

export interface OfficialPractice {
  id: string;
  status: 'published' | 'archived';
  versionNumber: number;
  versionLabel: string;
  title: string;
  description: string;
  updateNote: string;
  updatedAt: string;
  optionGroups: OptionGroup[];
  /** In reading order. */
  items: OfficialPracticeItem[];
}

export interface PracticeToSave {
  /** Null for a new practice. */
  practiceId: string | null;
  /** The version the change started from; null for a new practice. */
  expectedVersion: number | null;
  title: string;
  description: string;
  updateNote: string;
  /** In reading order. */
  contentIds: string[];
  optionGroups: OptionGroup[];
}

export interface SavedPractice {
  id: string;
  versionNumber: number;
  versionLabel: string;
}

const FIRST_VERSION = 1;
const FIRST_VERSION_LABEL = '1.0.0';

const positiveInteger = (value: unknown): number | null => (typeof value === 'number' && Number.isInteger(value) && value > 0 ? value : null);
const filledText = (value: unknown): string | null => (typeof value === 'string' && value.trim() !== '' ? value.trim() : null);

function readItems(value: unknown): OfficialPracticeItem[] {
  return records(value)
    .map((item, index): OfficialPracticeItem => ({
      position: typeof item.position === 'number' && Number.isFinite(item.position) ? item.position : index,
      contentId: text(item.contentId),
      title: text(item.title),
      contentStatus: item.contentStatus === 'published' || item.contentStatus === 'archived' ? item.contentStatus : 'draft',
    }))
    .filter((item) => item.contentId !== '')
    .sort((a, b) => a.position - b.position);
}

/** One practice of the dashboard; option groups that fail validation read as none. */
export function readOfficialPractice(raw: unknown): OfficialPractice {
  const record = isRecord(raw) ? raw : {};
  return {
    id: text(record.id),
    status: record.status === 'archived' ? 'archived' : 'published',
    versionNumber: positiveInteger(record.versionNumber) ?? FIRST_VERSION,
    versionLabel: filledText(record.versionLabel) ?? FIRST_VERSION_LABEL,
    title: text(record.title),
    description: text(record.description),
    updateNote: text(record.updateNote),
    updatedAt: text(record.updatedAt),
    optionGroups: readCompositionOptionGroups(record.optionGroups),
    items: readItems(record.items),
  };
}

export function readOfficialPracticeDashboard(answer: unknown): OfficialPractice[] {
  return records(answer).map(readOfficialPractice).filter((practice) => practice.id !== '');
}

export function readSavedPractice(answer: unknown): SavedPractice {
  const raw = isRecord(answer) ? answer : {};
  return { id: text(raw.id), versionNumber: positiveInteger(raw.versionNumber) ?? FIRST_VERSION, versionLabel: filledText(raw.versionLabel) ?? FIRST_VERSION_LABEL };
}

/** The saved category as the backend answers it; the one sent when the answer says nothing readable. */
export function readSavedCategory(answer: unknown, sent: ContentCategory): ContentCategory {
  return readCategories([answer])[0] ?? sent;
}

export interface PracticesAdministration {
  categories(): Promise<ContentCategory[]>;
  saveCategory(category: ContentCategory): Promise<ContentCategory>;
  /** Published and archived practices. */
  dashboard(): Promise<OfficialPractice[]>;
  savePractice(practice: PracticeToSave): Promise<SavedPractice>;
  archivePractice(practiceId: string, expectedVersion: number): Promise<void>;
  /** Only an archived practice; its contents stay. */
  purgePractice(practiceId: string, expectedVersion: number): Promise<void>;
}

export function createPracticesAdministration(deps: AdminCallDependencies): PracticesAdministration {
  async function call(name: string, params: Record<string, unknown> = {}): Promise<unknown> {
    const { backend } = await openEditorialBackend(deps);
    return editorialCall(backend, name, params);
  }

  return {
    categories: async () => readCategories(await call('get_content_categories')),
    saveCategory: async (category) =>
      readSavedCategory(
        await call('save_content_category', {
          p_id: category.id,
          p_label: category.label,
          p_description: category.description,
          p_enabled: category.enabled,
          p_sort_order: category.sortOrder,
        }),
        category,
      ),
    dashboard: async () => readOfficialPracticeDashboard(await call('get_official_practice_dashboard')),
    savePractice: async (practice) =>
      readSavedPractice(
        await call('save_official_practice', {
          p_practice_id: practice.practiceId,
          p_expected_version: practice.expectedVersion,
          p_title: practice.title,
          p_description: practice.description,
          p_update_note: practice.updateNote,
          p_content_ids: practice.contentIds,
          p_option_groups: practice.optionGroups,
        }),
      ),
    archivePractice: async (practiceId, expectedVersion) => {
      await call('archive_official_practice', { p_practice_id: practiceId, p_expected_version: expectedVersion });
    },
    purgePractice: async (practiceId, expectedVersion) => {
      await call('purge_archived_official_practice', { p_practice_id: practiceId, p_expected_version: expectedVersion });
    },
  };
}
