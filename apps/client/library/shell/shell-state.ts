// The window's controller: it creates each store from the services it needs (session, catalogue
// with acknowledgements, sign-in forms, favourites, reader preferences, backup, composer) and wires
// them together; each screen then receives only the ports it needs. Services are injected so that
// every decision runs under Node with fakes.

import { effect, type ReadonlySignal } from '@preact/signals';
import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import type { CatalogueCache } from '../../content/catalogue-cache';
import { failureMessage } from '../../content/failure-message';
import { openingOf } from '../../content/opening';
import type { PersonalComposition } from '../account/personal-data';
import type { PersonalLibrary } from '../account/personal-library';
import type { ElsewhereChange } from '../account/workspace';
import type { AcademyService } from '../academy/academy-service';
import { createAcademyNavigation } from '../academy/academy-navigation';
import type { AcademyPorts } from '../academy/AcademyView';
import { AUTH_MESSAGES, createSignInForms } from '../auth/sign-in-forms';
import type { CompatibilityState } from '../backend/compatibility';
import type { IdentityEvent, IdentityService } from '../backend/identity';
import { createFavorites, FAVORITE_MESSAGES } from '../browse/favorites';
import type { LibraryPorts } from '../browse/LibraryView';
import { primaryResourceOf, type OfflineLibrary } from '../offline/offline-library';
import { createComposer } from '../practices/composer';
import { createBackup } from '../settings/backup-store';
import type { UpdateController } from '../updates/update-controller';
import type { Runtime } from '../../host/runtime';
import type { ReaderLayerDefaults } from '../../reader/model/layers';
import { createReaderPreferences } from '../../reader/reader-preferences';
import type { Reading, ReaderPorts } from '../../reader/reader-ports';
import type { ReturnedAcknowledgement, SentAcknowledgement } from '../sync/acknowledgements';
import { createAccount, personalDataChanges } from './account';
import { createCatalogue } from './catalogue';
import { realClock, type Clock } from './clock';
import { createNavigation } from './navigation';
import { createNotifications } from './notifications';
import { authStateFrom } from './status';
import { createConnection, createSession, SESSION_MESSAGES, type SessionBackend, type SessionWorkspace } from './session';

export type { Clock } from './clock';
export { realClock } from './clock';
export { NOTIFICATION_MS } from './notifications';
export { LIMITS, TimeLimitError, withinLimit } from './session';
export type { CatalogueSource, CatalogueState } from './catalogue';
export type { FavoritesStatus } from '../browse/favorites';
export type { AuthForm } from '../auth/sign-in-forms';
export type { Reading } from '../../reader/reader-ports';

export const SHELL_MESSAGES = { ...SESSION_MESSAGES, ...AUTH_MESSAGES, ...FAVORITE_MESSAGES } as const;

export type Face = 'loading' | 'auth' | 'space';

export interface ShellServices extends SessionBackend {
  runtime: Runtime;
  online(): boolean;
  identity: IdentityService;
  workspace: SessionWorkspace;
  catalogueCache: CatalogueCache;
  /** Sends the acknowledged versions and answers the backend's whole list, validated. */
  reconcileAcknowledgements(sent: SentAcknowledgement[], deviceId: string | null): Promise<ReturnedAcknowledgement[]>;
  checkCompatibility(force: boolean): Promise<unknown>;
  /** The latest compatibility check, where the page publishes it. */
  compatibility?: ReadonlySignal<CompatibilityState>;
  /** The reader-wide layer and IAST defaults, read once at start (the obsolete key is removed then). */
  readerDefaults?(): ReaderLayerDefaults;
  /** Opens a web address in the system's browser (links that come from the backend). */
  openLink(url: string): void;
  /** Builds the member's personal documents once, with the shell's notifications. */
  personalLibrary?: (notify: (text: string, isError: boolean) => void) => PersonalLibrary;
  /** Where a copy kept on this device plays from, or null; absent where nothing is kept. */
  keptMediaUrl?(accountId: string, resourceId: string): Promise<string | null>;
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

export function createShell(services: ShellServices) {
  const clock = services.clock ?? realClock;
  const { identity, workspace } = services;
  const now = () => clock.now();
  const openLink = (url: string) => services.openLink(url);

  const notifications = createNotifications(clock);
  const { notify } = notifications;
  const navigation = createNavigation<Reading>(services.location);
  const { navigate, reading } = navigation;
  const connection = createConnection(services.runtime, services.online());
  const account = createAccount();
  const { personalData, preparedAccountId } = account.state;
  // Every change of the personal data goes through here: built in the account's write chain from
  // the latest stored copy, and shown only while its account is on screen.
  const personalChanges = personalDataChanges(account.state, workspace);
  const updatePersonalData = personalChanges.updatePersonalData;
  const personal: PersonalLibrary | null = services.personalLibrary ? services.personalLibrary((text, error) => notify(text, error)) : null;
  const offline: OfflineLibrary | null = services.offline ? services.offline((text, error) => notify(text, error ?? false)) : null;
  const academy = services.academy ?? null;
  const academyNavigation = createAcademyNavigation();

  const favorites = createFavorites({ accountId: preparedAccountId, workspace, now, notify, openAccount: () => navigate('account') });
  const catalogue = createCatalogue({
    accountId: account.state.accountId,
    preparedAccountId,
    personalData,
    online: connection.online,
    reconcileAcknowledgements: (sent, deviceId) => services.reconcileAcknowledgements(sent, deviceId),
    personalChanges,
    notify,
    refusedMessage: SESSION_MESSAGES.personalDataRefused,
  });
  const session = createSession({
    clock,
    identity,
    workspace,
    catalogueCache: services.catalogueCache,
    backend: services,
    connection,
    account,
    personalChanges,
    catalogue,
    favorites,
    personal,
    offline,
    academy,
    academyNavigation,
    notify,
  });
  const forms = createSignInForms({
    identity,
    loadSession: session.load,
    authenticated: () => session.state.authState.value === 'authenticated',
    profile: () => account.state.profile.value,
    email: () => account.state.identity.value?.email,
    notify,
  });
  const readerPreferences = createReaderPreferences({
    personalData,
    accountId: () => preparedAccountId.value,
    workspace: {
      readHtmlReaderSettings: (scope) => workspace.readHtmlReaderSettings(scope),
      writeHtmlReaderSettings: (scope, settings) => workspace.writeHtmlReaderSettings(scope, settings),
      updatePersonalData,
    },
    readerDefaults: () => services.readerDefaults?.(),
    notify,
  });
  const backup = createBackup({ personalData, accountId: preparedAccountId, updatePersonalData, now, notify });
  const composer = createComposer({
    personalData,
    accountId: () => preparedAccountId.value,
    contents: () => catalogue.state.official.value.contents,
    officialPractices: () => catalogue.state.official.value.compositions,
    libraryAvailable: () => !catalogue.unavailable(),
    updatePersonalData,
    notify: (text, error) => notify(text, error ?? false),
    openAccount: () => navigate('account'),
    confirm: (question) => (typeof globalThis.confirm === 'function' ? globalThis.confirm(question) : false),
    read: (target) => {
      reading.value = { target, title: target.type === 'content' ? target.content.title : target.practice.title };
    },
  });

  // A composition in progress belongs to the account it was started for.
  const unsubscribers: (() => void)[] = [];
  let composerAccount = preparedAccountId.peek();
  unsubscribers.push(
    effect(() => {
      const accountId = preparedAccountId.value;
      if (accountId === composerAccount) return;
      composerAccount = accountId;
      composer.close();
    }),
  );

  /** Another page changed the stored data: what is on screen follows, for the account shown. */
  function changedElsewhere(change: ElsewhereChange) {
    const accountId = preparedAccountId.value;
    if (change.kind === 'readerDocumentSettings' || (change.kind !== 'everything' && change.accountId !== accountId)) return;
    if (change.kind !== 'libraryPreferences') personalChanges.show(accountId);
    if (change.kind !== 'personalData') favorites.show(accountId);
  }

  // ---- what the screens read -------------------------------------------------------------------
  const state = {
    ...connection,
    ...session.state,
    ...account.state,
    ...catalogue.state,
    ...forms.state,
    activeSection: navigation.activeSection,
    reading,
    preferences: favorites.preferences,
    favoritesStatus: favorites.status,
    favoritesError: favorites.error,
    notification: notifications.notification,
  };

  // ---- opening entries -------------------------------------------------------------------------
  function openContent(content: WorkingContentEntry) {
    const opening = openingOf(content, personal?.pdfAvailable(content.id) ?? false);
    switch (opening.kind) {
      case 'reader':
        reading.value = { target: { type: 'content', content }, title: content.title };
        return;
      case 'pdf':
        reading.value = { target: { type: 'content', content }, title: content.title, pdfUrl: personal ? personal.resolveUrl(opening.url) : opening.url };
        return;
      case 'browser':
        services.openLink(opening.url);
        return;
      case 'unavailable':
        notify(opening.message, true);
    }
  }

  function openPractice(practice: CompositionEntry) {
    reading.value = { target: { type: 'practice', practice }, title: practice.title };
  }

  /** A personal practice opens only once its parts pass the composer's checks. */
  function openPersonalPractice(practice: PersonalComposition) {
    composer.openSaved(practice);
  }

  // ---- session events --------------------------------------------------------------------------
  function checkForUpdate() {
    if (services.runtime === 'desktop' && connection.online.value) void services.updates?.check().catch(() => undefined);
  }

  function identityChanged(event: IdentityEvent) {
    if (event === 'password_recovery') {
      navigate('account');
      forms.startRecovery();
      void session.load();
      return;
    }
    if (forms.state.busy.value) return;
    if (event === 'signed_in' && session.state.authState.value === 'authenticated' && !session.state.offlineSession.value) return;
    // Deferred: the auth client is still inside its own call when it reports.
    clock.setTimeout(() => {
      if (!forms.state.busy.value) void session.load();
    }, 0);
  }

  function setOnline(online: boolean) {
    connection.online.value = online;
    if (!online) return;
    void services.checkCompatibility(true).catch(() => undefined);
    checkForUpdate();
    if (preparedAccountId.value) {
      void favorites.queueSync();
      void catalogue.reconcileAcknowledgements();
    }
    if (identity.isAvailable()) void session.load();
  }

  async function refresh() {
    await session.load();
    if (catalogue.state.catalogueState.value === 'ready') notify(SHELL_MESSAGES.refreshed);
    else if (catalogue.state.catalogueSource.value === 'cache') notify(SHELL_MESSAGES.refreshFailedCached, true);
  }

  async function signOut(): Promise<void> {
    await forms.run(async () => {
      let everywhere = true;
      if (identity.isAvailable()) everywhere = (await identity.signOut()).everywhere;
      session.clearAccount();
      academyNavigation.reset();
      offline?.cancelPreparation();
      reading.value = null;
      session.forgetLastAccount();
      await session.prepareAccount(null).catch(() => undefined);
      session.state.authState.value = authStateFrom('signed_out');
      session.state.authMessage.value = '';
      catalogue.state.catalogueState.value = 'idle';
      const text = everywhere ? SHELL_MESSAGES.signedOut : SHELL_MESSAGES.signedOutHere;
      forms.state.formSuccess.value = text;
      notify(text);
    });
  }

  // ---- start-up --------------------------------------------------------------------------------
  let started = false;

  async function start(): Promise<void> {
    if (started) return;
    started = true;
    connection.online.value = services.online();
    void services.checkCompatibility(false).catch(() => undefined);
    checkForUpdate();
    navigation.hashChanged();
    unsubscribers.push(identity.onChange(identityChanged));
    unsubscribers.push(workspace.onChangeElsewhere(changedElsewhere));
    // The offline states shown beside each content follow the library on screen.
    if (offline)
      unsubscribers.push(
        effect(() => {
          const ids = catalogue.state.official.value.contents.flatMap((content) => {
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
      localFailure = failureMessage(failure);
    }
    const available = identity.isAvailable();
    try {
      const last = services.catalogueCache.readLastAccount();
      if (last) await session.restore(last);
    } catch (failure) {
      // A local failure never hides the session: the session load still decides the face.
      localFailure = failureMessage(failure, SHELL_MESSAGES.libraryNotBuilt);
    }
    if (localFailure) catalogue.state.catalogueError.value = localFailure;
    if (available) {
      // The face shows as soon as the session is known: a signed-in member sees the cached
      // library while the live one loads.
      const loading = session.load();
      await Promise.race([loading, session.sessionAnswered]);
      session.state.applicationReady.value = true;
      await loading;
    } else {
      session.unreachable();
    }
    session.state.applicationReady.value = true;
  }

  function stop() {
    for (const unsubscribe of unsubscribers.splice(0)) unsubscribe();
  }

  function face(): Face {
    if (!session.state.applicationReady.value || session.state.authState.value === 'resolving') return 'loading';
    return session.state.authState.value === 'authenticated' ? 'space' : 'auth';
  }

  // ---- what each screen receives -----------------------------------------------------------------
  const ports: { reader: ReaderPorts; library: LibraryPorts; academy: AcademyPorts } = {
    reader: {
      ...readerPreferences,
      official: catalogue.state.official,
      sharedIcons: catalogue.state.sharedIcons,
      sharedImages: catalogue.state.sharedImages,
      personalData,
      personal,
      closeReader: navigation.closeReader,
      online: connection.online,
      keptMediaUrl: async (resourceId) => {
        const accountId = account.state.accountId.value;
        return accountId && services.keptMediaUrl ? services.keptMediaUrl(accountId, resourceId) : null;
      },
    },
    library: {
      ...catalogue.state,
      personalData,
      personalDataError: account.state.personalDataError,
      preparedAccountId,
      favorites,
      sharedLibraryUnavailable: catalogue.unavailable,
      personal,
      composer,
      openContent,
      openPractice,
      openPersonalPractice,
      openLink,
      markChangesSeen: catalogue.markChangesSeen,
    },
    academy: { accountId: account.state.accountId, online: connection.online, navigation: academyNavigation, openLink },
  };

  return {
    state,
    ports,
    account,
    catalogue,
    session,
    forms,
    favorites,
    readerPreferences,
    backup,
    composer,
    updates: services.updates ?? null,
    academy,
    academyNavigation,
    offline,
    personal,
    compatibility: services.compatibility ?? null,
    face,
    start,
    stop,
    loadSession: session.load,
    refresh,
    setOnline,
    hashChanged: navigation.hashChanged,
    navigate,
    notify,
    switchForm: forms.switchForm,
    signIn: forms.signIn,
    signUp: forms.signUp,
    requestPasswordReset: forms.requestPasswordReset,
    changePassword: forms.changePassword,
    changeEmail: forms.changeEmail,
    signOut,
    toggleFavorite: favorites.toggle,
    queueFavoritesSync: favorites.queueSync,
    markChangesSeen: catalogue.markChangesSeen,
    openContent,
    openPractice,
    openPersonalPractice,
    closeReader: navigation.closeReader,
    openLink,
    exportBackup: backup.exportBackup,
    restoreBackup: backup.restoreBackup,
    readingChoices: readerPreferences.readingChoices,
    saveReadingChoices: readerPreferences.saveReadingChoices,
    saveReaderSettings: readerPreferences.saveReaderSettings,
  };
}

export type Shell = ReturnType<typeof createShell>;
