// Records exchanged with the host's vault commands, named and shaped exactly as they travel over
// the command door (camelCase keys). Documents that carry their own schema and version keep them,
// so whatever is stored can be recognised again by a later client.

import type { DesktopCatalogueCacheRecord } from '../content/catalogue-cache';
import type { PersonalComposition, PersonalCompositionItem } from '../content/personal-compositions';
import type { BackgroundMode, HtmlReaderSettings, IastMode, ReaderSettings, TocDepth } from '../reader/model/reader-settings';

// The model owns these shapes; the vault's commands carry them as they are.
export type { BackgroundMode, DesktopCatalogueCacheRecord, HtmlReaderSettings, IastMode, PersonalComposition, PersonalCompositionItem, ReaderSettings, TocDepth };

export const PERSONAL_DATA_SCHEMA = 'vorameline.personal-data';
export const LIBRARY_PREFERENCES_SCHEMA = 'vorameline.library-preferences';
/** The only migration version the vault knows. */
export const MIGRATION_VERSION = 1;
/** The only device bootstrap record version the vault knows. */
export const DEVICE_BOOTSTRAP_VERSION = 1;
export const DATABASE_FILENAME = 'quillore-desktop-v1.db';
/** Collection under which the vault keeps an account's migration state among the sync checkpoints. */
export const MIGRATION_COLLECTION = 'legacy-web-structured-v1';

export interface PersonalDataV1 {
  schema: typeof PERSONAL_DATA_SCHEMA;
  version: 1;
  compositions: PersonalComposition[];
  readerSettings: ReaderSettings;
  acknowledgedNewContentIds: string[];
  acknowledgedContentVersions: Record<string, string>;
}

export type LibraryFavoriteKind = 'content' | 'official_practice' | 'personal_practice';
export type LibraryFavoriteOrigin = 'official' | 'personal';

export interface LibraryFavoriteState {
  key: string;
  kind: LibraryFavoriteKind;
  id: string;
  titleSnapshot: string;
  origin: LibraryFavoriteOrigin;
  favorite: boolean;
  updatedAt: string;
}

export interface LibraryPreferencesV1 {
  schema: typeof LIBRARY_PREFERENCES_SCHEMA;
  version: 1;
  favorites: LibraryFavoriteState[];
}

export interface DesktopAccountImport {
  personalData: PersonalDataV1;
  libraryPreferences: LibraryPreferencesV1;
  readerDocumentSettings: Record<string, HtmlReaderSettings>;
  catalogueCache?: DesktopCatalogueCacheRecord | null;
}

export type MigrationState = 'pending' | 'completed';

export interface AccountMigration {
  version: number;
  state: MigrationState;
}

/** What the vault holds for one account; a null document means the account never stored one. */
export interface AccountSnapshot {
  personalData: PersonalDataV1 | null;
  libraryPreferences: LibraryPreferencesV1 | null;
  readerDocumentSettings: Record<string, HtmlReaderSettings>;
  catalogueCache: DesktopCatalogueCacheRecord | null;
  migration: AccountMigration | null;
}

export interface StorageStatus {
  ready: boolean;
  schemaVersion: number;
  databaseFilename: string;
  deviceId: string;
}

export type DeviceBootstrapPhase = 'in_progress' | 'completed' | 'completed_with_failures' | 'interrupted';

export interface DeviceBootstrapRecord {
  phase: DeviceBootstrapPhase;
  version: typeof DEVICE_BOOTSTRAP_VERSION;
  requestedResourceIds: string[];
  failedResourceIds: string[];
  updatedAt: string;
  completedAt: string | null;
}

export interface KeepOfflineValue {
  keepOffline: boolean;
}

/** Same shape as a change record of the backend's feed, so such a record can be passed unchanged. */
export type KeepOfflineChange =
  | { entityId: string; operation: 'upsert'; value: KeepOfflineValue }
  | { entityId: string; operation: 'delete'; value?: null };

export interface KeepOfflineEntry {
  resourceId: string;
  keepOffline: boolean;
}

/** "unknown" until the member has chosen on this device. */
export type JournalSyncConsent = 'enabled' | 'disabled' | 'unknown';
export type JournalSyncConsentChoice = Exclude<JournalSyncConsent, 'unknown'>;
