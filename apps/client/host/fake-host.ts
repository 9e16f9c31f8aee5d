// An in-memory host answering the vault commands the way the native host does: same argument
// decoding, same checks in the same order, same French messages, same migration state machine and
// same answer shapes and key orders. Client tests run against it under Node, with no window.
//
// Arguments go through JSON on the way in, as over the real command door, so nothing the caller
// keeps a reference to can change what is stored, and `undefined` fields arrive absent.

import type { HostBridge } from './runtime';
import {
  DATABASE_FILENAME,
  DEVICE_BOOTSTRAP_VERSION,
  LIBRARY_PREFERENCES_SCHEMA,
  MIGRATION_COLLECTION,
  MIGRATION_VERSION,
  PERSONAL_DATA_SCHEMA,
  type AccountMigration,
  type AccountSnapshot,
  type DesktopAccountImport,
  type DesktopCatalogueCacheRecord,
  type DeviceBootstrapRecord,
  type HtmlReaderSettings,
  type KeepOfflineEntry,
  type LibraryPreferencesV1,
  type PersonalCompositionItem,
  type PersonalDataV1,
  type StorageStatus,
} from './records';

export const VAULT_MESSAGES = {
  unavailable: 'le stockage Desktop n’est pas disponible',
  databaseUnavailable: 'la base Desktop est inaccessible, corrompue ou la clé est incorrecte',
  invalidData: 'les données structurées locales sont invalides',
  accountRequired: 'l’identifiant de compte est obligatoire',
  migrationAlreadyConfirmed: 'la migration structurée Desktop est déjà confirmée pour ce compte',
  migrationNotConfirmed: 'la migration structurée Desktop doit être confirmée avant cette écriture',
  migrationStateInvalid: 'l’état de migration structurée Desktop est invalide',
  keepOfflineChangeInvalid: 'changement keepOffline local invalide',
} as const;

const SCHEMA_VERSION = 2;

/** One row of the vault's checkpoint table; the migration state is the row of MIGRATION_COLLECTION. */
export interface FakeCheckpointRow {
  localVersion: string | null;
  remoteVersion: string | null;
  state: string;
}

/** What the vault keeps for one account, documents already in the form a load answers them. */
export interface FakeAccountState {
  personalData: PersonalDataV1 | null;
  libraryPreferences: LibraryPreferencesV1 | null;
  readerDocumentSettings: Map<string, HtmlReaderSettings>;
  catalogueCache: DesktopCatalogueCacheRecord | null;
  checkpoints: Map<string, FakeCheckpointRow>;
  deviceBootstrap: DeviceBootstrapRecord | null;
  keepOffline: Map<string, boolean>;
  journalSyncConsent: 'enabled' | 'disabled' | null;
}

/** Open to tests: they may seed rows (a damaged migration row, say) or make the vault unavailable. */
export interface FakeHostState {
  /** The message every vault command answers, or null while the vault is open. */
  unavailable: string | null;
  deviceId: string;
  /** Keyed by the account id as sent, untrimmed. */
  accounts: Map<string, FakeAccountState>;
}

export interface FakeHostOptions {
  /** The vault failed to open: true for the default message, or the recorded message. */
  unavailable?: string | boolean;
  deviceId?: string;
}

export interface FakeHost extends HostBridge {
  state: FakeHostState;
}

export function createFakeHost(options: FakeHostOptions = {}): FakeHost {
  const state: FakeHostState = {
    unavailable:
      options.unavailable === true
        ? VAULT_MESSAGES.unavailable
        : typeof options.unavailable === 'string'
          ? options.unavailable
          : null,
    deviceId: options.deviceId ?? globalThis.crypto.randomUUID(),
    accounts: new Map(),
  };
  const commands = commandTable(state);

  function run(command: string, args: Record<string, unknown> | undefined): Outcome {
    const entry = commands.get(command);
    if (!entry) return refuse(`command ${command} not found`);
    let request: unknown;
    if (entry.request) {
      const wire = (args === undefined ? {} : JSON.parse(JSON.stringify(args))) as Record<string, unknown>;
      const prefix = `invalid args \`request\` for command \`${command}\`: `;
      if (!Object.hasOwn(wire, 'request')) return refuse(`${prefix}command ${command} missing required key request`);
      request = wire.request;
      const problem = decode(request, entry.request);
      if (problem) return refuse(prefix + problem);
    }
    const early = entry.beforeVault?.(request);
    if (early) return refuse(early);
    if (state.unavailable !== null) return refuse(state.unavailable);
    return entry.body(request);
  }

  return {
    state,
    invoke: async (command, args) => {
      const outcome = run(command, args);
      if (!outcome.ok) throw outcome.message; // the host rejects with its bare message
      return outcome.value;
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Answers

type Outcome = { ok: true; value: unknown } | { ok: false; message: string };

const refuse = (message: string): Outcome => ({ ok: false, message });
const answer = (value: unknown): Outcome => ({ ok: true, value });
const done: Outcome = { ok: true, value: null };

// ---------------------------------------------------------------------------------------------
// Argument decoding, worded like the host's command layer

type Shape =
  | { kind: 'string' }
  | { kind: 'i64' }
  | { kind: 'f64' }
  | { kind: 'bool' }
  | { kind: 'option'; of: Shape }
  | { kind: 'seq'; of: Shape }
  | { kind: 'map'; of: Shape }
  | { kind: 'struct'; name: string; fields: Map<string, Shape> };

const text: Shape = { kind: 'string' };
const integer: Shape = { kind: 'i64' };
const float: Shape = { kind: 'f64' };
const flag: Shape = { kind: 'bool' };
const optional = (of: Shape): Shape => ({ kind: 'option', of });
const listOf = (of: Shape): Shape => ({ kind: 'seq', of });
const mapOf = (of: Shape): Shape => ({ kind: 'map', of });
const record = (name: string, fields: Record<string, Shape>): Shape => ({
  kind: 'struct',
  name,
  fields: new Map(Object.entries(fields)),
});

const readerSettingsShape = record('ReaderSettings', {
  fontScale: float,
  lineHeight: float,
  sideMarginPercent: float,
  backgroundMode: text,
  tocDepth: integer,
  autoSpeedIndex: integer,
});
const personalDataShape = record('PersonalDataV1', {
  schema: text,
  version: integer,
  compositions: listOf(
    record('PersonalComposition', {
      id: text,
      title: text,
      items: listOf(
        record('PersonalCompositionItem', {
          id: text,
          contentId: text,
          titleSnapshot: optional(text),
          versionSeen: optional(text),
          legacyKey: optional(text),
        }),
      ),
      createdAt: text,
      updatedAt: text,
    }),
  ),
  readerSettings: readerSettingsShape,
  acknowledgedNewContentIds: listOf(text),
  acknowledgedContentVersions: mapOf(text),
});
const libraryPreferencesShape = record('LibraryPreferencesV1', {
  schema: text,
  version: integer,
  favorites: listOf(
    record('LibraryFavoriteState', {
      key: text,
      kind: text,
      id: text,
      titleSnapshot: text,
      origin: text,
      favorite: flag,
      updatedAt: text,
    }),
  ),
});
const htmlReaderSettingsShape = record('HtmlReaderSettings', { layers: mapOf(flag), iastMode: text });
const catalogueCacheShape = record('DesktopCatalogueCacheRecord', {
  savedAt: text,
  catalogueJson: text,
  categoriesJson: text,
});
const bootstrapShape = record('DeviceBootstrapRecord', {
  phase: text,
  version: integer,
  requestedResourceIds: listOf(text),
  failedResourceIds: listOf(text),
  updatedAt: text,
  completedAt: optional(text),
});
const keepOfflineChangeShape = record('KeepOfflineChange', {
  entityId: text,
  operation: text,
  value: optional(record('KeepOfflineValue', { keepOffline: flag })),
});

/** The first problem met, in the order the host meets it, or null when the value fits. */
function decode(value: unknown, shape: Shape): string | null {
  switch (shape.kind) {
    case 'string':
      return typeof value === 'string' ? null : mismatch(value, 'a string');
    case 'i64':
      return typeof value === 'number' && Number.isInteger(value) ? null : mismatch(value, 'i64');
    case 'f64':
      return typeof value === 'number' ? null : mismatch(value, 'f64');
    case 'bool':
      return typeof value === 'boolean' ? null : mismatch(value, 'a boolean');
    case 'option':
      return value === null ? null : decode(value, shape.of);
    case 'seq':
      if (!Array.isArray(value)) return mismatch(value, 'a sequence');
      return firstProblem(value, shape.of);
    case 'map':
      if (!isObject(value)) return mismatch(value, 'a map');
      return firstProblem(Object.values(value), shape.of);
    case 'struct': {
      if (!isObject(value)) return mismatch(value, `struct ${shape.name}`);
      // Present fields are checked as they come; missing ones only once the whole object was read.
      for (const [key, field] of Object.entries(value)) {
        const fieldShape = shape.fields.get(key);
        const problem = fieldShape ? decode(field, fieldShape) : null;
        if (problem) return problem;
      }
      for (const [name, fieldShape] of shape.fields) {
        if (!Object.hasOwn(value, name) && fieldShape.kind !== 'option') return `missing field \`${name}\``;
      }
      return null;
    }
  }
}

function firstProblem(values: unknown[], shape: Shape): string | null {
  for (const value of values) {
    const problem = decode(value, shape);
    if (problem) return problem;
  }
  return null;
}

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function mismatch(found: unknown, expected: string): string {
  return `invalid type: ${describe(found)}, expected ${expected}`;
}

function describe(value: unknown): string {
  if (value === null) return 'null';
  if (typeof value === 'boolean') return `boolean \`${value}\``;
  if (typeof value === 'number') return Number.isInteger(value) ? `integer \`${value}\`` : `floating point \`${value}\``;
  if (typeof value === 'string') return `string ${quoted(value)}`;
  return Array.isArray(value) ? 'sequence' : 'map';
}

// Quotes a text the way the host's messages do: backslash escapes, control characters as \u{…}.
function quoted(value: string): string {
  let out = '"';
  for (const char of value) {
    const code = char.codePointAt(0) ?? 0;
    if (char === '"' || char === '\\') out += `\\${char}`;
    else if (char === '\n') out += '\\n';
    else if (char === '\r') out += '\\r';
    else if (char === '\t') out += '\\t';
    else if (char === '\0') out += '\\0';
    else if (code < 0x20 || code === 0x7f) out += `\\u{${code.toString(16)}}`;
    else out += char;
  }
  return `${out}"`;
}

// ---------------------------------------------------------------------------------------------
// Checks

// White space as the host trims it (the Unicode White_Space set, which has no U+FEFF).
const BLANK = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]*$/;
const utf8 = new TextEncoder();

function isIdentifier(value: string, maxBytes: number): boolean {
  return !BLANK.test(value) && utf8.encode(value).length <= maxBytes && !value.includes('\0');
}

const checkAccount = (accountId: string): string | null =>
  isIdentifier(accountId, 512) ? null : VAULT_MESSAGES.accountRequired;
const checkIdentifier = (value: string): string | null =>
  isIdentifier(value, 512) ? null : VAULT_MESSAGES.invalidData;
const checkCollectionText = (value: string): string | null =>
  isIdentifier(value, 128) ? null : VAULT_MESSAGES.invalidData;

const BACKGROUND_MODES = new Set(['off_white', 'white', 'dark']);
const FAVORITE_KINDS = new Set(['content', 'official_practice', 'personal_practice']);
const FAVORITE_ORIGINS = new Set(['official', 'personal']);
const IAST_MODES = new Set(['standard', 'quillore']);
const BOOTSTRAP_PHASES = new Set(['in_progress', 'completed', 'completed_with_failures', 'interrupted']);

function checkDocuments(personal: PersonalDataV1, library: LibraryPreferencesV1): string | null {
  const settings = personal.readerSettings;
  const valid =
    [settings.fontScale, settings.lineHeight, settings.sideMarginPercent].every(Number.isFinite) &&
    BACKGROUND_MODES.has(settings.backgroundMode) &&
    [1, 2, 3].includes(settings.tocDepth) &&
    personal.schema === PERSONAL_DATA_SCHEMA &&
    personal.version === 1 &&
    library.favorites.every((entry) => FAVORITE_KINDS.has(entry.kind) && FAVORITE_ORIGINS.has(entry.origin)) &&
    library.schema === LIBRARY_PREFERENCES_SCHEMA &&
    library.version === 1;
  return valid ? null : VAULT_MESSAGES.invalidData;
}

const checkReaderSettings = (settings: HtmlReaderSettings): string | null =>
  IAST_MODES.has(settings.iastMode) ? null : VAULT_MESSAGES.invalidData;

function checkCache(cache: DesktopCatalogueCacheRecord | null): string | null {
  if (cache === null) return null;
  const valid = !BLANK.test(cache.savedAt) && parses(cache.catalogueJson) && parses(cache.categoriesJson);
  return valid ? null : VAULT_MESSAGES.invalidData;
}

function parses(json: string): boolean {
  try {
    JSON.parse(json);
    return true;
  } catch {
    return false;
  }
}

function checkBootstrap(entry: DeviceBootstrapRecord): string | null {
  const valid =
    BOOTSTRAP_PHASES.has(entry.phase) &&
    [...entry.requestedResourceIds, ...entry.failedResourceIds].every((id) => checkIdentifier(id) === null) &&
    entry.version === DEVICE_BOOTSTRAP_VERSION &&
    !BLANK.test(entry.updatedAt);
  return valid ? null : VAULT_MESSAGES.invalidData;
}

// Stands in for the vault's primary keys: a duplicate aborts the whole write.
function checkUniqueRows(personal: PersonalDataV1 | null, library: LibraryPreferencesV1 | null): string | null {
  const unique = (ids: string[]) => new Set(ids).size === ids.length;
  const valid =
    (personal === null ||
      (unique(personal.compositions.map((practice) => practice.id)) &&
        personal.compositions.every((practice) => unique(practice.items.map((item) => item.id))))) &&
    (library === null || unique(library.favorites.map((entry) => entry.key)));
  return valid ? null : VAULT_MESSAGES.databaseUnavailable;
}

// ---------------------------------------------------------------------------------------------
// Stored forms: what the vault gives back, in its key order

// Text keys in the vault's order (byte order of UTF-8, which is code point order).
function byCodePoint(a: string, b: string): number {
  let i = 0;
  let j = 0;
  while (i < a.length && j < b.length) {
    const x = a.codePointAt(i) ?? 0;
    const y = b.codePointAt(j) ?? 0;
    if (x !== y) return x - y;
    i += x > 0xffff ? 2 : 1;
    j += y > 0xffff ? 2 : 1;
  }
  return a.length - i - (b.length - j);
}

function sortedObject<T>(entries: Iterable<[string, T]>): Record<string, T> {
  return Object.fromEntries([...entries].sort(([a], [b]) => byCodePoint(a, b)));
}

function storedItem(item: PersonalCompositionItem): PersonalCompositionItem {
  const stored: PersonalCompositionItem = { id: item.id, contentId: item.contentId };
  if (item.titleSnapshot != null) stored.titleSnapshot = item.titleSnapshot;
  if (item.versionSeen != null) stored.versionSeen = item.versionSeen;
  if (item.legacyKey != null) stored.legacyKey = item.legacyKey;
  return stored;
}

function storedPersonalData(document: PersonalDataV1): PersonalDataV1 {
  const settings = document.readerSettings;
  return {
    schema: document.schema,
    version: document.version,
    compositions: document.compositions.map((practice) => ({
      id: practice.id,
      title: practice.title,
      items: practice.items.map(storedItem),
      createdAt: practice.createdAt,
      updatedAt: practice.updatedAt,
    })),
    readerSettings: {
      fontScale: settings.fontScale,
      lineHeight: settings.lineHeight,
      sideMarginPercent: settings.sideMarginPercent,
      backgroundMode: settings.backgroundMode,
      tocDepth: settings.tocDepth,
      autoSpeedIndex: settings.autoSpeedIndex,
    },
    acknowledgedNewContentIds: [...document.acknowledgedNewContentIds],
    acknowledgedContentVersions: sortedObject(Object.entries(document.acknowledgedContentVersions)),
  };
}

function storedLibraryPreferences(document: LibraryPreferencesV1): LibraryPreferencesV1 {
  return {
    schema: document.schema,
    version: document.version,
    favorites: document.favorites.map((entry) => ({
      key: entry.key,
      kind: entry.kind,
      id: entry.id,
      titleSnapshot: entry.titleSnapshot,
      origin: entry.origin,
      favorite: entry.favorite,
      updatedAt: entry.updatedAt,
    })),
  };
}

const storedReaderSettings = (settings: HtmlReaderSettings): HtmlReaderSettings => ({
  layers: sortedObject(Object.entries(settings.layers)),
  iastMode: settings.iastMode,
});

const storedCache = (cache: DesktopCatalogueCacheRecord): DesktopCatalogueCacheRecord => ({
  savedAt: cache.savedAt,
  catalogueJson: cache.catalogueJson,
  categoriesJson: cache.categoriesJson,
});

const storedBootstrap = (entry: DeviceBootstrapRecord): DeviceBootstrapRecord => ({
  phase: entry.phase,
  version: entry.version,
  requestedResourceIds: [...entry.requestedResourceIds],
  failedResourceIds: [...entry.failedResourceIds],
  updatedAt: entry.updatedAt,
  completedAt: entry.completedAt ?? null,
});

// Answers are fresh copies: a caller editing one must not edit the vault.
const copy = <T>(value: T): T => JSON.parse(JSON.stringify(value)) as T;

function emptyAccount(): FakeAccountState {
  return {
    personalData: null,
    libraryPreferences: null,
    readerDocumentSettings: new Map(),
    catalogueCache: null,
    checkpoints: new Map(),
    deviceBootstrap: null,
    keepOffline: new Map(),
    journalSyncConsent: null,
  };
}

// ---------------------------------------------------------------------------------------------
// Migration state

type MigrationRead = { ok: true; migration: AccountMigration | null } | { ok: false; message: string };

function readMigration(account: FakeAccountState | undefined): MigrationRead {
  const row = account?.checkpoints.get(MIGRATION_COLLECTION);
  if (!row) return { ok: true, migration: null };
  if ((row.state !== 'pending' && row.state !== 'completed') || !/^[+-]?\d+$/.test(row.localVersion ?? '')) {
    return { ok: false, message: VAULT_MESSAGES.migrationStateInvalid };
  }
  return { ok: true, migration: { version: Number(row.localVersion), state: row.state } };
}

function requireConfirmed(account: FakeAccountState | undefined): string | null {
  const read = readMigration(account);
  if (!read.ok) return read.message;
  return read.migration?.state === 'completed' ? null : VAULT_MESSAGES.migrationNotConfirmed;
}

function writeMigration(account: FakeAccountState, migrationState: 'pending' | 'completed'): void {
  account.checkpoints.set(MIGRATION_COLLECTION, {
    localVersion: String(MIGRATION_VERSION),
    remoteVersion: null,
    state: migrationState,
  });
}

// ---------------------------------------------------------------------------------------------
// Commands

interface Command {
  /** Shape of the `request` argument; absent for a command that takes no argument. */
  request?: Shape;
  /** A check the host makes before it even looks at the vault. */
  beforeVault?: (request: unknown) => string | null;
  body: (request: unknown) => Outcome;
}

interface AccountRequest {
  accountId: string;
}

function commandTable(state: FakeHostState): Map<string, Command> {
  const accountOf = (accountId: string): FakeAccountState => {
    let account = state.accounts.get(accountId);
    if (!account) {
      account = emptyAccount();
      state.accounts.set(accountId, account);
    }
    return account;
  };

  const accountRequest = (name: string, fields: Record<string, Shape> = {}) =>
    record(name, { accountId: text, ...fields });

  // Typed bodies over an already-decoded request.
  const command = <R>(request: Shape | undefined, body: (request: R) => Outcome, beforeVault?: (request: R) => string | null): Command => ({
    request,
    body: body as (request: unknown) => Outcome,
    beforeVault: beforeVault as ((request: unknown) => string | null) | undefined,
  });

  return new Map<string, Command>([
    [
      'desktop_storage_status',
      command<undefined>(undefined, () => {
        const status: StorageStatus = {
          ready: true,
          schemaVersion: SCHEMA_VERSION,
          databaseFilename: DATABASE_FILENAME,
          deviceId: state.deviceId,
        };
        return answer(status);
      }),
    ],
    [
      'desktop_load_account_data',
      command<AccountRequest>(accountRequest('LoadAccountRequest'), ({ accountId }) => {
        const failure = checkAccount(accountId);
        if (failure) return refuse(failure);
        const account = state.accounts.get(accountId);
        const scopes = [...(account?.readerDocumentSettings ?? new Map<string, HtmlReaderSettings>())];
        const storedSettingsValid = scopes.every(
          ([, settings]) =>
            Object.values(settings.layers).every((shown) => typeof shown === 'boolean') &&
            checkReaderSettings(settings) === null,
        );
        if (!storedSettingsValid) return refuse(VAULT_MESSAGES.invalidData);
        const migration = readMigration(account);
        if (!migration.ok) return refuse(migration.message);
        const snapshot: AccountSnapshot = {
          personalData: account?.personalData ?? null,
          libraryPreferences: account?.libraryPreferences ?? null,
          readerDocumentSettings: sortedObject(scopes),
          catalogueCache: account?.catalogueCache ?? null,
          migration: migration.migration,
        };
        return answer(copy(snapshot));
      }),
    ],
    [
      'desktop_import_account_data',
      command<AccountRequest & { migrationVersion: number; snapshot: DesktopAccountImport }>(
        accountRequest('ImportAccountRequest', {
          migrationVersion: integer,
          snapshot: record('DesktopAccountImport', {
            personalData: personalDataShape,
            libraryPreferences: libraryPreferencesShape,
            readerDocumentSettings: mapOf(htmlReaderSettingsShape),
            catalogueCache: optional(catalogueCacheShape),
          }),
        }),
        ({ accountId, migrationVersion, snapshot }) => {
          const cache = snapshot.catalogueCache ?? null;
          const settings = Object.entries(snapshot.readerDocumentSettings);
          const failure =
            checkAccount(accountId) ??
            (migrationVersion === MIGRATION_VERSION ? null : VAULT_MESSAGES.migrationStateInvalid) ??
            checkDocuments(snapshot.personalData, snapshot.libraryPreferences) ??
            settings.map(([scope, value]) => checkIdentifier(scope) ?? checkReaderSettings(value)).find(Boolean) ??
            checkCache(cache);
          if (failure) return refuse(failure);
          const migration = readMigration(state.accounts.get(accountId));
          if (!migration.ok) return refuse(migration.message);
          if (migration.migration?.state === 'completed') return refuse(VAULT_MESSAGES.migrationAlreadyConfirmed);
          const conflict = checkUniqueRows(snapshot.personalData, snapshot.libraryPreferences);
          if (conflict) return refuse(conflict);

          const account = accountOf(accountId);
          account.personalData = storedPersonalData(snapshot.personalData);
          account.libraryPreferences = storedLibraryPreferences(snapshot.libraryPreferences);
          account.readerDocumentSettings = new Map(
            settings.map(([scope, value]) => [scope, storedReaderSettings(value)] as const),
          );
          account.catalogueCache = cache && storedCache(cache);
          writeMigration(account, 'pending');
          return done;
        },
      ),
    ],
    [
      'desktop_confirm_account_migration',
      command<AccountRequest & { migrationVersion: number }>(
        accountRequest('ConfirmMigrationRequest', { migrationVersion: integer }),
        ({ accountId, migrationVersion }) => {
          const failure =
            checkAccount(accountId) ??
            (migrationVersion === MIGRATION_VERSION ? null : VAULT_MESSAGES.migrationStateInvalid);
          if (failure) return refuse(failure);
          const account = state.accounts.get(accountId);
          const migration = readMigration(account);
          if (!migration.ok) return refuse(migration.message);
          const ready =
            account !== undefined &&
            migration.migration?.state === 'pending' &&
            migration.migration.version === MIGRATION_VERSION &&
            account.personalData !== null &&
            account.libraryPreferences !== null;
          if (!ready) return refuse(VAULT_MESSAGES.migrationStateInvalid);
          writeMigration(account, 'completed');
          return done;
        },
      ),
    ],
    [
      'desktop_replace_account_data',
      command<AccountRequest & { personalData: PersonalDataV1; libraryPreferences: LibraryPreferencesV1 }>(
        accountRequest('ReplaceAccountRequest', {
          personalData: personalDataShape,
          libraryPreferences: libraryPreferencesShape,
        }),
        ({ accountId, personalData, libraryPreferences }) => {
          const failure =
            checkAccount(accountId) ??
            requireConfirmed(state.accounts.get(accountId)) ??
            checkDocuments(personalData, libraryPreferences) ??
            checkUniqueRows(personalData, libraryPreferences);
          if (failure) return refuse(failure);
          const account = accountOf(accountId);
          account.personalData = storedPersonalData(personalData);
          account.libraryPreferences = storedLibraryPreferences(libraryPreferences);
          return done;
        },
      ),
    ],
    [
      'desktop_save_reader_document_setting',
      command<AccountRequest & { scope: string; settings: HtmlReaderSettings }>(
        accountRequest('SaveReaderDocumentSettingRequest', { scope: text, settings: htmlReaderSettingsShape }),
        ({ accountId, scope, settings }) => {
          const failure =
            checkAccount(accountId) ??
            checkIdentifier(scope) ??
            checkReaderSettings(settings) ??
            requireConfirmed(state.accounts.get(accountId));
          if (failure) return refuse(failure);
          accountOf(accountId).readerDocumentSettings.set(scope, storedReaderSettings(settings));
          return done;
        },
      ),
    ],
    [
      'desktop_replace_catalogue_cache',
      command<AccountRequest & { cache?: DesktopCatalogueCacheRecord | null }>(
        accountRequest('ReplaceCatalogueCacheRequest', { cache: optional(catalogueCacheShape) }),
        ({ accountId, cache = null }) => {
          const failure =
            checkAccount(accountId) ?? checkCache(cache) ?? requireConfirmed(state.accounts.get(accountId));
          if (failure) return refuse(failure);
          accountOf(accountId).catalogueCache = cache && storedCache(cache);
          return done;
        },
      ),
    ],
    [
      'desktop_read_sync_checkpoint',
      command<AccountRequest & { collection: string }>(
        accountRequest('ReadSyncCheckpointRequest', { collection: text }),
        ({ accountId, collection }) => {
          const failure = checkAccount(accountId) ?? checkCollectionText(collection);
          if (failure) return refuse(failure);
          const row = state.accounts.get(accountId)?.checkpoints.get(collection);
          return answer(row?.state === 'completed' ? row.remoteVersion : null);
        },
      ),
    ],
    [
      'desktop_write_sync_checkpoint',
      command<AccountRequest & { collection: string; cursor: string }>(
        accountRequest('WriteSyncCheckpointRequest', { collection: text, cursor: text }),
        ({ accountId, collection, cursor }) => {
          const failure = checkAccount(accountId) ?? checkCollectionText(collection) ?? checkCollectionText(cursor);
          if (failure) return refuse(failure);
          const checkpoints = accountOf(accountId).checkpoints;
          // An existing row keeps its local version: the vault only updates the cursor and the state.
          const localVersion = checkpoints.get(collection)?.localVersion ?? null;
          checkpoints.set(collection, { localVersion, remoteVersion: cursor, state: 'completed' });
          return done;
        },
      ),
    ],
    [
      'desktop_read_device_bootstrap',
      command<AccountRequest>(accountRequest('LoadAccountRequest'), ({ accountId }) => {
        const failure = checkAccount(accountId);
        if (failure) return refuse(failure);
        const stored = state.accounts.get(accountId)?.deviceBootstrap ?? null;
        if (stored === null) return answer(null);
        if (checkBootstrap(stored)) return refuse(VAULT_MESSAGES.invalidData);
        return answer(copy(stored));
      }),
    ],
    [
      'desktop_write_device_bootstrap',
      command<AccountRequest & { record: DeviceBootstrapRecord }>(
        accountRequest('WriteDeviceBootstrapRequest', { record: bootstrapShape }),
        ({ accountId, record: entry }) => {
          const failure = checkAccount(accountId) ?? checkBootstrap(entry);
          if (failure) return refuse(failure);
          accountOf(accountId).deviceBootstrap = storedBootstrap(entry);
          return done;
        },
      ),
    ],
    [
      'desktop_list_resource_keep_offline',
      command<AccountRequest>(accountRequest('LoadAccountRequest'), ({ accountId }) => {
        const failure = checkAccount(accountId);
        if (failure) return refuse(failure);
        const choices = [...(state.accounts.get(accountId)?.keepOffline ?? [])].sort(([a], [b]) => byCodePoint(a, b));
        const entries: KeepOfflineEntry[] = choices.map(([resourceId, keepOffline]) => ({ resourceId, keepOffline }));
        return answer(entries);
      }),
    ],
    [
      'desktop_apply_resource_keep_offline',
      command<AccountRequest & { change: KeepOfflineRequestChange }>(
        accountRequest('ApplyKeepOfflineRequest', { change: keepOfflineChangeShape }),
        ({ accountId, change }) => {
          const failure = checkAccount(accountId) ?? checkIdentifier(change.entityId);
          if (failure) return refuse(failure);
          const choices = accountOf(accountId).keepOffline;
          if (change.value) choices.set(change.entityId, change.value.keepOffline);
          else choices.delete(change.entityId);
          return done;
        },
        ({ change }) => {
          const hasValue = change.value != null;
          const wellFormed = (change.operation === 'upsert' && hasValue) || (change.operation === 'delete' && !hasValue);
          return wellFormed ? null : VAULT_MESSAGES.keepOfflineChangeInvalid;
        },
      ),
    ],
    [
      'desktop_read_journal_sync_consent',
      command<AccountRequest>(accountRequest('LoadAccountRequest'), ({ accountId }) => {
        const failure = checkAccount(accountId);
        if (failure) return refuse(failure);
        return answer(state.accounts.get(accountId)?.journalSyncConsent ?? 'unknown');
      }),
    ],
    [
      'desktop_write_journal_sync_consent',
      command<AccountRequest & { consent: string }>(
        accountRequest('WriteJournalSyncConsentRequest', { consent: text }),
        ({ accountId, consent }) => {
          const failure =
            checkAccount(accountId) ??
            (consent === 'enabled' || consent === 'disabled' ? null : VAULT_MESSAGES.invalidData);
          if (failure) return refuse(failure);
          accountOf(accountId).journalSyncConsent = consent as 'enabled' | 'disabled';
          return done;
        },
      ),
    ],
  ]);
}

// The change as decoded, before its shape is known to be one of the two operations.
interface KeepOfflineRequestChange {
  entityId: string;
  operation: string;
  value?: { keepOffline: boolean } | null;
}
