// An in-memory vault for client tests under Node, with no window: per account, the records the
// native host keeps, answered in its shapes and key orders, with the migration it enforces and the
// refusals the client meets. The host's finer rules on what it stores (sizes, enumerations,
// duplicate rows, damaged rows) are the host's own tests' business, not this stand-in's.
//
// Arguments go through JSON on the way in, as over the real command door, so nothing the caller
// keeps a reference to can change what is stored, and `undefined` fields arrive absent.

import { isRecord, trimmed } from '../content/json-values';
import { normalisePersonalData } from '../library/account/personal-data';
import { isHostIdentifier, readReaderSettingsValue } from '../library/account/workspace';
import type { HostBridge } from './runtime';
import {
  DATABASE_FILENAME,
  MIGRATION_VERSION,
  type AccountSnapshot,
  type DesktopAccountImport,
  type DesktopCatalogueCacheRecord,
  type DeviceBootstrapRecord,
  type HtmlReaderSettings,
  type JournalSyncConsentChoice,
  type KeepOfflineEntry,
  type LibraryPreferencesV1,
  type MigrationState,
  type PersonalDataV1,
  type StorageStatus,
} from './records';

/** The host's messages that this stand-in answers, word for word. */
export const VAULT_MESSAGES = {
  invalidData: 'les données structurées locales sont invalides',
  accountRequired: 'l’identifiant de compte est obligatoire',
  migrationAlreadyConfirmed: 'la migration structurée Desktop est déjà confirmée pour ce compte',
  migrationNotConfirmed: 'la migration structurée Desktop doit être confirmée avant cette écriture',
  migrationStateInvalid: 'l’état de migration structurée Desktop est invalide',
  keepOfflineChangeInvalid: 'changement keepOffline local invalide',
} as const;

const SCHEMA_VERSION = 2;
const CURSOR_MAX_BYTES = 128;

/** What the vault keeps for one account, documents already in the form a load answers them. */
export interface FakeAccountState {
  personalData: PersonalDataV1 | null;
  libraryPreferences: LibraryPreferencesV1 | null;
  readerDocumentSettings: Map<string, HtmlReaderSettings>;
  catalogueCache: DesktopCatalogueCacheRecord | null;
  migration: MigrationState | null;
  cursors: Map<string, string>;
  deviceBootstrap: DeviceBootstrapRecord | null;
  keepOffline: Map<string, boolean>;
  journalSyncConsent: JournalSyncConsentChoice | null;
}

/** Open to tests: they may look at what was stored, or close the vault. */
export interface FakeHostState {
  /** The message every vault command answers, or null while the vault is open. */
  unavailable: string | null;
  deviceId: string;
  /** Keyed by the account id as sent, untrimmed. */
  accounts: Map<string, FakeAccountState>;
}

export interface FakeHost extends HostBridge {
  state: FakeHostState;
}

export function createFakeHost(options: { deviceId?: string } = {}): FakeHost {
  const state: FakeHostState = {
    unavailable: null,
    deviceId: options.deviceId ?? globalThis.crypto.randomUUID(),
    accounts: new Map(),
  };
  const commands = commandTable(state);

  // Every command that names an account checks its id before anything else.
  const accountOf = (accountId: string): FakeAccountState => {
    if (!isHostIdentifier(accountId)) refuse(VAULT_MESSAGES.accountRequired);
    let account = state.accounts.get(accountId);
    if (!account) state.accounts.set(accountId, (account = emptyAccount()));
    return account;
  };

  return {
    state,
    invoke: async (command, args) => {
      const entry = commands.get(command);
      if (!entry) refuse(`command ${command} not found`);
      const request = entry.request && decodedRequest(command, args, entry.request);
      if (state.unavailable !== null) refuse(state.unavailable);
      const answer = entry.body(request as never, request && accountOf(request.accountId as string));
      return answer ?? null;
    },
  };
}

// The host rejects with its bare message.
function refuse(message: string): never {
  throw message;
}

// ---------------------------------------------------------------------------------------------
// Argument decoding, worded like the host's command layer; records inside the request are taken
// as they come.

type Field = 'text' | 'integer' | 'record' | 'optional';

interface RequestShape {
  name: string;
  fields: Record<string, Field>;
}

type Args = Record<string, unknown> | undefined;

function decodedRequest(command: string, args: Args, shape: RequestShape): Record<string, unknown> {
  const wire = (args === undefined ? {} : JSON.parse(JSON.stringify(args))) as Record<string, unknown>;
  const prefix = `invalid args \`request\` for command \`${command}\`: `;
  if (!Object.hasOwn(wire, 'request')) refuse(`${prefix}command ${command} missing required key request`);
  const problem = decode(wire.request, shape);
  if (problem) refuse(prefix + problem);
  return wire.request as Record<string, unknown>;
}

/** The first problem met, in the order the host meets it, or null when the request fits. */
function decode(request: unknown, shape: RequestShape): string | null {
  if (!isRecord(request)) return mismatch(request, `struct ${shape.name}`);
  // Present fields are checked as they come; missing ones only once the whole object was read.
  for (const [key, value] of Object.entries(request)) {
    const field = shape.fields[key];
    if (field === 'text' && typeof value !== 'string') return mismatch(value, 'a string');
    if (field === 'integer' && !Number.isInteger(value)) return mismatch(value, 'i64');
  }
  const missing = Object.entries(shape.fields).find(([key, field]) => field !== 'optional' && !Object.hasOwn(request, key));
  return missing ? `missing field \`${missing[0]}\`` : null;
}

function mismatch(found: unknown, expected: string): string {
  return `invalid type: ${describe(found)}, expected ${expected}`;
}

function describe(value: unknown): string {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'number') return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === 'string') return `string ${JSON.stringify(value)}`;
  return Array.isArray(value) ? 'sequence' : 'map';
}

// ---------------------------------------------------------------------------------------------
// Stored forms: what the vault gives back, in its column order

/** The record's keys in the given order; optional columns without a value are left out. */
function columns<T extends object>(value: T, keys: readonly (keyof T & string)[]): T {
  return Object.fromEntries(keys.filter((key) => value[key] != null).map((key) => [key, value[key]])) as T;
}

// Text keys as the vault orders them: by the bytes of their UTF-8.
function sortedObject<T>(entries: Iterable<[string, T]>): Record<string, T> {
  return Object.fromEntries([...entries].sort(([a], [b]) => Buffer.compare(Buffer.from(a), Buffer.from(b))));
}

const storedPersonalData = (document: PersonalDataV1): PersonalDataV1 => ({
  ...columns(document, [
    'schema', 'version', 'compositions', 'readerSettings', 'acknowledgedNewContentIds', 'acknowledgedContentVersions',
  ]),
  compositions: document.compositions.map((practice) => ({
    ...columns(practice, ['id', 'title', 'items', 'createdAt', 'updatedAt']),
    items: practice.items.map((item) => columns(item, ['id', 'contentId', 'titleSnapshot', 'versionSeen', 'legacyKey'])),
  })),
  readerSettings: columns(document.readerSettings, [
    'fontScale', 'lineHeight', 'sideMarginPercent', 'backgroundMode', 'tocDepth', 'autoSpeedIndex',
  ]),
  acknowledgedContentVersions: sortedObject(Object.entries(document.acknowledgedContentVersions)),
});

const storedLibraryPreferences = (document: LibraryPreferencesV1): LibraryPreferencesV1 => ({
  ...columns(document, ['schema', 'version', 'favorites']),
  favorites: document.favorites.map((entry) =>
    columns(entry, ['key', 'kind', 'id', 'titleSnapshot', 'origin', 'favorite', 'updatedAt']),
  ),
});

const storedReaderSettings = (settings: HtmlReaderSettings): HtmlReaderSettings => ({
  layers: sortedObject(Object.entries(settings.layers)),
  iastMode: settings.iastMode,
});

const storedCache = (cache: DesktopCatalogueCacheRecord | null): DesktopCatalogueCacheRecord | null =>
  cache && columns(cache, ['savedAt', 'catalogueJson', 'categoriesJson']);

const storedBootstrap = (entry: DeviceBootstrapRecord): DeviceBootstrapRecord => ({
  ...columns(entry, ['phase', 'version', 'requestedResourceIds', 'failedResourceIds', 'updatedAt']),
  completedAt: entry.completedAt ?? null,
});

// Answers are fresh copies: a caller editing one must not edit the vault.
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

// ---------------------------------------------------------------------------------------------
// The refusals the client meets

function checkPersonalData(document: PersonalDataV1): void {
  try {
    normalisePersonalData(document);
  } catch {
    refuse(VAULT_MESSAGES.invalidData);
  }
}

function checkReaderSettings(settings: HtmlReaderSettings): void {
  if (readReaderSettingsValue(settings) === null) refuse(VAULT_MESSAGES.invalidData);
}

function checkCache(cache: DesktopCatalogueCacheRecord | null): void {
  if (cache !== null && !trimmed(cache.savedAt)) refuse(VAULT_MESSAGES.invalidData);
}

function checkConfirmed(account: FakeAccountState): void {
  if (account.migration !== 'completed') refuse(VAULT_MESSAGES.migrationNotConfirmed);
}

function checkMigrationVersion(version: number): void {
  if (version !== MIGRATION_VERSION) refuse(VAULT_MESSAGES.migrationStateInvalid);
}

// ---------------------------------------------------------------------------------------------
// Commands

interface Command {
  /** Shape of the `request` argument; absent for a command that takes no argument. */
  request?: RequestShape;
  /** Runs once the request's account id passed; a write answers nothing, which travels as null. */
  body: (request: never, account: FakeAccountState | undefined) => unknown;
}

/** A command whose request names an account, and what it does with that account's records. */
function onAccount<R>(name: string, fields: Record<string, Field>, body: (request: R, account: FakeAccountState) => unknown): Command {
  return {
    request: { name, fields: { accountId: 'text', ...fields } },
    body: (request, account) => body(request, account as FakeAccountState),
  };
}

type Request<T = unknown> = T & { accountId: string };
type AccountDocuments = { personalData: PersonalDataV1; libraryPreferences: LibraryPreferencesV1 };
type ChangeRequest = Request<{ change: { entityId: string; operation: string; value?: { keepOffline: boolean } | null } }>;

function commandTable(state: FakeHostState): Map<string, Command> {
  const commands: Record<string, Command> = {
    desktop_storage_status: {
      body: (): StorageStatus => ({
        ready: true,
        schemaVersion: SCHEMA_VERSION,
        databaseFilename: DATABASE_FILENAME,
        deviceId: state.deviceId,
      }),
    },
    desktop_load_account_data: onAccount('LoadAccountRequest', {}, (_, account) => {
      const snapshot: AccountSnapshot = {
        personalData: account.personalData,
        libraryPreferences: account.libraryPreferences,
        readerDocumentSettings: sortedObject(account.readerDocumentSettings),
        catalogueCache: account.catalogueCache,
        migration: account.migration && { version: MIGRATION_VERSION, state: account.migration },
      };
      return copy(snapshot);
    }),
    desktop_import_account_data: onAccount(
      'ImportAccountRequest',
      { migrationVersion: 'integer', snapshot: 'record' },
      ({ migrationVersion, snapshot }: Request<{ migrationVersion: number; snapshot: DesktopAccountImport }>, account) => {
        const cache = snapshot.catalogueCache ?? null;
        const settings = Object.entries(snapshot.readerDocumentSettings);
        checkMigrationVersion(migrationVersion);
        checkPersonalData(snapshot.personalData);
        for (const [, value] of settings) checkReaderSettings(value);
        checkCache(cache);
        if (account.migration === 'completed') refuse(VAULT_MESSAGES.migrationAlreadyConfirmed);
        account.personalData = storedPersonalData(snapshot.personalData);
        account.libraryPreferences = storedLibraryPreferences(snapshot.libraryPreferences);
        account.readerDocumentSettings = new Map(settings.map(([scope, value]) => [scope, storedReaderSettings(value)]));
        account.catalogueCache = storedCache(cache);
        account.migration = 'pending';
      },
    ),
    desktop_confirm_account_migration: onAccount(
      'ConfirmMigrationRequest',
      { migrationVersion: 'integer' },
      ({ migrationVersion }: Request<{ migrationVersion: number }>, account) => {
        checkMigrationVersion(migrationVersion);
        if (account.migration !== 'pending') refuse(VAULT_MESSAGES.migrationStateInvalid);
        account.migration = 'completed';
      },
    ),
    desktop_replace_account_data: onAccount(
      'ReplaceAccountRequest',
      { personalData: 'record', libraryPreferences: 'record' },
      ({ personalData, libraryPreferences }: Request<AccountDocuments>, account) => {
        checkConfirmed(account);
        checkPersonalData(personalData);
        account.personalData = storedPersonalData(personalData);
        account.libraryPreferences = storedLibraryPreferences(libraryPreferences);
      },
    ),
    desktop_save_reader_document_setting: onAccount(
      'SaveReaderDocumentSettingRequest',
      { scope: 'text', settings: 'record' },
      ({ scope, settings }: Request<{ scope: string; settings: HtmlReaderSettings }>, account) => {
        checkReaderSettings(settings);
        checkConfirmed(account);
        account.readerDocumentSettings.set(scope, storedReaderSettings(settings));
      },
    ),
    desktop_replace_catalogue_cache: onAccount(
      'ReplaceCatalogueCacheRequest',
      { cache: 'optional' },
      ({ cache = null }: Request<{ cache?: DesktopCatalogueCacheRecord | null }>, account) => {
        checkCache(cache);
        checkConfirmed(account);
        account.catalogueCache = storedCache(cache);
      },
    ),
    desktop_read_sync_checkpoint: onAccount(
      'ReadSyncCheckpointRequest',
      { collection: 'text' },
      ({ collection }: Request<{ collection: string }>, account) => account.cursors.get(collection),
    ),
    desktop_write_sync_checkpoint: onAccount(
      'WriteSyncCheckpointRequest',
      { collection: 'text', cursor: 'text' },
      ({ collection, cursor }: Request<{ collection: string; cursor: string }>, account) => {
        const fits = isHostIdentifier(cursor) && new TextEncoder().encode(cursor).length <= CURSOR_MAX_BYTES;
        if (!fits) refuse(VAULT_MESSAGES.invalidData);
        account.cursors.set(collection, cursor);
      },
    ),
    desktop_read_device_bootstrap: onAccount('LoadAccountRequest', {}, (_, account) => copy(account.deviceBootstrap)),
    desktop_write_device_bootstrap: onAccount(
      'WriteDeviceBootstrapRequest',
      { record: 'record' },
      ({ record }: Request<{ record: DeviceBootstrapRecord }>, account) => {
        account.deviceBootstrap = storedBootstrap(record);
      },
    ),
    desktop_list_resource_keep_offline: onAccount('LoadAccountRequest', {}, (_, account): KeepOfflineEntry[] =>
      Object.entries(sortedObject(account.keepOffline)).map(([resourceId, keepOffline]) => ({ resourceId, keepOffline })),
    ),
    desktop_apply_resource_keep_offline: onAccount(
      'ApplyKeepOfflineRequest',
      { change: 'record' },
      ({ change }: ChangeRequest, account) => {
        if (change.operation === 'upsert' && change.value) account.keepOffline.set(change.entityId, change.value.keepOffline);
        else if (change.operation === 'delete' && change.value == null) account.keepOffline.delete(change.entityId);
        else refuse(VAULT_MESSAGES.keepOfflineChangeInvalid);
      },
    ),
    desktop_read_journal_sync_consent: onAccount('LoadAccountRequest', {}, (_, account) =>
      account.journalSyncConsent ?? 'unknown',
    ),
    desktop_write_journal_sync_consent: onAccount(
      'WriteJournalSyncConsentRequest',
      { consent: 'text' },
      ({ consent }: Request<{ consent: string }>, account) => {
        if (consent !== 'enabled' && consent !== 'disabled') refuse(VAULT_MESSAGES.invalidData);
        account.journalSyncConsent = consent;
      },
    ),
  };
  return new Map(Object.entries(commands));
}

function emptyAccount(): FakeAccountState {
  return {
    personalData: null,
    libraryPreferences: null,
    readerDocumentSettings: new Map(),
    catalogueCache: null,
    migration: null,
    cursors: new Map(),
    deviceBootstrap: null,
    keepOffline: new Map(),
    journalSyncConsent: null,
  };
}
