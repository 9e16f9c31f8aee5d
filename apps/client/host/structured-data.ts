// The client's only way to the vault: one function per vault command of the host. Each builds the
// `request` object field by field in the host's order, so what travels is predictable and testable.

import type { HostBridge } from './runtime';
import type {
  AccountSnapshot,
  DesktopAccountImport,
  DesktopCatalogueCacheRecord,
  DeviceBootstrapRecord,
  HtmlReaderSettings,
  JournalSyncConsent,
  JournalSyncConsentChoice,
  KeepOfflineChange,
  KeepOfflineEntry,
  LibraryPreferencesV1,
  PersonalDataV1,
  StorageStatus,
} from './records';

export const UNEXPECTED_STORAGE_ANSWER = 'Le stockage Desktop a répondu de façon inattendue.';

/** A refused vault command. `message` is the host's own text when it gave one, ready to show. */
export class HostCommandError extends Error {
  override readonly name = 'HostCommandError';

  constructor(
    readonly command: string,
    message: string,
    options?: ErrorOptions,
  ) {
    super(message, options);
  }
}

export interface StructuredDataAdapter {
  status(): Promise<StorageStatus>;
  loadAccount(accountId: string): Promise<AccountSnapshot>;
  importAccount(accountId: string, migrationVersion: number, snapshot: DesktopAccountImport): Promise<void>;
  confirmMigration(accountId: string, migrationVersion: number): Promise<void>;
  replaceAccount(accountId: string, personalData: PersonalDataV1, libraryPreferences: LibraryPreferencesV1): Promise<void>;
  saveReaderDocumentSetting(accountId: string, scope: string, settings: HtmlReaderSettings): Promise<void>;
  replaceCatalogueCache(accountId: string, cache: DesktopCatalogueCacheRecord | null): Promise<void>;
  readSyncCheckpoint(accountId: string, collection: string): Promise<string | null>;
  writeSyncCheckpoint(accountId: string, collection: string, cursor: string): Promise<void>;
  readDeviceBootstrap(accountId: string): Promise<DeviceBootstrapRecord | null>;
  writeDeviceBootstrap(accountId: string, record: DeviceBootstrapRecord): Promise<void>;
  listResourceKeepOffline(accountId: string): Promise<KeepOfflineEntry[]>;
  applyResourceKeepOffline(accountId: string, change: KeepOfflineChange): Promise<void>;
  readJournalSyncConsent(accountId: string): Promise<JournalSyncConsent>;
  writeJournalSyncConsent(accountId: string, consent: JournalSyncConsentChoice): Promise<void>;
}

/**
 * `invoke` is called unbound: pass `(command, args) => bridge.invoke(command, args)` when the
 * bridge's method needs its object.
 */
export function createStructuredDataAdapter(invoke: HostBridge['invoke']): StructuredDataAdapter {
  async function call<T>(command: string, request?: Record<string, unknown>): Promise<T> {
    try {
      // The status command takes no argument at all, not even an empty object.
      const answer = request === undefined ? await invoke(command) : await invoke(command, { request });
      return answer as T;
    } catch (rejection) {
      // The host rejects with its message as a plain string; anything else is a broken bridge.
      if (typeof rejection === 'string') throw new HostCommandError(command, rejection);
      throw new HostCommandError(command, UNEXPECTED_STORAGE_ANSWER, { cause: rejection });
    }
  }

  async function write(command: string, request: Record<string, unknown>): Promise<void> {
    await call<null>(command, request);
  }

  return {
    status: () => call('desktop_storage_status'),
    loadAccount: (accountId) => call('desktop_load_account_data', { accountId }),
    importAccount: (accountId, migrationVersion, snapshot) =>
      write('desktop_import_account_data', { accountId, migrationVersion, snapshot }),
    confirmMigration: (accountId, migrationVersion) =>
      write('desktop_confirm_account_migration', { accountId, migrationVersion }),
    replaceAccount: (accountId, personalData, libraryPreferences) =>
      write('desktop_replace_account_data', { accountId, personalData, libraryPreferences }),
    saveReaderDocumentSetting: (accountId, scope, settings) =>
      write('desktop_save_reader_document_setting', { accountId, scope, settings }),
    replaceCatalogueCache: (accountId, cache) => write('desktop_replace_catalogue_cache', { accountId, cache }),
    readSyncCheckpoint: (accountId, collection) => call('desktop_read_sync_checkpoint', { accountId, collection }),
    writeSyncCheckpoint: (accountId, collection, cursor) =>
      write('desktop_write_sync_checkpoint', { accountId, collection, cursor }),
    readDeviceBootstrap: (accountId) => call('desktop_read_device_bootstrap', { accountId }),
    writeDeviceBootstrap: (accountId, record) => write('desktop_write_device_bootstrap', { accountId, record }),
    listResourceKeepOffline: (accountId) => call('desktop_list_resource_keep_offline', { accountId }),
    applyResourceKeepOffline: (accountId, change) =>
      write('desktop_apply_resource_keep_offline', { accountId, change }),
    readJournalSyncConsent: (accountId) => call('desktop_read_journal_sync_consent', { accountId }),
    writeJournalSyncConsent: (accountId, consent) =>
      write('desktop_write_journal_sync_consent', { accountId, consent }),
  };
}
