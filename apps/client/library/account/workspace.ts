// Where a member's personal data, favourites and reader settings live: the web view's local storage
// on the web, the vault on the desktop (local storage then only mirrors it and is the migration's
// source). Reads are synchronous so the views never wait; writes are asynchronous.

import type { StructuredDataAdapter } from '../../host/structured-data';
import type { AccountSnapshot, DesktopAccountImport, DesktopCatalogueCacheRecord, HtmlReaderSettings } from '../../host/records';
import { readLayerMap } from '../../reader/model/layers';
import { canonicalText } from './canonical';
import { createAccountChains, type Stored } from './account-chain';
import { syncLibraryPreferences, type FavoritesBackend, type FavoritesStore, type SyncResult } from './favorites-sync';
import {
  emptyLibraryPreferences,
  LIBRARY_PREFERENCES_SCHEMA,
  normaliseLibraryPreferences,
  type LibraryPreferencesV1,
} from './library-preferences';
import { readLegacyPlaylists, type LegacyCarryOver } from './legacy-playlists';
import { emptyPersonalData, NEWER_PERSONAL_DATA, normalisePersonalData, type PersonalDataV1 } from './personal-data';
import { isRecord } from '../../content/json-values';

export type KeyStore = Pick<Storage, 'getItem' | 'setItem' | 'removeItem' | 'key' | 'length'>;

export const PERSONAL_DATA_KEY = 'vorameline.personal-data.v1';
export const PERSONAL_DATA_OWNER_KEY = 'vorameline.personal-data.legacy-owner.v1';
export const LIBRARY_PREFERENCES_KEY = 'vorameline.library-preferences.v1';
export const READER_SETTINGS_PREFIX = 'vorameline.reader.document-settings.v1.';
export const READER_SETTINGS_OWNER_KEY = 'vorameline.desktop-migration.reader-settings-owner.v1';
export const OBSOLETE_KEYS = ['vorameline.editorial-preview.v1', 'vorameline:access-state:v1', 'vorameline:local-reader-session:v1'];
export const LEGACY_PLAYLISTS_KEY = 'puja-playlists';
export const LEGACY_MIGRATED_KEY = 'vorameline.legacy-v011-migrated.v1';
export const MIGRATION_VERSION = 1;

export const WORKSPACE_MESSAGES = {
  localAccountRequired: 'Un compte actif est nécessaire pour accéder aux données personnelles.',
  vaultAccountRequired: 'Un compte actif est nécessaire pour accéder au stockage Desktop.',
  notReady: 'Le stockage structuré Desktop n’est pas prêt. Les données historiques ont été conservées.',
  essentialsMissing: 'Le stockage Desktop confirmé ne contient pas les données essentielles du compte.',
  unreadablePersonalData: 'Les données personnelles historiques sont illisibles. Elles ont été conservées sans confirmer la migration Desktop.',
  unreadableFavorites: 'Les favoris historiques sont illisibles. Ils ont été conservés sans confirmer la migration Desktop.',
  verificationFailed: 'La vérification de la migration Desktop a échoué. Les données historiques ont été conservées.',
  confirmationFailed: 'La confirmation de la migration Desktop a échoué. Les données historiques ont été conservées.',
  notPrepared: 'Le compte doit être préparé avant d’accéder au stockage structuré Desktop.',
  mirrorUnavailable: 'Le stockage de compatibilité est indisponible ; les favoris SQLCipher ont été conservés.',
} as const;

export type { Stored };

/** A change of the stored data made by another page over the same storage (another tab). */
export type ElsewhereChange =
  | { kind: 'personalData' | 'libraryPreferences'; accountId: string }
  | { kind: 'readerDocumentSettings'; scope: string }
  /** The storage was cleared: anything shown may be out of date. */
  | { kind: 'everything' };

export interface UserWorkspace {
  readPersonalData(accountId: string): PersonalDataV1;
  /**
   * Runs `change` on the latest stored personal data inside the account's write chain and stores
   * what it returns (normalised); returning `latest` itself writes nothing. Every write that keeps
   * part of the document goes through here, so no write undoes one that landed while it waited.
   */
  updatePersonalData(accountId: string, change: (latest: PersonalDataV1) => PersonalDataV1): Promise<Stored<PersonalDataV1>>;
  readLibraryPreferences(accountId: string): LibraryPreferencesV1;
  /** As `updatePersonalData`, for the favourites (a toggle: `(latest) => toggleFavorite(latest, …)`). */
  updateLibraryPreferences(
    accountId: string,
    change: (latest: LibraryPreferencesV1) => LibraryPreferencesV1,
  ): Promise<Stored<LibraryPreferencesV1>>;
  syncLibraryPreferences(accountId: string): Promise<SyncResult>;
  /** Calls `listener` for each change another tab makes to this storage; returns the unsubscribe. */
  onChangeElsewhere(listener: (change: ElsewhereChange) => void): () => void;
  readHtmlReaderSettings(scope: string): Partial<HtmlReaderSettings>;
  writeHtmlReaderSettings(scope: string, settings: HtmlReaderSettings): Promise<void>;
  /** The previous generation's playlists this account may still take over (none once taken). */
  readLegacyMigration(accountId: string, knownContentIds: ReadonlySet<string>): LegacyCarryOver;
  completeLegacyMigration(accountId: string): void;
  cleanupObsoleteState(): void;
}

export interface AccountPreparation {
  prepareAccount(accountId: string): Promise<void>;
  clearActiveAccount(): void;
}


/** Reader document settings as stored: valid layers only; null unless the IAST mode is known. */
export function readReaderSettingsValue(raw: unknown): HtmlReaderSettings | null {
  if (!isRecord(raw) || (raw.iastMode !== 'standard' && raw.iastMode !== 'quillore')) return null;
  return { layers: readLayerMap(raw.layers) ?? {}, iastMode: raw.iastMode };
}

// The host's rule for identifiers: not blank once trimmed, at most 512 bytes of UTF-8, no NUL.
const HOST_BLANK = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;
export function isHostIdentifier(value: string): boolean {
  return !HOST_BLANK.test(value) && new TextEncoder().encode(value).length <= 512 && !value.includes('\0');
}

function parse(text: string | null): unknown {
  return text === null ? undefined : JSON.parse(text);
}

// ---------------------------------------------------------------------------------------------
// The local workspace (the web's only store; the desktop's mirror and migration source)

/** The page's `storage` events (its window): another tab's writes to the same storage. */
export interface StorageEvents {
  addEventListener(type: 'storage', listener: (event: { key: string | null; storageArea?: unknown }) => void): void;
  removeEventListener(type: 'storage', listener: (event: { key: string | null; storageArea?: unknown }) => void): void;
}

export interface LocalWorkspaceOptions {
  storage: KeyStore;
  /** The backend side of the favourites sync; null without a backend client. */
  favoritesBackend: () => FavoritesBackend | null;
  /** Absent: no other tab shares the storage. */
  storageEvents?: StorageEvents;
}

export interface LocalWorkspace extends UserWorkspace {
  /** Reads the account's personal data strictly: a defect throws instead of reading as empty. */
  readPersonalDataStrict(accountId: string): PersonalDataV1;
  /** Reads the account's preferences strictly: a present but malformed key throws. */
  readLibraryPreferencesStrict(accountId: string): LibraryPreferencesV1;
  /** The reader document settings this account takes into the vault (the first account only). */
  collectReaderSettings(accountId: string): Record<string, HtmlReaderSettings>;
  favoritesBackend(): FavoritesBackend | null;
}

const scopedKey = (prefix: string, accountId: string) => `${prefix}:${encodeURIComponent(accountId)}`;

function decoded(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return '';
  }
}

/** What a key written by another tab holds, or null for keys no view shows. */
function changeOfKey(key: string | null): ElsewhereChange | null {
  if (key === null) return { kind: 'everything' };
  for (const [prefix, kind] of [
    [PERSONAL_DATA_KEY, 'personalData'],
    [LIBRARY_PREFERENCES_KEY, 'libraryPreferences'],
  ] as const) {
    const accountId = key.startsWith(`${prefix}:`) ? decoded(key.slice(prefix.length + 1)) : '';
    if (accountId) return { kind, accountId };
  }
  const scope = key.startsWith(READER_SETTINGS_PREFIX) ? decoded(key.slice(READER_SETTINGS_PREFIX.length)) : '';
  return scope ? { kind: 'readerDocumentSettings', scope } : null;
}

/** The change applied to a copy of the latest document; null when it gave that copy back untouched. */
function changedFrom<T>(latest: T, change: (latest: T) => T, normalise: (raw: unknown) => T): T | null {
  const next = change(latest);
  return next === latest ? null : normalise(next);
}

/** Runs `task` with the trimmed account id, refusing a blank one as a rejection rather than a throw. */
async function forAccount<T>(accountId: string, message: string, task: (id: string) => Promise<T>): Promise<T> {
  const id = accountId.trim();
  if (!id) throw new Error(message);
  return task(id);
}

export function createLocalWorkspace({ storage, favoritesBackend, storageEvents }: LocalWorkspaceOptions): LocalWorkspace {
  // Another tab may have written since this one last read: every write re-reads in the chain.
  const chains = createAccountChains();

  function account(accountId: string): string {
    const trimmed = accountId.trim();
    if (!trimmed) throw new Error(WORKSPACE_MESSAGES.localAccountRequired);
    return trimmed;
  }

  // The account's own key, else the unscoped document when no other account adopted it.
  function personalSource(id: string): { text: string | null; adopt: boolean } {
    const own = storage.getItem(scopedKey(PERSONAL_DATA_KEY, id));
    if (own !== null) return { text: own, adopt: false };
    const owner = storage.getItem(PERSONAL_DATA_OWNER_KEY);
    const unscoped = storage.getItem(PERSONAL_DATA_KEY);
    if (unscoped !== null && (!owner || owner === id)) return { text: unscoped, adopt: true };
    return { text: null, adopt: false };
  }

  function readPersonal(accountId: string, strict: boolean): PersonalDataV1 {
    const id = account(accountId);
    const { text, adopt } = personalSource(id);
    if (text === null) return emptyPersonalData();
    let document: PersonalDataV1;
    try {
      document = normalisePersonalData(JSON.parse(text));
    } catch (failure) {
      if (strict) throw failure;
      if (failure instanceof Error && failure.message === NEWER_PERSONAL_DATA) throw failure;
      return emptyPersonalData();
    }
    if (adopt) {
      storage.setItem(PERSONAL_DATA_OWNER_KEY, id);
      storage.setItem(scopedKey(PERSONAL_DATA_KEY, id), JSON.stringify(document));
    }
    return document;
  }

  function readPreferences(accountId: string, strict: boolean): LibraryPreferencesV1 {
    const text = storage.getItem(scopedKey(LIBRARY_PREFERENCES_KEY, account(accountId)));
    if (text === null) return emptyLibraryPreferences();
    let raw: unknown;
    try {
      raw = JSON.parse(text);
    } catch (failure) {
      if (strict) throw failure;
      return emptyLibraryPreferences();
    }
    if (strict && (!isRecord(raw) || raw.schema !== LIBRARY_PREFERENCES_SCHEMA || raw.version !== 1)) throw new Error('unrecognised preferences');
    return normaliseLibraryPreferences(raw);
  }

  function updateStored<T>(
    accountId: string,
    prefix: string,
    read: (id: string) => T,
    normalise: (raw: unknown) => T,
    change: (latest: T) => T,
  ): Promise<Stored<T>> {
    return forAccount(accountId, WORKSPACE_MESSAGES.localAccountRequired, (id) =>
      chains.run(id, () => {
        const latest = read(id);
        const next = changedFrom(latest, change, normalise);
        if (next === null) return { accountId: id, document: latest, written: false };
        storage.setItem(scopedKey(prefix, id), JSON.stringify(next));
        return { accountId: id, document: next, written: true };
      }),
    );
  }

  const updatePersonalData: LocalWorkspace['updatePersonalData'] = (accountId, change) =>
    updateStored(accountId, PERSONAL_DATA_KEY, (id) => readPersonal(id, false), normalisePersonalData, change);
  const updateLibraryPreferences: LocalWorkspace['updateLibraryPreferences'] = (accountId, change) =>
    updateStored(accountId, LIBRARY_PREFERENCES_KEY, (id) => readPreferences(id, false), normaliseLibraryPreferences, change);
  const favoritesStore: FavoritesStore = {
    read: (id) => readPreferences(id, false),
    update: async (id, change) => (await updateLibraryPreferences(id, change)).document,
  };

  const workspace: LocalWorkspace = {
    readPersonalData: (accountId) => readPersonal(accountId, false),
    readPersonalDataStrict: (accountId) => readPersonal(accountId, true),
    updatePersonalData,
    readLibraryPreferences: (accountId) => readPreferences(accountId, false),
    readLibraryPreferencesStrict: (accountId) => readPreferences(accountId, true),
    updateLibraryPreferences,
    syncLibraryPreferences: (accountId) => syncLibraryPreferences(accountId, favoritesStore, favoritesBackend()),
    favoritesBackend,
    onChangeElsewhere(listener) {
      if (!storageEvents) return () => undefined;
      const heard = (event: { key: string | null; storageArea?: unknown }) => {
        if (event.storageArea !== undefined && event.storageArea !== null && event.storageArea !== storage) return;
        const change = changeOfKey(event.key);
        if (change) listener(change);
      };
      storageEvents.addEventListener('storage', heard);
      return () => storageEvents.removeEventListener('storage', heard);
    },
    readHtmlReaderSettings(scope) {
      if (!scope) return {};
      try {
        return readReaderSettingsValue(parse(storage.getItem(READER_SETTINGS_PREFIX + encodeURIComponent(scope)))) ?? {};
      } catch {
        return {};
      }
    },
    async writeHtmlReaderSettings(scope, settings) {
      storage.setItem(READER_SETTINGS_PREFIX + encodeURIComponent(scope), JSON.stringify(settings));
    },
    readLegacyMigration(accountId, knownContentIds) {
      const id = account(accountId);
      const owner = storage.getItem(LEGACY_MIGRATED_KEY);
      if (storage.getItem(scopedKey(LEGACY_MIGRATED_KEY, id)) === 'true' || (owner && owner !== id))
        return { compositions: [], migratedItems: 0, unavailableItems: 0 };
      return readLegacyPlaylists(storage.getItem(LEGACY_PLAYLISTS_KEY), knownContentIds);
    },
    completeLegacyMigration(accountId) {
      const id = account(accountId);
      storage.setItem(LEGACY_MIGRATED_KEY, id);
      storage.setItem(scopedKey(LEGACY_MIGRATED_KEY, id), 'true');
    },
    cleanupObsoleteState() {
      for (const key of OBSOLETE_KEYS) storage.removeItem(key);
    },
    collectReaderSettings(accountId) {
      const id = account(accountId);
      const owner = storage.getItem(READER_SETTINGS_OWNER_KEY);
      if (owner && owner !== id) return {};
      if (!owner) storage.setItem(READER_SETTINGS_OWNER_KEY, id);
      const collected: Record<string, HtmlReaderSettings> = {};
      for (let index = 0; index < storage.length; index++) {
        const key = storage.key(index);
        if (!key?.startsWith(READER_SETTINGS_PREFIX)) continue;
        let scope: string;
        try {
          scope = decodeURIComponent(key.slice(READER_SETTINGS_PREFIX.length));
        } catch {
          continue;
        }
        // A scope the host would refuse would block this account's migration at every start.
        if (!scope || !isHostIdentifier(scope)) continue;
        try {
          const settings = readReaderSettingsValue(parse(storage.getItem(key)));
          if (settings) collected[scope] = settings;
        } catch {
          // not JSON: left behind
        }
      }
      return collected;
    },
  };
  return workspace;
}

// ---------------------------------------------------------------------------------------------
// The vault-backed workspace (desktop)

export interface VaultWorkspaceOptions {
  adapter: StructuredDataAdapter;
  local: LocalWorkspace;
  /** The account's browser-store catalogue cache in the vault's form, taken along by the migration. */
  legacyCatalogueCache?: (accountId: string) => Promise<DesktopCatalogueCacheRecord | null>;
}

export interface VaultWorkspace extends UserWorkspace, AccountPreparation {
  /** Runs a task in the account's write chain (the catalogue cache uses it). */
  enqueue<T>(accountId: string, task: () => Promise<T>): Promise<T>;
  activeAccount(): string | null;
}

type Prepared = { personalData: PersonalDataV1; libraryPreferences: LibraryPreferencesV1; readerDocumentSettings: Record<string, HtmlReaderSettings> };

const copy = <T>(value: T): T => structuredClone(value);

export function createVaultWorkspace({ adapter, local, legacyCatalogueCache }: VaultWorkspaceOptions): VaultWorkspace {
  const prepared = new Map<string, Prepared>();
  const preparing = new Map<string, Promise<void>>();
  const chains = createAccountChains();
  let active: string | null = null;
  let storageChecked = false;

  function account(accountId: string): string {
    const trimmed = accountId.trim();
    if (!trimmed) throw new Error(WORKSPACE_MESSAGES.vaultAccountRequired);
    return trimmed;
  }

  function preparedOf(accountId: string): Prepared {
    const found = prepared.get(account(accountId));
    if (!found) throw new Error(WORKSPACE_MESSAGES.notPrepared);
    return found;
  }

  const enqueue = <T>(accountId: string, task: () => Promise<T>): Promise<T> => chains.run(accountId, task);

  function keep(id: string, snapshot: AccountSnapshot) {
    if (!snapshot.personalData || !snapshot.libraryPreferences) throw new Error(WORKSPACE_MESSAGES.essentialsMissing);
    prepared.set(id, {
      personalData: copy(snapshot.personalData),
      libraryPreferences: copy(snapshot.libraryPreferences),
      readerDocumentSettings: copy(snapshot.readerDocumentSettings ?? {}),
    });
    active = id;
  }

  const migrated = (snapshot: AccountSnapshot, state: 'pending' | 'completed') =>
    snapshot.migration?.state === state && snapshot.migration.version === MIGRATION_VERSION;

  async function migrate(id: string): Promise<void> {
    if (!storageChecked) {
      const status = await adapter.status();
      if (!status.ready || !(status.schemaVersion >= 1)) throw new Error(WORKSPACE_MESSAGES.notReady);
      storageChecked = true;
    }
    const loaded = await adapter.loadAccount(id);
    if (migrated(loaded, 'completed')) return keep(id, loaded);

    try {
      local.readPersonalDataStrict(id);
    } catch {
      throw new Error(WORKSPACE_MESSAGES.unreadablePersonalData);
    }
    try {
      local.readLibraryPreferencesStrict(id);
    } catch {
      throw new Error(WORKSPACE_MESSAGES.unreadableFavorites);
    }
    const snapshot: Required<DesktopAccountImport> = {
      personalData: local.readPersonalData(id),
      libraryPreferences: local.readLibraryPreferences(id),
      readerDocumentSettings: local.collectReaderSettings(id),
      catalogueCache: (await legacyCatalogueCache?.(id)) ?? null,
    };
    await adapter.importAccount(id, MIGRATION_VERSION, snapshot);

    const imported = await adapter.loadAccount(id);
    const same = (['personalData', 'libraryPreferences', 'readerDocumentSettings', 'catalogueCache'] as const).every(
      (part) => canonicalText(imported[part]) === canonicalText(snapshot[part]),
    );
    if (!imported.personalData || !imported.libraryPreferences || !same || !migrated(imported, 'pending'))
      throw new Error(WORKSPACE_MESSAGES.verificationFailed);

    await adapter.confirmMigration(id, MIGRATION_VERSION);
    const confirmed = await adapter.loadAccount(id);
    if (!migrated(confirmed, 'completed')) throw new Error(WORKSPACE_MESSAGES.confirmationFailed);
    keep(id, confirmed);
  }

  async function mirror(task: () => Promise<unknown>) {
    try {
      await task();
    } catch {
      // the mirror is best effort; the vault holds the data
    }
  }

  // Both documents go to the vault on every write: the one changed, built in the chain from the
  // copy in memory (which every accepted write updates), and the other as it is.
  type Part = 'personalData' | 'libraryPreferences';
  const parts: { [K in Part]: { normalise(raw: unknown): Prepared[K]; mirror(id: string, document: Prepared[K]): Promise<unknown> } } = {
    personalData: { normalise: normalisePersonalData, mirror: (id, document) => local.updatePersonalData(id, () => document) },
    libraryPreferences: { normalise: normaliseLibraryPreferences, mirror: (id, document) => local.updateLibraryPreferences(id, () => document) },
  };

  function updatePart<K extends Part>(accountId: string, part: K, change: (latest: Prepared[K]) => Prepared[K]): Promise<Stored<Prepared[K]>> {
    return forAccount(accountId, WORKSPACE_MESSAGES.vaultAccountRequired, (id) =>
      enqueue(id, async () => {
        const state = preparedOf(id);
        const latest = copy(state[part]);
        const next = changedFrom(latest, change, parts[part].normalise);
        if (next === null) return { accountId: id, document: latest, written: false };
        const documents = { personalData: state.personalData, libraryPreferences: state.libraryPreferences, [part]: next };
        await adapter.replaceAccount(id, documents.personalData, documents.libraryPreferences);
        state[part] = copy(next);
        await mirror(() => parts[part].mirror(id, next));
        return { accountId: id, document: copy(next), written: true };
      }),
    );
  }

  const favoritesStore: FavoritesStore = {
    read: (id) => copy(preparedOf(id).libraryPreferences),
    update: async (id, change) => (await updatePart(id, 'libraryPreferences', change)).document,
  };

  return {
    enqueue,
    activeAccount: () => active,

    async prepareAccount(accountId) {
      const id = account(accountId);
      if (prepared.has(id)) {
        active = id;
        return;
      }
      const running = preparing.get(id);
      if (running) return running;
      const started = migrate(id).finally(() => preparing.delete(id));
      preparing.set(id, started);
      return started;
    },

    clearActiveAccount() {
      active = null;
    },

    readPersonalData: (accountId) => copy(preparedOf(accountId).personalData),
    readLibraryPreferences: (accountId) => copy(preparedOf(accountId).libraryPreferences),

    updatePersonalData: (accountId, change) => updatePart(accountId, 'personalData', change),
    updateLibraryPreferences: (accountId, change) => updatePart(accountId, 'libraryPreferences', change),

    // Only the local steps run in the account's chain; the backend's answers are awaited outside
    // it, so a practice saved meanwhile does not wait for the network.
    async syncLibraryPreferences(accountId) {
      const id = account(accountId);
      const mirrored = await enqueue(id, async () => {
        const preferences = preparedOf(id).libraryPreferences;
        try {
          await local.updateLibraryPreferences(id, () => preferences);
          return true;
        } catch {
          return false;
        }
      });
      if (!mirrored)
        return {
          accountId: id,
          preferences: copy(preparedOf(id).libraryPreferences),
          remoteAvailable: false,
          remoteUpdated: false,
          error: WORKSPACE_MESSAGES.mirrorUnavailable,
        };
      return syncLibraryPreferences(id, favoritesStore, local.favoritesBackend());
    },

    onChangeElsewhere: () => () => undefined, // one page holds the vault

    readHtmlReaderSettings(scope) {
      if (!scope || active === null) return {};
      const found = prepared.get(active)?.readerDocumentSettings[scope];
      return found ? copy(found) : {};
    },

    writeHtmlReaderSettings(scope, settings) {
      const id = active;
      if (id === null) return local.writeHtmlReaderSettings(scope, settings);
      return enqueue(id, async () => {
        await adapter.saveReaderDocumentSetting(id, scope, settings);
        preparedOf(id).readerDocumentSettings[scope] = copy(settings);
        await mirror(() => local.writeHtmlReaderSettings(scope, settings));
      });
    },

    readLegacyMigration: (accountId, known) => local.readLegacyMigration(accountId, known),
    completeLegacyMigration: (accountId) => local.completeLegacyMigration(accountId),
    cleanupObsoleteState: () => local.cleanupObsoleteState(),
  };
}

/** In-memory Storage: the web view's local storage where there is none (tests, a refused store). */
export function createMemoryStorage(): KeyStore & { items: Map<string, string> } {
  const items = new Map<string, string>();
  return {
    items,
    get length() {
      return items.size;
    },
    key: (index) => [...items.keys()][index] ?? null,
    getItem: (key) => items.get(key) ?? null,
    setItem: (key, value) => void items.set(key, String(value)),
    removeItem: (key) => void items.delete(key),
  };
}
