// The member's personal data document: practices, reader settings, acknowledgements. Everything
// read from storage or a backup goes through `normalisePersonalData` before it is used or kept.

import {
  PERSONAL_DATA_SCHEMA,
  type PersonalComposition,
  type PersonalCompositionItem,
  type PersonalDataV1,
  type ReaderSettings,
} from '../../host/records';
import { isRecord, trimmed } from '../../content/json-values';
import { DEFAULT_READER_SETTINGS, normaliseReaderSettings } from '../../reader/model/reader-settings';

export { DEFAULT_READER_SETTINGS, normaliseReaderSettings, PERSONAL_DATA_SCHEMA };
export type { PersonalComposition, PersonalCompositionItem, PersonalDataV1, ReaderSettings };

export const NEWER_PERSONAL_DATA = 'Ces données nécessitent une version plus récente d’Zodozi Quillore. Elles sont conservées sans modification.';
export const UNRECOGNISED_PERSONAL_DATA = 'Le fichier ne contient pas des données personnelles Vorameline reconnues.';
const EPOCH = new Date(0).toISOString();

export function emptyPersonalData(readerSettings: ReaderSettings = DEFAULT_READER_SETTINGS): PersonalDataV1 {
  return {
    schema: PERSONAL_DATA_SCHEMA,
    version: 1,
    compositions: [],
    readerSettings: { ...readerSettings },
    acknowledgedNewContentIds: [],
    acknowledgedContentVersions: {},
  };
}


export function isoOr(value: unknown, fallback: string): string {
  if (typeof value !== 'string' && typeof value !== 'number') return fallback;
  const date = new Date(value);
  return Number.isNaN(date.getTime()) ? fallback : date.toISOString();
}

function normaliseItem(raw: unknown): PersonalCompositionItem | null {
  if (!isRecord(raw)) return null;
  const id = trimmed(raw.id);
  const contentId = trimmed(raw.contentId);
  if (!id || !contentId) return null;
  const item: PersonalCompositionItem = { id, contentId };
  for (const key of ['titleSnapshot', 'versionSeen', 'legacyKey'] as const) {
    const value = trimmed(raw[key]);
    if (value) item[key] = value;
  }
  return item;
}

function normaliseComposition(raw: unknown): PersonalComposition | null {
  if (!isRecord(raw) || !Array.isArray(raw.items)) return null;
  const id = trimmed(raw.id);
  const title = trimmed(raw.title);
  if (!id || !title) return null;
  const items = raw.items.map(normaliseItem).filter((item): item is PersonalCompositionItem => item !== null);
  if (items.length === 0) return null;
  const createdAt = isoOr(raw.createdAt, EPOCH);
  return { id, title, items, createdAt, updatedAt: isoOr(raw.updatedAt, createdAt) };
}

export function normaliseAcknowledgements(ids: unknown, versions: unknown) {
  const idList = [...new Set((Array.isArray(ids) ? ids : []).map(trimmed).filter(Boolean))].sort();
  const pairs = Object.entries(isRecord(versions) ? versions : {})
    .map(([key, value]) => [key.trim(), trimmed(value)] as const)
    .filter(([key, value]) => key && value)
    .sort(([a], [b]) => a.localeCompare(b, 'en'));
  return { acknowledgedNewContentIds: idList, acknowledgedContentVersions: Object.fromEntries(pairs) };
}

export interface SeenChange {
  contentId: string;
  publishedVersion: string;
  isNew: boolean;
}

/** The member marked these changes as seen: new contents by id, every published version by label. */
export function acknowledgeChanges(data: PersonalDataV1, changes: readonly SeenChange[]): PersonalDataV1 {
  const ids = [...data.acknowledgedNewContentIds];
  const versions: Record<string, string> = { ...data.acknowledgedContentVersions };
  for (const change of changes) {
    if (change.isNew) ids.push(change.contentId);
    if (change.publishedVersion.trim()) versions[change.contentId] = change.publishedVersion;
  }
  return { ...data, ...normaliseAcknowledgements(ids, versions) };
}

// Throws NEWER_PERSONAL_DATA or UNRECOGNISED_PERSONAL_DATA; otherwise a clean copy.
export function normalisePersonalData(raw: unknown): PersonalDataV1 {
  if (isRecord(raw) && raw.schema === PERSONAL_DATA_SCHEMA && typeof raw.version === 'number' && raw.version > 1)
    throw new Error(NEWER_PERSONAL_DATA);
  if (!isRecord(raw) || raw.schema !== PERSONAL_DATA_SCHEMA || raw.version !== 1) throw new Error(UNRECOGNISED_PERSONAL_DATA);
  const byId = new Map<string, PersonalComposition>();
  for (const composition of (Array.isArray(raw.compositions) ? raw.compositions : []).map(normaliseComposition)) {
    if (!composition) continue;
    const kept = byId.get(composition.id);
    if (!kept || Date.parse(composition.updatedAt) >= Date.parse(kept.updatedAt)) byId.set(composition.id, composition);
  }
  return {
    schema: PERSONAL_DATA_SCHEMA,
    version: 1,
    compositions: [...byId.values()],
    readerSettings: normaliseReaderSettings(raw.readerSettings),
    ...normaliseAcknowledgements(raw.acknowledgedNewContentIds, raw.acknowledgedContentVersions),
  };
}

// Version labels order by their runs of digits, position by position (a missing run is 0);
// without digits, or when all runs agree, by French collation with numeric ordering.
export function compareVersionLabels(a: string, b: string): number {
  const runs = (label: string) => (label.match(/\d+/g) ?? []).map(Number);
  const left = runs(a);
  const right = runs(b);
  if (left.length > 0 || right.length > 0) {
    for (let i = 0; i < Math.max(left.length, right.length); i++) {
      const x = left[i] ?? 0;
      const y = right[i] ?? 0;
      if (x !== y) return x < y ? -1 : 1;
    }
  }
  return a.localeCompare(b, 'fr', { numeric: true });
}

// Backup restore and the carry-over of old playlists: the incoming document merged into the current one.
export function mergePersonalData(current: PersonalDataV1, incoming: PersonalDataV1): PersonalDataV1 {
  const compositions = new Map(current.compositions.map((composition) => [composition.id, composition]));
  for (const composition of incoming.compositions) {
    const kept = compositions.get(composition.id);
    if (!kept || Date.parse(composition.updatedAt) >= Date.parse(kept.updatedAt)) compositions.set(composition.id, composition);
  }
  const versions: Record<string, string> = { ...current.acknowledgedContentVersions };
  for (const [id, label] of Object.entries(incoming.acknowledgedContentVersions)) {
    const kept = versions[id];
    if (kept === undefined || compareVersionLabels(label, kept) >= 0) versions[id] = label;
  }
  return {
    schema: PERSONAL_DATA_SCHEMA,
    version: 1,
    compositions: [...compositions.values()].sort((a, b) => a.title.localeCompare(b.title, 'fr')),
    readerSettings: { ...incoming.readerSettings },
    acknowledgedNewContentIds: [...new Set([...current.acknowledgedNewContentIds, ...incoming.acknowledgedNewContentIds])].sort(),
    acknowledgedContentVersions: Object.fromEntries(Object.entries(versions).sort(([a], [b]) => a.localeCompare(b, 'en'))),
  };
}

// The backup file of the settings screen.
export const BACKUP_SCHEMA = 'vorameline.backup';
export const INCOMPATIBLE_BACKUP = 'Ce fichier n’est pas une sauvegarde Vorameline compatible.';

export function writeBackup(data: PersonalDataV1, now: Date) {
  return { schema: BACKUP_SCHEMA, version: 1, exportedAt: now.toISOString(), data };
}

export function readBackup(raw: unknown): { exportedAt: string; data: PersonalDataV1 } {
  if (!isRecord(raw) || raw.schema !== BACKUP_SCHEMA || raw.version !== 1) throw new Error(INCOMPATIBLE_BACKUP);
  return { exportedAt: isoOr(raw.exportedAt, EPOCH), data: normalisePersonalData(raw.data) };
}
