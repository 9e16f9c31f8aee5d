// The member's favourites: kept on this device at once, then synchronised with the account, one
// synchronisation after the other; a result for a former account is dropped.

import { signal, type ReadonlySignal } from '@preact/signals';
import { failureMessage } from '../../content/failure-message';
import type { SyncResult } from '../account/favorites-sync';
import { emptyLibraryPreferences, toggleFavorite, type FavoriteKind, type LibraryPreferencesV1 } from '../account/library-preferences';

export type FavoritesStatus = 'idle' | 'pending' | 'synced';

export const FAVORITE_MESSAGES = {
  favoriteNeedsAccount: 'Connecte ton compte pour synchroniser tes favoris entre tes appareils.',
  favoriteNotSaved: 'Impossible d’enregistrer ce favori sur cet appareil.',
} as const;

export interface FavoritesPorts {
  /** The account whose preferences are loaded; '' without one. */
  accountId: ReadonlySignal<string>;
  workspace: {
    writeLibraryPreferences(accountId: string, document: LibraryPreferencesV1): Promise<void>;
    syncLibraryPreferences(accountId: string): Promise<SyncResult>;
  };
  now(): Date;
  notify(text: string, error?: boolean): void;
  /** Shows where the member connects an account. */
  openAccount(): void;
}

export interface FavoriteTarget {
  kind: FavoriteKind;
  id: string;
  title: string;
  origin: 'official' | 'personal';
}

export function createFavorites(ports: FavoritesPorts) {
  const preferences = signal<LibraryPreferencesV1>(emptyLibraryPreferences());
  const status = signal<FavoritesStatus>('idle');
  const error = signal('');
  let chain: Promise<unknown> = Promise.resolve();

  function queueSync(): Promise<void> {
    const accountId = ports.accountId.value;
    if (!accountId) return Promise.resolve();
    const run = chain.then(async () => {
      if (ports.accountId.value !== accountId) return;
      let result: SyncResult;
      try {
        result = await ports.workspace.syncLibraryPreferences(accountId);
      } catch (failure) {
        status.value = 'pending';
        error.value = failureMessage(failure);
        return;
      }
      if (ports.accountId.value !== accountId) return;
      preferences.value = result.preferences;
      status.value = result.remoteAvailable ? 'synced' : 'pending';
      error.value = result.error ?? '';
    });
    chain = run.catch(() => undefined);
    return run;
  }

  /** A newly prepared account starts unsynchronised; without an account nothing is kept. */
  function reset(accountId: string | null) {
    status.value = accountId ? 'pending' : 'idle';
    error.value = '';
    if (!accountId) preferences.value = emptyLibraryPreferences();
  }

  async function toggle(target: FavoriteTarget, favorite: boolean) {
    const accountId = ports.accountId.value;
    if (!accountId) {
      ports.openAccount();
      ports.notify(FAVORITE_MESSAGES.favoriteNeedsAccount);
      return;
    }
    const before = preferences.value;
    const next = toggleFavorite(before, target, favorite, ports.now());
    preferences.value = next;
    try {
      await ports.workspace.writeLibraryPreferences(accountId, next);
    } catch {
      preferences.value = before;
      ports.notify(FAVORITE_MESSAGES.favoriteNotSaved, true);
      return;
    }
    status.value = 'pending';
    await queueSync();
  }

  return { preferences, status, error, queueSync, reset, toggle };
}

export type Favorites = ReturnType<typeof createFavorites>;
