// The window's controller: which face shows, the start-up from the cached library, the session load
// with its time limits, the account actions and the favourites. Services are injected so that every
// decision here runs under Node with fakes; the components only read these signals and call these actions.

import { effect, signal, type Signal } from '@preact/signals';
import type { CachedOfficialPart } from '../../content/catalogue-cache';
import { emptyOfficialPart, type OfficialPart } from '../../content/catalogue-build';
import type { ContentCategory, WorkingContentEntry } from '../../content/catalogue';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import { acknowledgementsToSend, applyReconciliation, type ReturnedAcknowledgement, type SentAcknowledgement } from '../sync/acknowledgements';
import type { SyncResult } from '../account/favorites-sync';
import { emptyLibraryPreferences, toggleFavorite as toggled, type FavoriteKind, type LibraryPreferencesV1 } from '../account/library-preferences';
import { carryOverMessage } from '../account/legacy-playlists';
import { acknowledgeChanges, emptyPersonalData, mergePersonalData, type PersonalDataV1, type SeenChange } from '../account/personal-data';
import type { UserWorkspace } from '../account/workspace';
import { checkEmail, checkEmailChange, checkPasswordChange, checkSignIn, checkSignUp } from '../backend/account-forms';
import type { Identity, IdentityEvent, IdentityService } from '../backend/identity';
import type { AccessProfile, EditorialCapabilities } from '../backend/profile';
import { hashForSection, sectionFromHash, type Section } from './navigation';
import { openingOf } from '../../content/opening';
import type { ReadingTarget } from '../../reader/model/reading-opening';
import { createComposer } from '../practices/composer';
import type { CompositionEntry } from '../../content/catalogue';
import type { PersonalComposition } from '../account/personal-data';
import type { Runtime } from '../../host/runtime';
import { BACKUP_MESSAGES, backupFileName, backupText, mergeBackup, restoredNotice } from '../settings/backup';
import { authStateFrom, changesMarkedSeen, type AuthState } from './status';
import type { UpdateController } from '../updates/update-controller';
import type { AcademyService } from '../academy/academy-service';
import { primaryResourceOf, type OfflineLibrary } from '../offline/offline-library';
import type { PersonalLibrary } from '../account/personal-library';
import { refreshAcademyNavigation } from '../academy/academy-screen';
import { resetAcademyNavigation } from '../academy/academy-navigation';
import type { HtmlReaderSettings, ReaderSettings } from '../../host/records';
import { openingLayerChoices, readLayerChoices, READING_SETTINGS_SAVE_FAILED, type ReaderLayerDefaults } from '../../reader/model/layers';
import { READER_SETTINGS_SAVED, READER_SETTINGS_SAVE_FAILED } from '../../reader/model/reader-theme';

export const NOTIFICATION_MS = 5_500;

export const LIMITS = {
  session: { ms: 6_000, message: 'La session met trop de temps à répondre.' },
  profile: { ms: 8_000, message: 'Le profil met trop de temps à répondre.' },
  capabilities: { ms: 8_000, message: 'Les droits du compte mettent trop de temps à répondre.' },
  catalogue: { ms: 20_000, message: 'La bibliothèque partagée met trop de temps à répondre.' },
  categories: { ms: 10_000, message: 'Les catégories mettent trop de temps à répondre.' },
  icons: { ms: 10_000, message: 'Les icônes partagées mettent trop de temps à répondre.' },
  images: { ms: 10_000, message: 'Les images partagées mettent trop de temps à répondre.' },
} as const;

export const SHELL_MESSAGES = {
  connectionNeeded: 'Une connexion est nécessaire pour vous identifier sur cet appareil.',
  sessionExpired: 'Ta session a expiré. Reconnecte-toi pour continuer.',
  libraryNotBuilt: 'La bibliothèque n’a pas pu être construite.',
  suspended: 'Ce profil est suspendu : les contenus centraux restent indisponibles.',
  signedOut: 'Déconnecté. Les données personnelles de ce compte ne sont plus affichées ; les données hors connexion restent conservées.',
  signedOutHere:
    'Déconnecté de cet appareil. Hors connexion, les autres appareils n’ont pas pu être déconnectés. Les données hors connexion restent conservées.',
  signUpConfirm: 'Compte créé. Consulte ton e-mail et confirme ton adresse avant de te connecter.',
  signUpDone: 'Compte créé et connecté.',
  resetSent: 'Si un compte correspond à cette adresse, un e-mail de réinitialisation a été envoyé.',
  recovery: 'Le lien de récupération est validé. Choisis maintenant un nouveau mot de passe.',
  favoriteNeedsAccount: 'Connecte ton compte pour synchroniser tes favoris entre tes appareils.',
  favoriteNotSaved: 'Impossible d’enregistrer ce favori sur cet appareil.',
  refreshed: 'Bibliothèque partagée synchronisée.',
  refreshFailedCached: 'Le catalogue enregistré reste disponible ; la synchronisation serveur a échoué.',
  personalDataRefused: 'Le navigateur refuse l’accès aux données personnelles locales.',
  emailUnknown: 'L’adresse e-mail du compte est indisponible.',
  passwordChanged: 'Le mot de passe a été modifié.',
  emailChangeRequested: 'Demande enregistrée. Confirme le changement depuis le ou les e-mails envoyés avant qu’il prenne effet.',
  emailChanged: 'L’adresse e-mail a été modifiée.',
} as const;

export type CatalogueState = 'idle' | 'loading' | 'ready' | 'error';
export type CatalogueSource = 'none' | 'cache' | 'live';
export type FavoritesStatus = 'idle' | 'pending' | 'synced';
export type Face = 'loading' | 'auth' | 'space';

/** What the reader shows in place of the section until it is closed. */
export interface Reading {
  target: ReadingTarget;
  title: string;
  /** A content opened on its PDF: the viewer shows it, nothing is assembled. */
  pdfUrl?: string;
}

/** Timers, injected so that the limits are tested without waiting. */
export interface Clock {
  now(): Date;
  setTimeout(run: () => void, ms: number): unknown;
  clearTimeout(handle: unknown): void;
}

export const realClock: Clock = {
  now: () => new Date(),
  setTimeout: (run, ms) => globalThis.setTimeout(run, ms),
  clearTimeout: (handle) => globalThis.clearTimeout(handle as ReturnType<typeof setTimeout>),
};

export interface ShellServices {
  runtime: Runtime;
  online(): boolean;
  identity: IdentityService;
  workspace: UserWorkspace & { prepareAccount?(accountId: string): Promise<void>; clearActiveAccount?(): void };
  catalogueCache: {
    load(accountId: string): Promise<CachedOfficialPart | null>;
    save(accountId: string, part: OfficialPart, categories: readonly ContentCategory[]): Promise<string>;
    readLastAccount(): string | null;
    writeLastAccount(accountId: string): void;
    clearLastAccount(): void;
  };
  liveCatalogue(current: OfficialPart): Promise<OfficialPart>;
  categories(): Promise<ContentCategory[]>;
  profile(): Promise<AccessProfile | null>;
  capabilities(): Promise<EditorialCapabilities>;
  sharedIcons(): Promise<SharedIcon[]>;
  sharedImages(): Promise<SharedImage[]>;
  /** Sends the acknowledged versions and answers the backend's whole list, validated. */
  reconcileAcknowledgements(sent: SentAcknowledgement[], deviceId: string | null): Promise<ReturnedAcknowledgement[]>;
  checkCompatibility(force: boolean): Promise<unknown>;
  /** The reader-wide layer and IAST defaults, read once at start (the obsolete key is removed then). */
  readerDefaults?(): ReaderLayerDefaults;
  /** Opens a web address in the system's browser (links that come from the backend). */
  openLink(url: string): void;
  /** Builds the member's personal documents once, with the shell's notifications. */
  personalLibrary?: (notify: (text: string, isError: boolean) => void) => PersonalLibrary;
  /** Builds the offline library once, with the shell's notifications. */
  offline?: (notify: (text: string, isError?: boolean) => void) => OfflineLibrary;
  /** The member's academy; its paths feed the sidebar once a session is known. */
  academy?: AcademyService;
  /** The desktop's update controller; absent where the program cannot update itself. */
  updates?: UpdateController;
  /** Hash of the page's location, and its writer. */
  location: { hash(): string; setHash(hash: string): void };
  clock?: Clock;
}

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

const messageOf = (failure: unknown, fallback = ''): string =>
  failure instanceof Error && failure.message ? failure.message : typeof failure === 'string' && failure ? failure : fallback;
const codeOf = (failure: unknown): string =>
  typeof failure === 'object' && failure !== null && typeof (failure as { code?: unknown }).code === 'string' ? (failure as { code: string }).code : '';

export type AuthForm = 'sign_in' | 'sign_up' | 'reset';

export function createShell(services: ShellServices) {
  const clock = services.clock ?? realClock;
  const { identity, workspace, catalogueCache } = services;

  const state = {
    runtime: signal<Runtime>(services.runtime),
    online: signal(services.online()),
    applicationReady: signal(false),
    authState: signal<AuthState>('resolving'),
    authMessage: signal(''),
    offlineSession: signal(false),
    activeSection: signal<Section>('home'),
    catalogueState: signal<CatalogueState>('idle'),
    catalogueSource: signal<CatalogueSource>('none'),
    catalogueSavedAt: signal(''),
    catalogueError: signal(''),
    official: signal<OfficialPart>(emptyOfficialPart()),
    categories: signal<ContentCategory[]>([]),
    sharedIcons: signal<SharedIcon[]>([]),
    sharedImages: signal<SharedImage[]>([]),
    accountId: signal(''),
    preparedAccountId: signal(''),
    identity: signal<Identity | null>(null),
    profile: signal<AccessProfile | null>(null),
    isAdmin: signal(false),
    adminAccountId: signal(''),
    personalData: signal<PersonalDataV1>(emptyPersonalData()),
    personalDataError: signal(''),
    preferences: signal<LibraryPreferencesV1>(emptyLibraryPreferences()),
    favoritesStatus: signal<FavoritesStatus>('idle'),
    favoritesError: signal(''),
    notification: signal<{ text: string; error: boolean } | null>(null),
    reading: signal<Reading | null>(null),
    sessionLoadRunning: signal(false),
    lastSessionLoadFailed: signal(false),
    busy: signal(false),
    authForm: signal<AuthForm>('sign_in'),
    formError: signal(''),
    formSuccess: signal(''),
    recovery: signal(false),
  } satisfies Record<string, Signal<unknown>>;

  // ---- notifications ------------------------------------------------------------------------
  let notificationTimer: unknown = null;
  function notify(text: string, error = false) {
    if (notificationTimer !== null) clock.clearTimeout(notificationTimer);
    const shown = { text, error };
    state.notification.value = shown;
    notificationTimer = clock.setTimeout(() => {
      if (state.notification.value === shown) state.notification.value = null;
      notificationTimer = null;
    }, NOTIFICATION_MS);
  }

  // ---- navigation ---------------------------------------------------------------------------
  function navigate(section: Section) {
    state.reading.value = null;
    state.activeSection.value = section;
    const hash = hashForSection(section);
    if (services.location.hash() !== hash) services.location.setHash(hash);
  }
  function hashChanged() {
    state.activeSection.value = sectionFromHash(services.location.hash());
  }

  // ---- account preparation ------------------------------------------------------------------
  let favoritesChain: Promise<unknown> = Promise.resolve();

  function queueFavoritesSync(): Promise<void> {
    const accountId = state.preparedAccountId.value;
    if (!accountId) return Promise.resolve();
    const run = favoritesChain.then(async () => {
      if (state.preparedAccountId.value !== accountId) return;
      let result: SyncResult;
      try {
        result = await workspace.syncLibraryPreferences(accountId);
      } catch (failure) {
        state.favoritesStatus.value = 'pending';
        state.favoritesError.value = messageOf(failure);
        return;
      }
      if (state.preparedAccountId.value !== accountId) return;
      state.preferences.value = result.preferences;
      state.favoritesStatus.value = result.remoteAvailable ? 'synced' : 'pending';
      state.favoritesError.value = result.error ?? '';
    });
    favoritesChain = run.catch(() => undefined);
    return run;
  }

  /** Makes the account's personal data current (or none); a result for a former account is dropped. */
  async function prepareAccount(accountId: string | null): Promise<void> {
    const target = accountId ?? '';
    try {
      if (accountId) await workspace.prepareAccount?.(accountId);
      else workspace.clearActiveAccount?.();
    } catch (failure) {
      if (accountId && state.accountId.value !== accountId) return;
      state.preparedAccountId.value = '';
      state.personalDataError.value = messageOf(failure, SHELL_MESSAGES.personalDataRefused);
      return;
    }
    if (accountId && state.accountId.value && state.accountId.value !== accountId) return;
    state.preparedAccountId.value = target;
    if (accountId) void personal?.load(accountId).catch(() => undefined);
    else personal?.clear();
    state.personalData.value = emptyPersonalData();
    state.personalDataError.value = '';
    state.favoritesStatus.value = accountId ? 'pending' : 'idle';
    state.favoritesError.value = '';
    if (!accountId) {
      state.preferences.value = emptyLibraryPreferences();
      return;
    }
    try {
      state.preferences.value = workspace.readLibraryPreferences(accountId);
      let personal = workspace.readPersonalData(accountId);
      state.personalData.value = personal;
      const known = new Set(state.official.value.contents.map((content) => content.id));
      const carried = workspace.readLegacyMigration(accountId, known);
      if (carried.compositions.length > 0) {
        personal = mergePersonalData(personal, { ...emptyPersonalData(personal.readerSettings), compositions: carried.compositions });
        await workspace.writePersonalData(personal, accountId);
        workspace.completeLegacyMigration(accountId);
        state.personalData.value = personal;
        notify(carryOverMessage(carried.compositions.length, carried.unavailableItems));
      }
    } catch (failure) {
      state.personalDataError.value = messageOf(failure, SHELL_MESSAGES.personalDataRefused);
    }
    void queueFavoritesSync();
  }

  function installCached(cached: CachedOfficialPart | null) {
    if (!cached) return;
    state.official.value = cached.catalogue;
    state.categories.value = cached.categories;
    state.catalogueSource.value = 'cache';
    state.catalogueSavedAt.value = cached.savedAt;
  }

  function clearAccount() {
    state.accountId.value = '';
    state.identity.value = null;
    state.profile.value = null;
    state.isAdmin.value = false;
    state.adminAccountId.value = '';
    state.official.value = emptyOfficialPart();
    state.categories.value = [];
    state.sharedIcons.value = [];
    state.sharedImages.value = [];
    state.catalogueSource.value = 'none';
    state.catalogueSavedAt.value = '';
    state.offlineSession.value = false;
  }

  // ---- acknowledgements ---------------------------------------------------------------------
  let acknowledgementChain: Promise<void> = Promise.resolve();

  /** Chained and silent: a failure keeps the local acknowledgements, sent again at the next trigger. */
  function reconcileAcknowledgements(official: OfficialPart = state.official.value): Promise<void> {
    const run = acknowledgementChain.then(async () => {
      const accountId = state.preparedAccountId.value;
      if (!accountId || state.accountId.value !== accountId || !state.online.value) return;
      const officialIds = new Set(official.contents.filter((content) => content.origin !== 'personal').map((content) => content.id));
      const local = state.personalData.value.acknowledgedContentVersions;
      const returned = await services.reconcileAcknowledgements(acknowledgementsToSend(local, officialIds), null);
      if (state.preparedAccountId.value !== accountId) return;
      const current = state.personalData.value;
      const { versions, changed } = applyReconciliation(current.acknowledgedContentVersions, returned);
      if (!changed) return;
      const next = { ...current, acknowledgedContentVersions: versions };
      await workspace.writePersonalData(next, accountId);
      if (state.preparedAccountId.value === accountId && state.personalData.value === current) state.personalData.value = next;
    });
    acknowledgementChain = run.catch(() => undefined);
    return acknowledgementChain;
  }

  // ---- session load -------------------------------------------------------------------------
  async function signedInAs(found: Identity) {
    state.identity.value = found;
    state.accountId.value = found.accountId;
    state.authState.value = authStateFrom('session_restored');
    state.authMessage.value = '';
    try {
      catalogueCache.writeLastAccount(found.accountId);
    } catch {
      // only the next start's head start is lost
    }
    if (found.accountId !== state.preparedAccountId.value) {
      try {
        installCached(await catalogueCache.load(found.accountId));
      } catch {
        // no cached copy: the live catalogue follows
      }
      await prepareAccount(found.accountId);
    }
    answerSession();
  }

  let sessionLoad: Promise<void> | null = null;
  let answerSession: () => void = () => {};
  const sessionAnswered = new Promise<void>((resolve) => (answerSession = resolve));

  function loadSession(): Promise<void> {
    if (sessionLoad) return sessionLoad;
    sessionLoad = runSessionLoad().finally(() => {
      sessionLoad = null;
      state.sessionLoadRunning.value = false;
    });
    return sessionLoad;
  }

  async function runSessionLoad(): Promise<void> {
    state.sessionLoadRunning.value = true;
    state.catalogueState.value = 'loading';
    let sessionKnown = false;
    let failed = false;
    try {
      let found: Identity | null;
      try {
        found = await withinLimit(clock, () => identity.current(), LIMITS.session.ms, LIMITS.session.message);
      } catch (failure) {
        // A session kept on this device whose refresh cannot reach the backend still opens the
        // member's space from the cached library: offline copies stay reachable.
        const kept = codeOf(failure) === 'session_expired' ? null : await identity.stored().catch(() => null);
        if (!kept) throw failure;
        await signedInAs(kept);
        state.offlineSession.value = true;
        state.catalogueState.value = state.catalogueSource.value === 'none' ? 'error' : 'idle';
        state.catalogueError.value = messageOf(failure);
        failed = true;
        return;
      }
      if (!found) {
        state.authState.value = authStateFrom('session_missing');
        state.authMessage.value = '';
        try {
          catalogueCache.clearLastAccount();
        } catch {
          // nothing remembered to forget
        }
        const hadAccount = state.preparedAccountId.value !== '';
        clearAccount();
        resetAcademyNavigation();
        if (hadAccount) await prepareAccount(null).catch(() => undefined);
        state.catalogueState.value = 'idle';
        return;
      }
      sessionKnown = true;
      state.offlineSession.value = false;
      await signedInAs(found);
      if (services.academy) void refreshAcademyNavigation(services.academy);
      if (offline) void offline.prepareDevice(found.accountId).catch(() => undefined);
      const accountId = found.accountId;

      const [profile, capabilities, catalogue, categories, icons, images] = await Promise.allSettled([
        withinLimit(clock, () => services.profile(), LIMITS.profile.ms, LIMITS.profile.message),
        withinLimit(clock, () => services.capabilities(), LIMITS.capabilities.ms, LIMITS.capabilities.message),
        withinLimit(clock, () => services.liveCatalogue(state.official.value), LIMITS.catalogue.ms, LIMITS.catalogue.message),
        withinLimit(clock, () => services.categories(), LIMITS.categories.ms, LIMITS.categories.message),
        withinLimit(clock, () => services.sharedIcons(), LIMITS.icons.ms, LIMITS.icons.message),
        withinLimit(clock, () => services.sharedImages(), LIMITS.images.ms, LIMITS.images.message),
      ]);
      if (state.accountId.value !== accountId) return;

      if (profile.status === 'fulfilled') state.profile.value = profile.value;
      if (capabilities.status === 'fulfilled') {
        state.isAdmin.value = capabilities.value.isAdmin;
        state.adminAccountId.value = accountId;
      } else if (state.adminAccountId.value !== accountId) {
        state.isAdmin.value = false;
        state.adminAccountId.value = '';
      }
      if (state.profile.value?.status === 'suspended') {
        state.official.value = emptyOfficialPart();
        state.catalogueSource.value = 'none';
        state.catalogueState.value = 'idle';
        return;
      }
      if (categories.status === 'fulfilled') state.categories.value = categories.value;
      if (icons.status === 'fulfilled') state.sharedIcons.value = icons.value;
      if (images.status === 'fulfilled') state.sharedImages.value = images.value;
      if (catalogue.status === 'fulfilled') {
        // What the member has seen is settled before the new versions show as changes; the
        // reconciliation has no limit of its own, so it gets the catalogue's.
        await withinLimit(clock, () => reconcileAcknowledgements(catalogue.value), LIMITS.catalogue.ms, LIMITS.catalogue.message).catch(() => undefined);
        if (state.accountId.value !== accountId) return;
        state.official.value = catalogue.value;
        state.catalogueSource.value = 'live';
        state.catalogueState.value = 'ready';
        state.catalogueError.value = '';
        state.catalogueSavedAt.value = clock.now().toISOString();
        try {
          const savedAt = await catalogueCache.save(accountId, catalogue.value, state.categories.value);
          if (savedAt) state.catalogueSavedAt.value = savedAt;
        } catch {
          // the live copy is on screen; only the next offline start misses it
        }
      } else {
        state.catalogueState.value = 'error';
        state.catalogueError.value = messageOf(catalogue.reason);
        failed = true;
      }
    } catch (failure) {
      failed = true;
      state.catalogueState.value = 'error';
      state.catalogueError.value = messageOf(failure);
      if (!sessionKnown) {
        if (codeOf(failure) === 'session_expired') {
          state.authState.value = authStateFrom('session_expired');
          state.authMessage.value = SHELL_MESSAGES.sessionExpired;
        } else {
          state.authState.value = authStateFrom('network_failed');
          state.authMessage.value = SHELL_MESSAGES.connectionNeeded;
        }
      }
    } finally {
      state.lastSessionLoadFailed.value = failed;
    }
  }

  function checkForUpdate() {
    if (services.runtime === 'desktop' && state.online.value) void services.updates?.check().catch(() => undefined);
  }

  // ---- start-up -----------------------------------------------------------------------------
  let started = false;
  const unsubscribers: (() => void)[] = [];

  async function start(): Promise<void> {
    if (started) return;
    started = true;
    state.online.value = services.online();
    void services.checkCompatibility(false).catch(() => undefined);
    checkForUpdate();
    hashChanged();
    unsubscribers.push(identity.onChange(identityChanged));
    // The offline states shown beside each content follow the library on screen.
    if (offline)
      unsubscribers.push(
        effect(() => {
          const ids = state.official.value.contents.flatMap((content) => {
            const primary = primaryResourceOf(content);
            return primary ? [primary.id] : [];
          });
          void Promise.resolve(offline.showResources(ids)).catch(() => undefined);
        }),
      );

    let localFailure = '';
    try {
      workspace.cleanupObsoleteState();
    } catch (failure) {
      localFailure = messageOf(failure);
    }
    const available = identity.isAvailable();
    try {
      const last = catalogueCache.readLastAccount();
      if (last) {
        try {
          installCached(await catalogueCache.load(last));
        } catch {
          throw new Error(SHELL_MESSAGES.libraryNotBuilt);
        }
        state.accountId.value = last;
        await prepareAccount(last);
      }
    } catch (failure) {
      // A local failure never hides the session: the session load still decides the face.
      localFailure = messageOf(failure, SHELL_MESSAGES.libraryNotBuilt);
    }
    if (localFailure) state.catalogueError.value = localFailure;
    if (available) {
      // The face shows as soon as the session is known: a signed-in member sees the cached
      // library while the live one loads.
      const loading = loadSession();
      await Promise.race([loading, sessionAnswered]);
      state.applicationReady.value = true;
      await loading;
    } else {
      clearAccount();
      state.authState.value = authStateFrom('network_failed');
      state.authMessage.value = SHELL_MESSAGES.connectionNeeded;
    }
    state.applicationReady.value = true;
  }

  function stop() {
    for (const unsubscribe of unsubscribers.splice(0)) unsubscribe();
  }

  // ---- events -------------------------------------------------------------------------------
  function identityChanged(event: IdentityEvent) {
    if (event === 'password_recovery') {
      navigate('account');
      state.recovery.value = true;
      state.formSuccess.value = SHELL_MESSAGES.recovery;
      void loadSession();
      return;
    }
    if (state.busy.value) return;
    if (event === 'signed_in' && state.authState.value === 'authenticated' && !state.offlineSession.value) return;
    // Deferred: the auth client is still inside its own call when it reports.
    clock.setTimeout(() => {
      if (!state.busy.value) void loadSession();
    }, 0);
  }

  function setOnline(online: boolean) {
    state.online.value = online;
    if (!online) return;
    void services.checkCompatibility(true).catch(() => undefined);
    checkForUpdate();
    if (state.preparedAccountId.value) {
      void queueFavoritesSync();
      void reconcileAcknowledgements();
    }
    if (identity.isAvailable()) void loadSession();
  }

  async function refresh() {
    await loadSession();
    if (state.catalogueState.value === 'ready') notify(SHELL_MESSAGES.refreshed);
    else if (state.catalogueSource.value === 'cache') notify(SHELL_MESSAGES.refreshFailedCached, true);
  }

  // ---- account actions ----------------------------------------------------------------------
  async function action(body: () => Promise<void>) {
    if (state.busy.value) return;
    state.busy.value = true;
    state.formError.value = '';
    state.formSuccess.value = '';
    try {
      await body();
    } catch (failure) {
      state.formError.value = messageOf(failure, 'L’opération d’authentification a échoué.');
    } finally {
      state.busy.value = false;
    }
  }

  function switchForm(form: AuthForm) {
    state.authForm.value = form;
    state.formError.value = '';
    state.formSuccess.value = '';
  }

  /** Each returns false when a form check refused the input (nothing was sent). */
  function refuse(problem: string | null): boolean {
    if (problem === null) return false;
    state.formError.value = problem;
    state.formSuccess.value = '';
    return true;
  }

  async function signIn(email: string, password: string): Promise<boolean> {
    if (refuse(checkSignIn(email, password))) return false;
    await action(async () => {
      await identity.signIn(email, password);
      await loadSession();
      const profile = state.profile.value;
      if (state.authState.value !== 'authenticated') return;
      if (profile?.status === 'suspended') notify(SHELL_MESSAGES.suspended, true);
      else notify(profile?.displayName ? `Connecté comme ${profile.displayName}.` : 'Connecté.');
    });
    return true;
  }

  async function signUp(email: string, password: string, confirmation: string): Promise<boolean> {
    if (refuse(checkSignUp(email, password, confirmation))) return false;
    await action(async () => {
      const { confirmationRequired } = await identity.signUp(email, password);
      if (confirmationRequired) {
        state.formSuccess.value = SHELL_MESSAGES.signUpConfirm;
        return;
      }
      await loadSession();
      state.formSuccess.value = SHELL_MESSAGES.signUpDone;
    });
    return true;
  }

  async function requestPasswordReset(email: string): Promise<boolean> {
    if (refuse(checkEmail(email))) return false;
    await action(async () => {
      await identity.requestPasswordReset(email);
      state.formSuccess.value = SHELL_MESSAGES.resetSent;
    });
    return true;
  }

  async function changePassword(currentPassword: string, newPassword: string, confirmation: string): Promise<boolean> {
    const recovery = state.recovery.value;
    if (refuse(checkPasswordChange(recovery, currentPassword, newPassword, confirmation))) return false;
    await action(async () => {
      const email = state.identity.value?.email;
      if (!email) throw new Error(SHELL_MESSAGES.emailUnknown);
      // Outside a recovery link the member proves who they are first.
      if (!recovery) await identity.signIn(email, currentPassword);
      await identity.updatePassword(newPassword);
      state.recovery.value = false;
      state.formSuccess.value = SHELL_MESSAGES.passwordChanged;
    });
    return true;
  }

  async function changeEmail(currentPassword: string, newEmail: string): Promise<boolean> {
    if (refuse(checkEmailChange(currentPassword, newEmail))) return false;
    await action(async () => {
      const email = state.identity.value?.email;
      if (!email) throw new Error(SHELL_MESSAGES.emailUnknown);
      await identity.signIn(email, currentPassword);
      const { confirmationRequired } = await identity.updateEmail(newEmail);
      if (!confirmationRequired) await loadSession();
      state.formSuccess.value = confirmationRequired ? SHELL_MESSAGES.emailChangeRequested : SHELL_MESSAGES.emailChanged;
    });
    return true;
  }

  async function signOut(): Promise<void> {
    await action(async () => {
      let everywhere = true;
      if (identity.isAvailable()) everywhere = (await identity.signOut()).everywhere;
      clearAccount();
      resetAcademyNavigation();
      offline?.cancelPreparation();
      state.reading.value = null;
      try {
        catalogueCache.clearLastAccount();
      } catch {
        // nothing remembered to forget
      }
      await prepareAccount(null).catch(() => undefined);
      state.authState.value = authStateFrom('signed_out');
      state.authMessage.value = '';
      state.catalogueState.value = 'idle';
      const text = everywhere ? SHELL_MESSAGES.signedOut : SHELL_MESSAGES.signedOutHere;
      state.formSuccess.value = text;
      notify(text);
    });
  }

  // ---- favourites ---------------------------------------------------------------------------
  async function toggleFavorite(target: { kind: FavoriteKind; id: string; title: string; origin: 'official' | 'personal' }, favorite: boolean) {
    const accountId = state.preparedAccountId.value;
    if (!accountId) {
      navigate('account');
      notify(SHELL_MESSAGES.favoriteNeedsAccount);
      return;
    }
    const before = state.preferences.value;
    const next = toggled(before, target, favorite, clock.now());
    state.preferences.value = next;
    try {
      await workspace.writeLibraryPreferences(accountId, next);
    } catch {
      state.preferences.value = before;
      notify(SHELL_MESSAGES.favoriteNotSaved, true);
      return;
    }
    state.favoritesStatus.value = 'pending';
    await queueFavoritesSync();
  }

  // ---- opening entries ----------------------------------------------------------------------
  function openContent(content: WorkingContentEntry) {
    const opening = openingOf(content, personal?.pdfAvailable(content.id) ?? false);
    switch (opening.kind) {
      case 'reader':
        state.reading.value = { target: { type: 'content', content }, title: content.title };
        return;
      case 'pdf':
        state.reading.value = { target: { type: 'content', content }, title: content.title, pdfUrl: personal ? personal.resolveUrl(opening.url) : opening.url };
        return;
      case 'browser':
        services.openLink(opening.url);
        return;
      case 'unavailable':
        notify(opening.message, true);
    }
  }

  function openPractice(practice: CompositionEntry) {
    state.reading.value = { target: { type: 'practice', practice }, title: practice.title };
  }

  /** A personal practice opens only once its parts pass the composer's checks. */
  function openPersonalPractice(practice: PersonalComposition) {
    composer.openSaved(practice);
  }

  const personal: PersonalLibrary | null = services.personalLibrary ? services.personalLibrary((text, error) => notify(text, error)) : null;
  const offline: OfflineLibrary | null = services.offline ? services.offline((text, error) => notify(text, error ?? false)) : null;

  const composer = createComposer({
    personalData: state.personalData,
    accountId: () => state.preparedAccountId.value,
    contents: () => state.official.value.contents,
    officialPractices: () => state.official.value.compositions,
    libraryAvailable: () => !(state.catalogueState.value === 'error' && state.catalogueSource.value === 'none' && state.official.value.contents.length === 0),
    writePersonalData: (data, accountId) => workspace.writePersonalData(data, accountId),
    notify: (text, error) => notify(text, error ?? false),
    openAccount: () => navigate('account'),
    confirm: (question) => (typeof globalThis.confirm === 'function' ? globalThis.confirm(question) : false),
    read: (target) => {
      state.reading.value = { target, title: target.type === 'content' ? target.content.title : target.practice.title };
    },
  });

  function closeReader() {
    state.reading.value = null;
  }

  // ---- changes since the last visit -----------------------------------------------------------
  async function markChangesSeen(changes: readonly SeenChange[]): Promise<void> {
    const accountId = state.preparedAccountId.value;
    if (!accountId || changes.length === 0) return;
    const before = state.personalData.value;
    const next = acknowledgeChanges(before, changes);
    state.personalData.value = next;
    try {
      await workspace.writePersonalData(next, accountId);
    } catch (failure) {
      if (state.personalData.value === next) state.personalData.value = before;
      notify(messageOf(failure, SHELL_MESSAGES.personalDataRefused), true);
      return;
    }
    notify(changesMarkedSeen(changes.length));
    void reconcileAcknowledgements();
  }

  // ---- reader settings ----------------------------------------------------------------------
  const readerDefaults: ReaderLayerDefaults = (() => {
    try {
      return services.readerDefaults?.() ?? { iastMode: 'quillore' };
    } catch {
      return { iastMode: 'quillore' };
    }
  })();

  /** The choices a reading opens with: the reader-wide defaults overlaid by what was kept for it. */
  function readingChoices(scope: string): HtmlReaderSettings {
    let stored: ReturnType<typeof readLayerChoices> = null;
    try {
      stored = readLayerChoices(workspace.readHtmlReaderSettings(scope));
    } catch {
      stored = null;
    }
    return openingLayerChoices(readerDefaults, stored);
  }

  async function saveReadingChoices(scope: string, settings: HtmlReaderSettings): Promise<void> {
    try {
      await workspace.writeHtmlReaderSettings(scope, settings);
    } catch {
      notify(READING_SETTINGS_SAVE_FAILED, true);
    }
  }

  /** The member's display settings, kept in their personal data; they stay applied on a failure. */
  async function saveReaderSettings(readerSettings: ReaderSettings): Promise<void> {
    const accountId = state.preparedAccountId.value;
    const next = { ...state.personalData.value, readerSettings };
    state.personalData.value = next;
    try {
      if (!accountId) throw new Error('no account');
      await workspace.writePersonalData(next, accountId);
    } catch {
      notify(READER_SETTINGS_SAVE_FAILED, true);
      return;
    }
    notify(READER_SETTINGS_SAVED);
  }

  // ---- backup -------------------------------------------------------------------------------
  /** The backup file of the prepared account's personal data, or null without an account. */
  function exportBackup(): { fileName: string; text: string } | null {
    if (!state.preparedAccountId.value) return null;
    const now = clock.now();
    const file = { fileName: backupFileName(now), text: backupText(state.personalData.value, now) };
    notify(BACKUP_MESSAGES.exported);
    return file;
  }

  async function restoreBackup(text: string): Promise<void> {
    const accountId = state.preparedAccountId.value;
    if (!accountId) {
      notify(BACKUP_MESSAGES.notSaved, true);
      return;
    }
    let restored: ReturnType<typeof mergeBackup>;
    try {
      restored = mergeBackup(text, state.personalData.value);
    } catch (failure) {
      notify(messageOf(failure, BACKUP_MESSAGES.unreadable), true);
      return;
    }
    try {
      await workspace.writePersonalData(restored.merged, accountId);
    } catch {
      notify(BACKUP_MESSAGES.notSaved, true);
      return;
    }
    if (state.preparedAccountId.value === accountId) state.personalData.value = restored.merged;
    notify(restoredNotice(restored.practices));
  }

  function face(): Face {
    if (!state.applicationReady.value || state.authState.value === 'resolving') return 'loading';
    return state.authState.value === 'authenticated' ? 'space' : 'auth';
  }

  return {
    state,
    updates: services.updates ?? null,
    academy: services.academy ?? null,
    offline,
    personal,
    face,
    start,
    stop,
    loadSession,
    refresh,
    setOnline,
    hashChanged,
    navigate,
    notify,
    switchForm,
    signIn,
    signUp,
    requestPasswordReset,
    changePassword,
    changeEmail,
    signOut,
    toggleFavorite,
    queueFavoritesSync,
    markChangesSeen,
    openContent,
    openPractice,
    openPersonalPractice,
    composer,
    closeReader,
    openLink: (url: string) => services.openLink(url),
    exportBackup,
    restoreBackup,
    readingChoices,
    saveReadingChoices,
    saveReaderSettings,
  };
}

export type Shell = ReturnType<typeof createShell>;
