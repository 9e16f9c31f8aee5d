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
  /**
   * The account whose session the backend calls run under now (read locally, no network): a sync
   * started for one member must not read or write under another's session after a switch.
   */
  sessionAccountId?(): Promise<string | null>;
}

export interface FavoritesStore {
  /** The latest stored copy; throws for a newer format. */
  read(accountId: string): LibraryPreferencesV1;
  /** Applies `change` to the latest stored copy inside the account's write chain; resolves with what was stored. */
  update(accountId: string, change: (latest: LibraryPreferencesV1) => LibraryPreferencesV1): Promise<LibraryPreferencesV1>;
}

export interface SyncResult {
  /** The account synced: the caller shows the result only while it is still the current one. */
  accountId: string;
  /** The account's latest stored favourites when the sync ended. */
  preferences: LibraryPreferencesV1;
  remoteAvailable: boolean;
  remoteUpdated: boolean;
  error?: string;
}

// Only the merge runs in the store's write chain, on the copy stored at that moment: the network
// waits stay outside it, so a save made meanwhile neither waits for the backend nor is undone by
// a merge built from an older copy.
export async function syncLibraryPreferences(
  accountId: string,
  store: FavoritesStore,
  backend: FavoritesBackend | null,
): Promise<SyncResult> {
  const before = store.read(accountId);
  const latest = () => {
    try {
      return store.read(accountId);
    } catch {
      return before;
    }
  };
  const result = (remoteAvailable: boolean, remoteUpdated: boolean, error?: string): SyncResult => ({
    accountId,
    preferences: latest(),
    remoteAvailable,
    remoteUpdated,
    ...(error === undefined ? {} : { error }),
  });
  if (!backend || !accountId.trim()) return result(false, false);
  const sameSession = async () => !backend.sessionAccountId || (await backend.sessionAccountId()) === accountId;
  try {
    if (!(await sameSession())) return result(false, false);
    const answer = await backend.getPreferences();
    const record = typeof answer === 'object' && answer !== null && !Array.isArray(answer) ? (answer as Record<string, unknown>) : {};
    const exists = record.exists === true;
    const revision = Number.isInteger(record.revision) ? (record.revision as number) : 0;
    let remote = exists ? normaliseLibraryPreferences(record.preferences) : emptyLibraryPreferences();
    if (!exists) {
      const user = await backend.currentUser();
      if (!user || user.id !== accountId) return result(false, false);
      remote = normaliseLibraryPreferences(user.userMetadata[METADATA_KEY]);
    }
    // The session may have changed while the backend answered: its answer is then another member's.
    if (!(await sameSession())) return result(false, false);
    const merged = await store.update(accountId, (stored) => mergeLibraryPreferences(stored, remote));
    if (exists && JSON.stringify(remote) === JSON.stringify(merged)) return result(true, false);
    await backend.requireSyncCompatibility();
    assertSyncableFormat('libraryPreferences', merged.version);
    if (!(await sameSession())) return result(true, false);
    await backend.setPreferences(merged, revision, 1);
    return result(true, true);
  } catch (failure) {
    return result(false, false, failure instanceof Error ? failure.message : String(failure));
  }
}
