// The session load: which account is signed in, with what profile and rights, and the live library
// for it, each request under its own time limit. A session kept on this device still opens the
// member's space from the cached library when the backend cannot be reached.

import { signal } from '@preact/signals';
import { emptyOfficialPart, type OfficialPart } from '../../content/catalogue-build';
import type { CatalogueCache } from '../../content/catalogue-cache';
import type { ContentCategory } from '../../content/catalogue';
import { failureCode, failureMessage } from '../../content/failure-message';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import type { Runtime } from '../../host/runtime';
import type { AcademyNavigationStore } from '../academy/academy-navigation';
import { refreshAcademyNavigation } from '../academy/academy-screen';
import type { AcademyService } from '../academy/academy-service';
import { carryOverMessage } from '../account/legacy-playlists';
import { emptyPersonalData, mergePersonalData } from '../account/personal-data';
import type { PersonalLibrary } from '../account/personal-library';
import type { UserWorkspace } from '../account/workspace';
import type { Identity, IdentityService } from '../backend/identity';
import type { AccessProfile, EditorialCapabilities } from '../backend/profile';
import type { Favorites } from '../browse/favorites';
import type { OfflineLibrary } from '../offline/offline-library';
import type { Account, PersonalDataChanges } from './account';
import type { Catalogue } from './catalogue';
import type { Clock } from './clock';
import { authStateFrom, type AuthState } from './status';

export const LIMITS = {
  session: { ms: 6_000, message: 'La session met trop de temps à répondre.' },
  profile: { ms: 8_000, message: 'Le profil met trop de temps à répondre.' },
  capabilities: { ms: 8_000, message: 'Les droits du compte mettent trop de temps à répondre.' },
  catalogue: { ms: 20_000, message: 'La bibliothèque partagée met trop de temps à répondre.' },
  categories: { ms: 10_000, message: 'Les catégories mettent trop de temps à répondre.' },
  icons: { ms: 10_000, message: 'Les icônes partagées mettent trop de temps à répondre.' },
  images: { ms: 10_000, message: 'Les images partagées mettent trop de temps à répondre.' },
} as const;

export const SESSION_MESSAGES = {
  connectionNeeded: 'Une connexion est nécessaire pour vous identifier sur cet appareil.',
  sessionExpired: 'Ta session a expiré. Reconnecte-toi pour continuer.',
  libraryNotBuilt: 'La bibliothèque n’a pas pu être construite.',
  signedOut: 'Déconnecté. Les données personnelles de ce compte ne sont plus affichées ; les données hors connexion restent conservées.',
  signedOutHere:
    'Déconnecté de cet appareil. Hors connexion, les autres appareils n’ont pas pu être déconnectés. Les données hors connexion restent conservées.',
  refreshed: 'Bibliothèque partagée synchronisée.',
  refreshFailedCached: 'Le catalogue enregistré reste disponible ; la synchronisation serveur a échoué.',
  personalDataRefused: 'Le navigateur refuse l’accès aux données personnelles locales.',
} as const;

export class TimeLimitError extends Error {
  override readonly name = 'TimeLimitError';
}

/** The task's outcome, or a refusal with `message` once `ms` have passed; a late answer is ignored. */
export function withinLimit<T>(clock: Clock, task: () => Promise<T>, ms: number, message: string): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    let settled = false;
    const timer = clock.setTimeout(() => {
      if (settled) return;
      settled = true;
      reject(new TimeLimitError(message));
    }, ms);
    let started: Promise<T>;
    try {
      started = task();
    } catch (failure) {
      started = Promise.reject(failure);
    }
    started.then(
      (value) => {
        if (settled) return;
        settled = true;
        clock.clearTimeout(timer);
        resolve(value);
      },
      (failure: unknown) => {
        if (settled) return;
        settled = true;
        clock.clearTimeout(timer);
        reject(failure);
      },
    );
  });
}

/** Which runtime the window runs in, and whether the page is online. */
export function createConnection(runtime: Runtime, online: boolean) {
  return { runtime: signal<Runtime>(runtime), online: signal(online) };
}

export type Connection = ReturnType<typeof createConnection>;

/** The backend's answers a session load asks for. */
export interface SessionBackend {
  liveCatalogue(current: OfficialPart): Promise<OfficialPart>;
  categories(): Promise<ContentCategory[]>;
  profile(): Promise<AccessProfile | null>;
  capabilities(): Promise<EditorialCapabilities>;
  sharedIcons(): Promise<SharedIcon[]>;
  sharedImages(): Promise<SharedImage[]>;
}

export type SessionWorkspace = UserWorkspace & { prepareAccount?(accountId: string): Promise<void>; clearActiveAccount?(): void };

export interface SessionPorts {
  clock: Clock;
  identity: IdentityService;
  workspace: SessionWorkspace;
  catalogueCache: CatalogueCache;
  backend: SessionBackend;
  connection: Connection;
  account: Account;
  personalChanges: PersonalDataChanges;
  catalogue: Catalogue;
  favorites: Favorites;
  personal: PersonalLibrary | null;
  offline: OfflineLibrary | null;
  academy: AcademyService | null;
  academyNavigation: AcademyNavigationStore;
  notify(text: string, error?: boolean): void;
}

export function createSession(ports: SessionPorts) {
  const { clock, identity, workspace, catalogueCache, backend, account, catalogue, favorites, personal, offline } = ports;
  const accountState = account.state;
  const catalogueState = catalogue.state;
  const state = {
    applicationReady: signal(false),
    authState: signal<AuthState>('resolving'),
    authMessage: signal(''),
    /** The space opened from a session kept on this device, without the backend. */
    offlineSession: signal(false),
    sessionLoadRunning: signal(false),
    lastSessionLoadFailed: signal(false),
  };

  /** Makes the account's personal data current (or none); a result for a former account is dropped. */
  async function prepareAccount(accountId: string | null): Promise<void> {
    const target = accountId ?? '';
    try {
      if (accountId) await workspace.prepareAccount?.(accountId);
      else workspace.clearActiveAccount?.();
    } catch (failure) {
      if (accountId && accountState.accountId.value !== accountId) return;
      accountState.preparedAccountId.value = '';
      accountState.personalDataError.value = failureMessage(failure, SESSION_MESSAGES.personalDataRefused);
      return;
    }
    if (accountId && accountState.accountId.value && accountState.accountId.value !== accountId) return;
    accountState.preparedAccountId.value = target;
    if (accountId) void personal?.load(accountId).catch(() => undefined);
    else personal?.clear();
    accountState.personalData.value = emptyPersonalData();
    accountState.personalDataError.value = '';
    favorites.reset(accountId);
    if (!accountId) return;
    try {
      favorites.preferences.value = workspace.readLibraryPreferences(accountId);
      accountState.personalData.value = workspace.readPersonalData(accountId);
      const known = new Set(catalogueState.official.value.contents.map((content) => content.id));
      const carried = workspace.readLegacyMigration(accountId, known);
      if (carried.compositions.length > 0) {
        await ports.personalChanges.updatePersonalData(accountId, (latest) =>
          mergePersonalData(latest, { ...emptyPersonalData(latest.readerSettings), compositions: carried.compositions }),
        );
        workspace.completeLegacyMigration(accountId);
        ports.notify(carryOverMessage(carried.compositions.length, carried.unavailableItems));
      }
    } catch (failure) {
      accountState.personalDataError.value = failureMessage(failure, SESSION_MESSAGES.personalDataRefused);
    }
    void favorites.queueSync();
  }

  function clearAccount() {
    account.forgetIdentity();
    catalogue.clear();
    state.offlineSession.value = false;
  }

  /** The next start no longer shows this account's cached library first. */
  function forgetLastAccount() {
    try {
      catalogueCache.clearLastAccount();
    } catch {
      // nothing remembered to forget
    }
  }

  /** No one is signed in any more: the account, its academy and its personal data leave the window. */
  async function forgetAccount(): Promise<void> {
    forgetLastAccount();
    const hadAccount = accountState.preparedAccountId.value !== '';
    clearAccount();
    ports.academyNavigation.reset();
    if (hadAccount) await prepareAccount(null).catch(() => undefined);
  }

  /** Shows the library cached for `accountId` and prepares that account, before any request. */
  async function restore(accountId: string): Promise<void> {
    try {
      catalogue.installCached(await catalogueCache.load(accountId));
    } catch {
      throw new Error(SESSION_MESSAGES.libraryNotBuilt);
    }
    accountState.accountId.value = accountId;
    await prepareAccount(accountId);
  }

  let answerSession: () => void = () => {};
  /** Settles once a session load has found who is signed in. */
  const sessionAnswered = new Promise<void>((resolve) => (answerSession = resolve));

  async function signedInAs(found: Identity) {
    accountState.identity.value = found;
    accountState.accountId.value = found.accountId;
    state.authState.value = authStateFrom('session_restored');
    state.authMessage.value = '';
    try {
      catalogueCache.writeLastAccount(found.accountId);
    } catch {
      // only the next start's head start is lost
    }
    if (found.accountId !== accountState.preparedAccountId.value) {
      try {
        catalogue.installCached(await catalogueCache.load(found.accountId));
      } catch {
        // no cached copy: the live catalogue follows
      }
      await prepareAccount(found.accountId);
    }
    answerSession();
  }

  async function runLoad(): Promise<void> {
    state.sessionLoadRunning.value = true;
    catalogueState.catalogueState.value = 'loading';
    let sessionKnown = false;
    let failed = false;
    try {
      let found: Identity | null;
      try {
        found = await withinLimit(clock, () => identity.current(), LIMITS.session.ms, LIMITS.session.message);
      } catch (failure) {
        // A session kept on this device whose refresh cannot reach the backend still opens the
        // member's space from the cached library: offline copies stay reachable.
        const kept = failureCode(failure) === 'session_expired' ? null : await identity.stored().catch(() => null);
        if (!kept) throw failure;
        await signedInAs(kept);
        state.offlineSession.value = true;
        catalogueState.catalogueState.value = catalogueState.catalogueSource.value === 'none' ? 'error' : 'idle';
        catalogueState.catalogueError.value = failureMessage(failure);
        failed = true;
        return;
      }
      if (!found) {
        state.authState.value = authStateFrom('session_missing');
        state.authMessage.value = '';
        await forgetAccount();
        catalogueState.catalogueState.value = 'idle';
        return;
      }
      sessionKnown = true;
      state.offlineSession.value = false;
      await signedInAs(found);
      if (ports.academy) void refreshAcademyNavigation(ports.academy, ports.academyNavigation);
      if (offline) void offline.prepareDevice(found.accountId).catch(() => undefined);
      const accountId = found.accountId;

      const [profile, capabilities, live, categories, icons, images] = await Promise.allSettled([
        withinLimit(clock, () => backend.profile(), LIMITS.profile.ms, LIMITS.profile.message),
        withinLimit(clock, () => backend.capabilities(), LIMITS.capabilities.ms, LIMITS.capabilities.message),
        withinLimit(clock, () => backend.liveCatalogue(catalogueState.official.value), LIMITS.catalogue.ms, LIMITS.catalogue.message),
        withinLimit(clock, () => backend.categories(), LIMITS.categories.ms, LIMITS.categories.message),
        withinLimit(clock, () => backend.sharedIcons(), LIMITS.icons.ms, LIMITS.icons.message),
        withinLimit(clock, () => backend.sharedImages(), LIMITS.images.ms, LIMITS.images.message),
      ]);
      if (accountState.accountId.value !== accountId) return;

      if (profile.status === 'fulfilled') accountState.profile.value = profile.value;
      if (capabilities.status === 'fulfilled') {
        accountState.isAdmin.value = capabilities.value.isAdmin;
        accountState.adminAccountId.value = accountId;
      } else if (accountState.adminAccountId.value !== accountId) {
        accountState.isAdmin.value = false;
        accountState.adminAccountId.value = '';
      }
      if (accountState.profile.value?.status === 'suspended') {
        catalogueState.official.value = emptyOfficialPart();
        catalogueState.catalogueSource.value = 'none';
        catalogueState.catalogueState.value = 'idle';
        return;
      }
      if (categories.status === 'fulfilled') catalogueState.categories.value = categories.value;
      if (icons.status === 'fulfilled') catalogueState.sharedIcons.value = icons.value;
      if (images.status === 'fulfilled') catalogueState.sharedImages.value = images.value;
      if (live.status === 'fulfilled') {
        // What the member has seen is settled before the new versions show as changes; the
        // reconciliation has no limit of its own, so it gets the catalogue's.
        await withinLimit(clock, () => catalogue.reconcileAcknowledgements(live.value), LIMITS.catalogue.ms, LIMITS.catalogue.message).catch(() => undefined);
        if (accountState.accountId.value !== accountId) return;
        catalogueState.official.value = live.value;
        catalogueState.catalogueSource.value = 'live';
        catalogueState.catalogueState.value = 'ready';
        catalogueState.catalogueError.value = '';
        catalogueState.catalogueSavedAt.value = clock.now().toISOString();
        try {
          const savedAt = await catalogueCache.save(accountId, live.value, catalogueState.categories.value);
          if (savedAt) catalogueState.catalogueSavedAt.value = savedAt;
        } catch {
          // the live copy is on screen; only the next offline start misses it
        }
      } else {
        catalogueState.catalogueState.value = 'error';
        catalogueState.catalogueError.value = failureMessage(live.reason);
        failed = true;
      }
    } catch (failure) {
      failed = true;
      catalogueState.catalogueState.value = 'error';
      catalogueState.catalogueError.value = failureMessage(failure);
      if (!sessionKnown) {
        if (failureCode(failure) === 'session_expired') {
          state.authState.value = authStateFrom('session_expired');
          state.authMessage.value = SESSION_MESSAGES.sessionExpired;
        } else {
          state.authState.value = authStateFrom('network_failed');
          state.authMessage.value = SESSION_MESSAGES.connectionNeeded;
        }
      }
    } finally {
      state.lastSessionLoadFailed.value = failed;
    }
  }

  let running: Promise<void> | null = null;

  /** One load at a time: a second call joins the running one. */
  function load(): Promise<void> {
    if (running) return running;
    running = runLoad().finally(() => {
      running = null;
      state.sessionLoadRunning.value = false;
    });
    return running;
  }

  /** No session can be asked for: the member must connect to sign in. */
  function unreachable() {
    clearAccount();
    state.authState.value = authStateFrom('network_failed');
    state.authMessage.value = SESSION_MESSAGES.connectionNeeded;
  }

  return { state, load, sessionAnswered, restore, forgetAccount, forgetLastAccount, clearAccount, prepareAccount, unreachable };
}

export type Session = ReturnType<typeof createSession>;
