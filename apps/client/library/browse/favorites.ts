// The member's favourites: kept on this device at once, then synchronised with the account, one
// synchronisation after the other. What is shown is what the device stored, re-read after each
// change, for the account on screen only.

import { signal, type ReadonlySignal } from '@preact/signals';
import { failureMessage } from '../../content/failure-message';
import type { Stored } from '../account/account-chain';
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
    readLibraryPreferences(accountId: string): LibraryPreferencesV1;
    updateLibraryPreferences(accountId: string, change: (latest: LibraryPreferencesV1) => LibraryPreferencesV1): Promise<Stored<LibraryPreferencesV1>>;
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

  /** Shows what is stored for the account, if it is the one on screen; false otherwise. */
  function show(accountId: string, fallback?: LibraryPreferencesV1): boolean {
    if (!accountId || ports.accountId.value !== accountId) return false;
    try {
      preferences.value = ports.workspace.readLibraryPreferences(accountId);
    } catch {
      if (fallback) preferences.value = fallback;
    }
    return true;
  }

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
      if (!show(result.accountId, result.preferences)) return;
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
    const now = ports.now();
    let stored: Stored<LibraryPreferencesV1>;
    try {
      stored = await ports.workspace.updateLibraryPreferences(accountId, (latest) => toggleFavorite(latest, target, favorite, now));
    } catch {
      ports.notify(FAVORITE_MESSAGES.favoriteNotSaved, true);
      return;
    }
    if (!show(stored.accountId, stored.document)) return;
    status.value = 'pending';
    // The choice is kept: the sync goes on in the background and never holds the member.
    void queueSync();
  }

  return { preferences, status, error, queueSync, reset, toggle, show };
}

export type Favorites = ReturnType<typeof createFavorites>;
