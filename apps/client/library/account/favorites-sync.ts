// Favourites follow the member between devices: the local copy is merged with the backend's
// under a revision, and written back when the merge differs. A sync never raises.

import { assertSyncableFormat } from '../backend/formats';
import {
  emptyLibraryPreferences,
  mergeLibraryPreferences,
  normaliseLibraryPreferences,
  type LibraryPreferencesV1,
} from './library-preferences';

export const METADATA_KEY = 'vorameline_library_preferences_v1';

export interface FavoritesBackend {
  getPreferences(): Promise<unknown>; // get_user_library_preferences
  setPreferences(preferences: LibraryPreferencesV1, expectedRevision: number, formatVersion: number): Promise<void>;
  currentUser(): Promise<{ id: string; userMetadata: Record<string, unknown> } | null>;
  requireSyncCompatibility(): Promise<void>;
}

export interface FavoritesStore {
  read(accountId: string): LibraryPreferencesV1; // throws for a newer format
  write(accountId: string, preferences: LibraryPreferencesV1): void;
}

export interface SyncResult {
  preferences: LibraryPreferencesV1;
  remoteAvailable: boolean;
  remoteUpdated: boolean;
  error?: string;
}

export async function syncLibraryPreferences(
  accountId: string,
  store: FavoritesStore,
  backend: FavoritesBackend | null,
): Promise<SyncResult> {
  const local = store.read(accountId);
  if (!backend || !accountId.trim()) return { preferences: local, remoteAvailable: false, remoteUpdated: false };
  try {
    const answer = await backend.getPreferences();
    const record = typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
    const exists = record.exists === true;
    const revision = Number.isInteger(record.revision) ? (record.revision as number) : 0;
    let remote = exists ? normaliseLibraryPreferences(record.preferences) : emptyLibraryPreferences();
    if (!exists) {
      const user = await backend.currentUser();
      if (!user || user.id !== accountId) return { preferences: local, remoteAvailable: false, remoteUpdated: false };
      remote = normaliseLibraryPreferences(user.userMetadata[METADATA_KEY]);
    }
    const merged = mergeLibraryPreferences(local, remote);
    store.write(accountId, merged);
    if (exists && JSON.stringify(remote) === JSON.stringify(merged))
      return { preferences: merged, remoteAvailable: true, remoteUpdated: false };
    await backend.requireSyncCompatibility();
    assertSyncableFormat('libraryPreferences', merged.version);
    await backend.setPreferences(merged, revision, 1);
    return { preferences: merged, remoteAvailable: true, remoteUpdated: true };
  } catch (failure) {
    const error = failure instanceof Error ? failure.message : String(failure);
    return { preferences: local, remoteAvailable: false, remoteUpdated: false, error };
  }
}
