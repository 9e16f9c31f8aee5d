// The member's favourites. Removed favourites stay as entries with `favorite` false, so that a
// removal wins over older copies from other devices.

import {
  LIBRARY_PREFERENCES_SCHEMA,
  type LibraryFavoriteKind as FavoriteKind,
  type LibraryFavoriteState,
  type LibraryPreferencesV1,
} from '../../host/records';
import { isRecord, trimmed } from '../../content/json-values';
import { isoOr } from './personal-data';

export { LIBRARY_PREFERENCES_SCHEMA };
export type { FavoriteKind, LibraryFavoriteState, LibraryPreferencesV1 };

export const NEWER_PREFERENCES = 'Ces préférences nécessitent une version plus récente d’Zodozi Quillore. Elles ne seront pas écrasées.';

const KINDS: ReadonlySet<string> = new Set(['content', 'official_practice', 'personal_practice']);
const byKey = (a: LibraryFavoriteState, b: LibraryFavoriteState) => (a.key < b.key ? -1 : a.key > b.key ? 1 : 0);

export function emptyLibraryPreferences(): LibraryPreferencesV1 {
  return { schema: LIBRARY_PREFERENCES_SCHEMA, version: 1, favorites: [] };
}

const EPOCH = new Date(0).toISOString();

// Times are compared as instants: texts from other devices may carry an offset or no milliseconds.
// An unreadable time counts as the earliest.
function instantOf(updatedAt: string): number {
  const time = Date.parse(updatedAt);
  return Number.isNaN(time) ? -Infinity : time;
}

// Keeps, for each key, the entry with the latest `updatedAt`; the later one in order wins a tie.
function latestByKey(entries: Iterable<LibraryFavoriteState>): LibraryFavoriteState[] {
  const kept = new Map<string, LibraryFavoriteState>();
  for (const entry of entries) {
    const current = kept.get(entry.key);
    if (!current || instantOf(entry.updatedAt) >= instantOf(current.updatedAt)) kept.set(entry.key, entry);
  }
  return [...kept.values()].sort(byKey);
}

// Throws NEWER_PREFERENCES; anything else unrecognised reads as empty.
export function normaliseLibraryPreferences(raw: unknown): LibraryPreferencesV1 {
  if (isRecord(raw) && raw.schema === LIBRARY_PREFERENCES_SCHEMA && typeof raw.version === 'number' && raw.version > 1)
    throw new Error(NEWER_PREFERENCES);
  if (!isRecord(raw) || raw.schema !== LIBRARY_PREFERENCES_SCHEMA || raw.version !== 1) return emptyLibraryPreferences();
  const entries: LibraryFavoriteState[] = [];
  for (const item of Array.isArray(raw.favorites) ? raw.favorites : []) {
    if (!isRecord(item) || !KINDS.has(item.kind as string)) continue;
    const id = trimmed(item.id);
    const titleSnapshot = trimmed(item.titleSnapshot);
    const written = trimmed(item.updatedAt);
    if (!id || !titleSnapshot || !written || (item.origin !== 'official' && item.origin !== 'personal')) continue;
    const kind = item.kind as FavoriteKind;
    // Stored in one UTC form, whatever form an older copy or another device used.
    const updatedAt = isoOr(written, EPOCH);
    entries.push({ key: `${kind}:${id}`, kind, id, titleSnapshot, origin: item.origin, favorite: item.favorite === true, updatedAt });
  }
  return { schema: LIBRARY_PREFERENCES_SCHEMA, version: 1, favorites: latestByKey(entries) };
}

// The favourites shown: current ones, most recent first.
export function shownFavorites(preferences: LibraryPreferencesV1): LibraryFavoriteState[] {
  return preferences.favorites.filter((entry) => entry.favorite).sort((a, b) => instantOf(b.updatedAt) - instantOf(a.updatedAt) || 0);
}

// A change always lands after the entry it replaces, even when another device's clock ran ahead
// and stamped that entry later than this device's now.


export function toggleFavorite(
  preferences: LibraryPreferencesV1,
  target: { kind: FavoriteKind; id: string; title: string; origin: 'official' | 'personal' },
  favorite: boolean,
  now: Date,
): LibraryPreferencesV1 {
  const key = `${target.kind}:${target.id}`;
  const previous = preferences.favorites.find((e) => e.key === key);
  const stamp = Math.max(now.getTime(), previous ? instantOf(previous.updatedAt) + 1 : -Infinity);
  const entry: LibraryFavoriteState = {
    key,
    kind: target.kind,
    id: target.id,
    titleSnapshot: target.title,
    origin: target.origin,
    favorite,
    updatedAt: new Date(stamp).toISOString(),
  };
  return { ...preferences, favorites: [...preferences.favorites.filter((e) => e.key !== key), entry].sort(byKey) };
}

// Local then remote: the remote copy wins a tie.
export function mergeLibraryPreferences(local: LibraryPreferencesV1, remote: LibraryPreferencesV1): LibraryPreferencesV1 {
  return { schema: LIBRARY_PREFERENCES_SCHEMA, version: 1, favorites: latestByKey([...local.favorites, ...remote.favorites]) };
}
