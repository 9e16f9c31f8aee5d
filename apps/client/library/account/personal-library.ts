// The member's personal library: imported PDFs and converted archives, kept per account in the web
// view's indexed database (they can be large, so neither local storage nor the vault holds them).
// The store is behind `PersonalTextStore`; `createPersonalLibrary` holds the current account's records
// as signals, with what the library list and the reader derive from them.

import { computed, signal, type ReadonlySignal } from '@preact/signals';
import { personalContentEntry, personalDocuments, type WorkingContentEntry } from '../../content/catalogue';
import type { StructuredDocument } from '../../content/documents';
import { importPersonalFile, type ImportFile, type ImportOptions } from '../../content/personal/file-import';
import { checkSavable, EDITORIAL_OWNER, readPersonalTextRecord, sortByTitle, type PersonalTextRecordV2 } from '../../content/personal/record';
import { personalObjectUrls, personalPdfKey, type ObjectUrlFactory, type PersonalObjectUrls } from './personal-object-urls';

export const PERSONAL_DATABASE_NAME = 'vorameline-personal-library';
export const PERSONAL_DATABASE_VERSION = 2;
/** The single-owner store of the first version, read once to adopt its records. */
export const LEGACY_TEXT_STORE = 'texts';
export const TEXT_STORE = 'texts-by-owner';
export const METADATA_STORE = 'metadata';
export const LEGACY_OWNER_KEY = 'legacy-owner';

export const PERSONAL_STORE_MESSAGES = {
  unavailable: 'Le stockage de textes personnels est indisponible dans ce navigateur.',
  open: 'Impossible d’ouvrir la bibliothèque personnelle.',
  migrationAborted: 'La migration de la bibliothèque personnelle a été interrompue.',
  migration: 'Impossible de cloisonner la bibliothèque personnelle.',
  writeAborted: 'L’enregistrement du texte personnel a été interrompu.',
  write: 'Impossible d’enregistrer le texte personnel.',
  read: 'Impossible de lire la bibliothèque personnelle.',
} as const;

export const PERSONAL_LIBRARY_MESSAGES = {
  accountRequired: 'Connecte un compte avant d’importer un document personnel.',
  imported: (n: number) =>
    n > 1
      ? `${n} documents personnels importés dans la bibliothèque de ce compte.`
      : `${n} document personnel importé dans la bibliothèque de ce compte.`,
  deletion: (title: string) => `Supprimer le document personnel « ${title} » de ce compte ? Les pratiques qui le citent conserveront leur référence.`,
  deleted: (title: string) => `Document personnel « ${title} » supprimé de ce compte.`,
} as const;

export interface PersonalTextStore {
  /** The owner's readable records, sorted by title, after adopting the first version's records. */
  list(ownerId: string): Promise<PersonalTextRecordV2[]>;
  /** Stores the record under its owner; a record with the same id is replaced. */
  save(record: PersonalTextRecordV2): Promise<void>;
  remove(ownerId: string, id: string): Promise<void>;
  /** Deletes every record made by the editorial tools. */
  purgeEditorial(): Promise<void>;
}

/**
 * Which records of the first version's store an owner adopts: all the readable ones, unless another
 * listing already adopted them (the metadata entry then names an owner).
 */
export function legacyAdoption(metadata: unknown, legacy: readonly unknown[], ownerId: string): PersonalTextRecordV2[] | null {
  const owner = typeof metadata === 'object' && metadata !== null ? (metadata as { ownerId?: unknown }).ownerId : undefined;
  if (typeof owner === 'string' && owner !== '') return null;
  return legacy.flatMap((value) => {
    const record = readPersonalTextRecord(value, ownerId);
    return record ? [{ ...record, ownerId }] : [];
  });
}

function settle<T>(request: IDBRequest<T>, message: string): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(new Error(message, { cause: request.error }));
  });
}

function completion(transaction: IDBTransaction, aborted: string, failed: string): Promise<void> {
  return new Promise((resolve, reject) => {
    transaction.oncomplete = () => resolve();
    transaction.onerror = () => reject(new Error(failed, { cause: transaction.error }));
    transaction.onabort = () => reject(new Error(transaction.error ? failed : aborted, { cause: transaction.error }));
  });
}

const ownerRange = (ownerId: string): IDBKeyRange => IDBKeyRange.bound([ownerId], [ownerId, []]);

/**
 * The store over the indexed database. Each operation opens the database, runs one transaction and
 * closes it, so that another window's upgrade is never blocked for long.
 */
export function openPersonalTextStore(factory: IDBFactory | undefined = globalThis.indexedDB): PersonalTextStore {
  function open(): Promise<IDBDatabase> {
    if (factory === undefined) return Promise.reject(new Error(PERSONAL_STORE_MESSAGES.unavailable));
    return new Promise((resolve, reject) => {
      let request: IDBOpenDBRequest;
      try {
        request = factory.open(PERSONAL_DATABASE_NAME, PERSONAL_DATABASE_VERSION);
      } catch (error) {
        reject(new Error(PERSONAL_STORE_MESSAGES.open, { cause: error }));
        return;
      }
      request.onupgradeneeded = () => {
        const db = request.result;
        if (!db.objectStoreNames.contains(LEGACY_TEXT_STORE)) db.createObjectStore(LEGACY_TEXT_STORE, { keyPath: 'id' });
        if (!db.objectStoreNames.contains(TEXT_STORE)) db.createObjectStore(TEXT_STORE, { keyPath: ['ownerId', 'id'] });
        if (!db.objectStoreNames.contains(METADATA_STORE)) db.createObjectStore(METADATA_STORE, { keyPath: 'key' });
      };
      request.onsuccess = () => resolve(request.result);
      request.onerror = () => reject(new Error(PERSONAL_STORE_MESSAGES.open, { cause: request.error }));
      request.onblocked = () => reject(new Error(PERSONAL_STORE_MESSAGES.open));
    });
  }

  async function using<T>(run: (db: IDBDatabase) => Promise<T>): Promise<T> {
    const db = await open();
    try {
      return await run(db);
    } finally {
      db.close();
    }
  }

  async function migrate(db: IDBDatabase, ownerId: string): Promise<void> {
    const transaction = db.transaction([LEGACY_TEXT_STORE, TEXT_STORE, METADATA_STORE], 'readwrite');
    const done = completion(transaction, PERSONAL_STORE_MESSAGES.migrationAborted, PERSONAL_STORE_MESSAGES.migration);
    try {
      // Both reads start together, so the transaction is still active when their answers arrive.
      const [metadata, legacy] = await Promise.all([
        settle(transaction.objectStore(METADATA_STORE).get(LEGACY_OWNER_KEY), PERSONAL_STORE_MESSAGES.migration),
        settle(transaction.objectStore(LEGACY_TEXT_STORE).getAll(), PERSONAL_STORE_MESSAGES.migration),
      ]);
      const adopted = legacyAdoption(metadata, legacy, ownerId);
      if (adopted !== null) {
        for (const record of adopted) transaction.objectStore(TEXT_STORE).put(record);
        transaction.objectStore(METADATA_STORE).put({ key: LEGACY_OWNER_KEY, ownerId });
      }
    } catch (error) {
      transaction.abort();
      await done.catch(() => undefined);
      throw error;
    }
    await done;
  }

  return {
    list: (ownerId) =>
      using(async (db) => {
        await migrate(db, ownerId);
        const transaction = db.transaction(TEXT_STORE, 'readonly');
        const values = await settle(transaction.objectStore(TEXT_STORE).getAll(ownerRange(ownerId)), PERSONAL_STORE_MESSAGES.read);
        return sortByTitle(values.flatMap((value: unknown) => readPersonalTextRecord(value, ownerId) ?? []));
      }),
    save: async (record) => {
      checkSavable(record);
      await using(async (db) => {
        const transaction = db.transaction(TEXT_STORE, 'readwrite');
        transaction.objectStore(TEXT_STORE).put(record);
        await completion(transaction, PERSONAL_STORE_MESSAGES.writeAborted, PERSONAL_STORE_MESSAGES.write);
      });
    },
    remove: (ownerId, id) =>
      using(async (db) => {
        const transaction = db.transaction(TEXT_STORE, 'readwrite');
        transaction.objectStore(TEXT_STORE).delete([ownerId, id]);
        await completion(transaction, PERSONAL_STORE_MESSAGES.writeAborted, PERSONAL_STORE_MESSAGES.write);
      }),
    purgeEditorial: () =>
      using(async (db) => {
        const transaction = db.transaction(TEXT_STORE, 'readwrite');
        transaction.objectStore(TEXT_STORE).delete(ownerRange(EDITORIAL_OWNER));
        await completion(transaction, PERSONAL_STORE_MESSAGES.writeAborted, PERSONAL_STORE_MESSAGES.write);
      }),
  };
}

// ---------------------------------------------------------------------------------------------

export interface PersonalLibraryDeps {
  store: PersonalTextStore;
  /** The shell's notification: successes and failures of imports, deletions and loads. */
  notify?: (text: string, isError: boolean) => void;
  /** The page's URL object by default. */
  objectUrls?: ObjectUrlFactory;
  importOptions?: ImportOptions;
}

export interface ImportOutcome {
  imported: PersonalTextRecordV2[];
  failures: { name: string; message: string }[];
}

export interface PersonalLibrary {
  /** The account whose records are shown; empty when none. */
  accountId: ReadonlySignal<string>;
  /** The account's records, sorted by title. */
  records: ReadonlySignal<PersonalTextRecordV2[]>;
  /** One library entry per record, in the same order: the working catalogue puts them first. */
  contents: ReadonlySignal<WorkingContentEntry[]>;
  /** The reader's documents of the non-PDF records, keyed by content id. */
  documents: ReadonlySignal<Map<string, StructuredDocument>>;
  /** Object URLs of the PDFs (`personal-pdf:<id>`) and of the packed images (asset id). */
  urls: ReadonlySignal<Map<string, string>>;
  importing: ReadonlySignal<boolean>;
  load(accountId: string): Promise<void>;
  importFiles(files: Iterable<ImportFile>): Promise<ImportOutcome>;
  remove(id: string): Promise<boolean>;
  /** Forgets the account's records and revokes their URLs (sign-out). */
  clear(): void;
  /** Whether a personal PDF can open on this device. */
  pdfAvailable(contentId: string): boolean;
  /** The address the PDF viewer fetches: the object URL of a `personal-pdf:` key, any other address as given. */
  resolveUrl(url: string): string;
}

const messageOf = (error: unknown): string => (error instanceof Error ? error.message : String(error));

export function createPersonalLibrary(deps: PersonalLibraryDeps): PersonalLibrary {
  const notify = deps.notify ?? (() => undefined);
  const accountId = signal('');
  const records = signal<PersonalTextRecordV2[]>([]);
  const urls = signal<Map<string, string>>(new Map());
  const importing = signal(false);
  let made: PersonalObjectUrls | null = null;
  // Loads answer in any order; only the latest one for the current account is kept.
  let generation = 0;

  function show(next: PersonalTextRecordV2[]): void {
    made?.revoke();
    made = next.length > 0 ? personalObjectUrls(next, deps.objectUrls ?? URL) : null;
    records.value = next;
    urls.value = made?.urls ?? new Map();
  }

  async function load(id: string): Promise<void> {
    const ticket = ++generation;
    accountId.value = id;
    if (id === '') {
      show([]);
      return;
    }
    try {
      const listed = await deps.store.list(id);
      if (ticket === generation) show(listed);
    } catch (error) {
      if (ticket !== generation) return;
      show([]);
      notify(messageOf(error), true);
    }
  }

  async function importFiles(files: Iterable<ImportFile>): Promise<ImportOutcome> {
    const outcome: ImportOutcome = { imported: [], failures: [] };
    const owner = accountId.value;
    if (owner === '') {
      notify(PERSONAL_LIBRARY_MESSAGES.accountRequired, true);
      return outcome;
    }
    importing.value = true;
    try {
      // One after the other: each file may be large, and the store takes one write at a time.
      for (const file of files) {
        try {
          const record = await importPersonalFile(file, owner, deps.importOptions);
          await deps.store.save(record);
          outcome.imported.push(record);
          if (accountId.value === owner) show(sortByTitle([...records.value.filter((entry) => entry.id !== record.id), record]));
        } catch (error) {
          const message = messageOf(error);
          outcome.failures.push({ name: file.name, message });
          notify(message, true);
        }
      }
    } finally {
      importing.value = false;
    }
    if (outcome.imported.length > 0) notify(PERSONAL_LIBRARY_MESSAGES.imported(outcome.imported.length), false);
    return outcome;
  }

  async function remove(id: string): Promise<boolean> {
    const owner = accountId.value;
    const record = records.value.find((entry) => entry.id === id);
    if (owner === '' || record === undefined) return false;
    try {
      await deps.store.remove(owner, id);
    } catch (error) {
      notify(messageOf(error), true);
      return false;
    }
    if (accountId.value === owner) show(records.value.filter((entry) => entry.id !== id));
    notify(PERSONAL_LIBRARY_MESSAGES.deleted(record.title), false);
    return true;
  }

  return {
    accountId,
    records,
    contents: computed(() => records.value.map(personalContentEntry)),
    documents: computed(() => personalDocuments(records.value)),
    urls,
    importing,
    load,
    importFiles,
    remove,
    clear() {
      generation += 1;
      accountId.value = '';
      show([]);
    },
    pdfAvailable: (contentId) => urls.value.has(personalPdfKey(contentId)),
    resolveUrl: (url) => urls.value.get(url) ?? url,
  };
}
