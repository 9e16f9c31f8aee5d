import { describe, expect, it } from 'vitest';
import type { CachedOfficialPart } from '../../content/catalogue-cache';
import { emptyOfficialPart, type OfficialPart } from '../../content/catalogue-build';
import type { WorkingContentEntry } from '../../content/catalogue';
import { createLocalWorkspace, createMemoryStorage } from '../account/workspace';
import { AuthOperationError } from '../backend/auth-errors';
import type { Identity, IdentityEvent, IdentityService } from '../backend/identity';
import type { SharedIcon } from '../../content/shared-assets';
import type { AccessProfile } from '../backend/profile';
import type { ReturnedAcknowledgement, SentAcknowledgement } from '../sync/acknowledgements';
import { createUpdateController } from '../updates/update-controller';
import { createShell, LIMITS, NOTIFICATION_MS, SHELL_MESSAGES, type Clock, type ShellServices } from './shell-state';

const MEMBER: Identity = { accountId: 'acc-1', email: 'membre@example.test', createdAt: '2026-12-01T10:00:00Z' };

function part(...ids: string[]): OfficialPart {
  return { ...emptyOfficialPart(), contents: ids.map((id) => ({ id, title: id }) as WorkingContentEntry) };
}
const CACHED: CachedOfficialPart = { savedAt: '2026-12-12T09:00:00.000Z', catalogue: part('cached'), categories: [] };

/** Virtual time: timers run when the test advances the clock, never by waiting. */
function manualClock(): Clock & { advance(ms: number): void } {
  let now = Date.parse('2026-12-13T10:00:00Z');
  const timers = new Map<number, { at: number; run: () => void }>();
  let next = 1;
  return {
    now: () => new Date(now),
    setTimeout: (run, ms) => {
      timers.set(next, { at: now + ms, run });
      return next++;
    },
    clearTimeout: (handle) => void timers.delete(handle as number),
    advance(ms) {
      now += ms;
      for (const [handle, timer] of [...timers].sort((a, b) => a[1].at - b[1].at)) {
        if (timer.at > now) continue;
        timers.delete(handle);
        timer.run();
      }
    },
  };
}

const never = <T>() => new Promise<T>(() => {});
const settle = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

interface Setup {
  current?: () => Promise<Identity | null>;
  stored?: Identity | null;
  available?: boolean;
  lastAccount?: string | null;
  cache?: () => Promise<CachedOfficialPart | null>;
  live?: () => Promise<OfficialPart>;
  profile?: AccessProfile | null;
  isAdmin?: boolean;
  online?: boolean;
  signOutEverywhere?: boolean;
  emailConfirmation?: boolean;
  icons?: () => Promise<SharedIcon[]>;
  reconcile?: (sent: SentAcknowledgement[]) => Promise<ReturnedAcknowledgement[]>;
  runtime?: 'desktop' | 'web';
  readerDefaults?: ShellServices['readerDefaults'];
  updates?: ShellServices['updates'];
}

function setup(options: Setup = {}, storage = createMemoryStorage()) {
  const clock = manualClock();
  const calls: string[] = [];
  let listener: ((event: IdentityEvent) => void) | null = null;
  let lastAccount = options.lastAccount ?? null;
  const saved: string[] = [];
  const reconciled: SentAcknowledgement[][] = [];
  const opened: string[] = [];
  let hash = '#/library';
  const identity: IdentityService = {
    isAvailable: () => options.available ?? true,
    current: options.current ?? (async () => MEMBER),
    stored: async () => options.stored ?? null,
    signIn: async (_email, password) => {
      calls.push('signIn');
      if (password === 'faux') throw new AuthOperationError('invalid_credentials', 'Adresse e-mail ou mot de passe incorrect.', false);
    },
    signUp: async () => ({ confirmationRequired: true }),
    requestPasswordReset: async () => void calls.push('reset'),
    updatePassword: async () => void calls.push('updatePassword'),
    updateEmail: async () => {
      calls.push('updateEmail');
      return { confirmationRequired: options.emailConfirmation ?? false };
    },
    signOut: async () => ({ everywhere: options.signOutEverywhere ?? true }),
    onChange: (l) => {
      listener = l;
      return () => (listener = null);
    },
  };
  const workspace = createLocalWorkspace({ storage, favoritesBackend: () => null });
  const services: ShellServices = {
    runtime: options.runtime ?? 'web',
    ...(options.updates ? { updates: options.updates } : {}),
    ...(options.readerDefaults ? { readerDefaults: options.readerDefaults } : {}),
    online: () => options.online ?? true,
    identity,
    workspace,
    catalogueCache: {
      load: options.cache ?? (async () => CACHED),
      save: async (accountId) => {
        saved.push(accountId);
        return '2026-12-13T10:00:01.000Z';
      },
      readLastAccount: () => lastAccount,
      writeLastAccount: (id) => void (lastAccount = id),
      clearLastAccount: () => void (lastAccount = null),
    },
    liveCatalogue: options.live ?? (async () => part('live-1', 'live-2')),
    categories: async () => [],
    sharedIcons: options.icons ?? (async () => []),
    sharedImages: async () => [],
    reconcileAcknowledgements: async (sent) => {
      reconciled.push(sent);
      return options.reconcile ? options.reconcile(sent) : [];
    },
    profile: async () => (options.profile === undefined ? null : options.profile),
    capabilities: async () => ({ canEdit: false, canPublish: false, isAdmin: options.isAdmin ?? false }),
    checkCompatibility: async () => undefined,
    location: { hash: () => hash, setHash: (h) => void (hash = h) },
    openLink: (url) => void opened.push(url),
    clock,
  };
  const shell = createShell(services);
  return { shell, clock, calls, saved, reconciled, opened, storage, workspace, emit: (event: IdentityEvent) => listener?.(event), lastAccount: () => lastAccount, hash: () => hash };
}

const ids = (official: OfficialPart) => official.contents.map((content) => content.id);

describe('start-up', () => {
  it('shows the remembered account’s cached library before the session answers, then the live one', async () => {
    let answer: (value: Identity) => void = () => {};
    const { shell, saved } = setup({ lastAccount: 'acc-1', current: () => new Promise((resolve) => (answer = resolve)) });
    const starting = shell.start();
    await settle();
    expect(ids(shell.state.official.value)).toEqual(['cached']);
    expect(shell.state.catalogueSource.value).toBe('cache');
    expect(shell.face()).toBe('loading');
    answer(MEMBER);
    await starting;
    expect(shell.face()).toBe('space');
    expect(ids(shell.state.official.value)).toEqual(['live-1', 'live-2']);
    expect(shell.state.catalogueSource.value).toBe('live');
    expect(shell.state.catalogueSavedAt.value).toBe('2026-12-13T10:00:01.000Z');
    expect(saved).toEqual(['acc-1']);
    expect(shell.state.activeSection.value).toBe('library');
  });

  it('opens the member’s space on the cached library while the live one is still on its way', async () => {
    let deliver: (value: OfficialPart) => void = () => {};
    const { shell } = setup({ lastAccount: 'acc-1', live: () => new Promise((resolve) => (deliver = resolve)) });
    const starting = shell.start();
    await settle();
    expect(shell.face()).toBe('space');
    expect(ids(shell.state.official.value)).toEqual(['cached']);
    expect(shell.state.sessionLoadRunning.value).toBe(true);
    deliver(part('live-1'));
    await starting;
    expect(ids(shell.state.official.value)).toEqual(['live-1']);
  });

  it.each<[string, Setup, string, string]>([
    ['no session', { current: async () => null }, 'unauthenticated', ''],
    ['a refused refresh', { current: async () => Promise.reject(new AuthOperationError('session_expired', 'x', false)) }, 'expired', SHELL_MESSAGES.sessionExpired],
    ['no backend configured', { available: false }, 'network_error', SHELL_MESSAGES.connectionNeeded],
    ['a network failure and no stored session', { current: async () => Promise.reject(new AuthOperationError('offline', 'x', true)) }, 'network_error', SHELL_MESSAGES.connectionNeeded],
  ])('%s shows the authentication face', async (_, options, authState, message) => {
    const { shell } = setup(options);
    await shell.start();
    expect(shell.face()).toBe('auth');
    expect(shell.state.authState.value).toBe(authState);
    expect(shell.state.authMessage.value).toBe(message);
  });

  it('no session forgets the remembered account and its library', async () => {
    const { shell, lastAccount } = setup({ lastAccount: 'acc-1', current: async () => null });
    await shell.start();
    expect(lastAccount()).toBeNull();
    expect(shell.state.official.value.contents).toEqual([]);
    expect(shell.state.preparedAccountId.value).toBe('');
  });

  it('a session lookup longer than its limit ends on the authentication face', async () => {
    const { shell, clock } = setup({ current: never });
    const starting = shell.start();
    await settle();
    clock.advance(LIMITS.session.ms - 1);
    await settle();
    expect(shell.face()).toBe('loading');
    clock.advance(1);
    await starting;
    expect(shell.face()).toBe('auth');
    expect(shell.state.authMessage.value).toBe(SHELL_MESSAGES.connectionNeeded);
    expect(shell.state.catalogueError.value).toBe(LIMITS.session.message);
  });

  it('offline with an expired but stored session opens the member’s space from the cache', async () => {
    const { shell } = setup({
      lastAccount: 'acc-1',
      online: false,
      stored: MEMBER,
      current: async () => Promise.reject(new AuthOperationError('offline', 'Aucune connexion réseau.', true)),
    });
    await shell.start();
    expect(shell.face()).toBe('space');
    expect(shell.state.offlineSession.value).toBe(true);
    expect(ids(shell.state.official.value)).toEqual(['cached']);
    expect(shell.state.preparedAccountId.value).toBe('acc-1');
    expect(shell.state.lastSessionLoadFailed.value).toBe(true);
  });

  it('the network coming back refreshes that session and loads the live library', async () => {
    let online = false;
    const { shell } = setup({
      lastAccount: 'acc-1',
      stored: MEMBER,
      current: async () => (online ? MEMBER : Promise.reject(new AuthOperationError('offline', 'x', true))),
    });
    await shell.start();
    online = true;
    shell.setOnline(true);
    await shell.loadSession();
    await settle();
    expect(shell.state.offlineSession.value).toBe(false);
    expect(shell.state.catalogueSource.value).toBe('live');
  });

  it('a local failure never shows a signed-in member the authentication face', async () => {
    const { shell } = setup({ lastAccount: 'acc-1', cache: async () => Promise.reject(new Error('Lecture du cache impossible.')) });
    await shell.start();
    expect(shell.face()).toBe('space');
    expect(shell.state.catalogueSource.value).toBe('live');
  });

  it('a live catalogue past its limit leaves the cached copy and a failed load', async () => {
    const { shell, clock } = setup({ lastAccount: 'acc-1', live: never });
    const starting = shell.start();
    await settle();
    clock.advance(LIMITS.categories.ms);
    await settle();
    expect(shell.state.sessionLoadRunning.value).toBe(true); // the cached copy is on screen meanwhile
    clock.advance(LIMITS.catalogue.ms - LIMITS.categories.ms);
    await starting;
    expect(shell.face()).toBe('space');
    expect(ids(shell.state.official.value)).toEqual(['cached']);
    expect(shell.state.catalogueState.value).toBe('error');
    expect(shell.state.catalogueError.value).toBe(LIMITS.catalogue.message);
    expect(shell.state.lastSessionLoadFailed.value).toBe(true);
  });

  it('a suspended profile empties the official library', async () => {
    const profile: AccessProfile = { id: 'acc-1', email: '', displayName: 'Asha', updatedAt: '', status: 'suspended' };
    const { shell } = setup({ profile });
    await shell.start();
    expect(shell.state.official.value.contents).toEqual([]);
    expect(shell.state.catalogueSource.value).toBe('none');
  });

  it('capabilities decide the administrator flag', async () => {
    const { shell } = setup({ isAdmin: true });
    await shell.start();
    expect(shell.state.isAdmin.value).toBe(true);
  });
});

describe('notifications', () => {
  it('disappear 5,500 ms after they were shown; a newer one restarts the count', () => {
    const { shell, clock } = setup();
    shell.notify('un');
    clock.advance(3_000);
    shell.notify('deux', true);
    clock.advance(NOTIFICATION_MS - 1);
    expect(shell.state.notification.value).toEqual({ text: 'deux', error: true });
    clock.advance(1);
    expect(shell.state.notification.value).toBeNull();
  });
});

describe('account actions', () => {
  it('a refused form sends nothing', async () => {
    const { shell, calls } = setup({ current: async () => null });
    await shell.start();
    expect(await shell.signIn('pas-une-adresse', 'x')).toBe(false);
    expect(shell.state.formError.value).toBe('Saisis une adresse e-mail valide.');
    expect(await shell.signIn('membre@example.test', '')).toBe(false);
    expect(shell.state.formError.value).toBe('Saisis ton mot de passe.');
    expect(calls).toEqual([]);
  });

  it.each([
    ['with a display name', { id: 'acc-1', email: '', displayName: 'Asha', updatedAt: '', status: 'active' } as AccessProfile, 'Connecté comme Asha.'],
    ['without', null, 'Connecté.'],
  ])('signing in greets the member %s', async (_, profile, text) => {
    let signedIn = false;
    const { shell } = setup({ profile, current: async () => (signedIn ? MEMBER : null) });
    await shell.start();
    signedIn = true;
    await shell.signIn('membre@example.test', 'secret');
    expect(shell.face()).toBe('space');
    expect(shell.state.notification.value).toEqual({ text, error: false });
  });

  it.each([
    [true, SHELL_MESSAGES.signedOut],
    [false, SHELL_MESSAGES.signedOutHere],
  ])('signing out (everywhere: %s) resets the account', async (everywhere, text) => {
    const { shell, lastAccount } = setup({ lastAccount: 'acc-1', signOutEverywhere: everywhere });
    await shell.start();
    await shell.signOut();
    expect(shell.face()).toBe('auth');
    expect(shell.state.notification.value?.text).toBe(text);
    expect(shell.state.official.value.contents).toEqual([]);
    expect(lastAccount()).toBeNull();
  });

  it('a recovery link opens the account section with its message', async () => {
    const { shell, emit, hash } = setup();
    await shell.start();
    emit('password_recovery');
    expect(shell.state.recovery.value).toBe(true);
    expect(hash()).toBe('#/account');
    expect(shell.state.formSuccess.value).toBe(SHELL_MESSAGES.recovery);
  });

  it('a sign-out seen from another tab runs a session load on the next turn', async () => {
    let session: Identity | null = MEMBER;
    const { shell, emit, clock } = setup({ current: async () => session });
    await shell.start();
    session = null;
    emit('signed_out');
    expect(shell.face()).toBe('space');
    clock.advance(0);
    await shell.loadSession();
    expect(shell.face()).toBe('auth');
  });
});

describe('favourites', () => {
  const target = { kind: 'content' as const, id: 'live-1', title: 'Live', origin: 'official' as const };

  it('without an account, opens the account section instead', async () => {
    const { shell, hash } = setup({ current: async () => null });
    await shell.start();
    await shell.toggleFavorite(target, true);
    expect(hash()).toBe('#/account');
    expect(shell.state.notification.value?.text).toBe(SHELL_MESSAGES.favoriteNeedsAccount);
  });

  it('writes locally and then syncs', async () => {
    const { shell, workspace } = setup();
    await shell.start();
    await shell.toggleFavorite(target, true);
    expect(workspace.readLibraryPreferences('acc-1').favorites.map((entry) => [entry.id, entry.favorite])).toEqual([['live-1', true]]);
    expect(shell.state.favoritesStatus.value).toBe('pending'); // no backend in this fake: stays local
  });

  it('a refused local write keeps the previous choice and says so', async () => {
    const { shell, workspace } = setup();
    await shell.start();
    workspace.updateLibraryPreferences = async () => Promise.reject(new Error('quota'));
    await shell.toggleFavorite(target, true);
    expect(shell.state.preferences.value.favorites).toEqual([]);
    expect(shell.state.notification.value).toEqual({ text: SHELL_MESSAGES.favoriteNotSaved, error: true });
  });
});

describe('account changes', () => {
  it.each<[string, boolean, [string, string, string], string[], { error?: string; success?: string }]>([
    ['needs the current password', false, ['', 'neuf', 'neuf'], [], { error: 'Saisis ton mot de passe actuel pour confirmer ton identité.' }],
    ['refuses a different confirmation', false, ['actuel', 'neuf', 'autre'], [], { error: 'Les deux mots de passe ne correspondent pas.' }],
    ['stops on a wrong current password', false, ['faux', 'neuf', 'neuf'], ['signIn'], { error: 'Adresse e-mail ou mot de passe incorrect.' }],
    ['signs in again, then changes', false, ['actuel', 'neuf', 'neuf'], ['signIn', 'updatePassword'], { success: SHELL_MESSAGES.passwordChanged }],
    ['in a recovery session, changes at once', true, ['', 'neuf', 'neuf'], ['updatePassword'], { success: SHELL_MESSAGES.passwordChanged }],
  ])('password change %s', async (_, recovery, [current, next, confirmation], expectedCalls, outcome) => {
    const { shell, calls } = setup();
    await shell.start();
    shell.state.recovery.value = recovery;
    await shell.changePassword(current, next, confirmation);
    expect(calls).toEqual(expectedCalls);
    expect(shell.state.formError.value).toBe(outcome.error ?? '');
    expect(shell.state.formSuccess.value).toBe(outcome.success ?? '');
    if (outcome.success) expect(shell.state.recovery.value).toBe(false);
  });

  it.each([
    [true, SHELL_MESSAGES.emailChangeRequested],
    [false, SHELL_MESSAGES.emailChanged],
  ])('e-mail change (confirmation required: %s)', async (emailConfirmation, text) => {
    const { shell, calls } = setup({ emailConfirmation });
    await shell.start();
    await shell.changeEmail('actuel', 'nouveau@example.test');
    expect(calls).toEqual(['signIn', 'updateEmail']);
    expect(shell.state.formSuccess.value).toBe(text);
  });

  it('needs the account’s e-mail', async () => {
    const { shell } = setup({ current: async () => ({ ...MEMBER, email: '' }) });
    await shell.start();
    await shell.changeEmail('actuel', 'nouveau@example.test');
    expect(shell.state.formError.value).toBe(SHELL_MESSAGES.emailUnknown);
  });
});

describe('old playlists', () => {
  it('are carried over once into the account’s practices, with the unavailable parts counted', async () => {
    const storage = createMemoryStorage();
    storage.setItem('puja-playlists', JSON.stringify([{ name: 'Matin', items: [{ textId: 'cached' }, { key: 'packages\\rudra.zip' }], updatedAt: 0 }]));
    const first = setup({ lastAccount: 'acc-1' }, storage);
    await first.shell.start();
    expect(first.shell.state.personalData.value.compositions.map((practice) => practice.items.map((item) => item.contentId))).toEqual([['cached', 'rudra']]);
    expect(first.shell.state.notification.value?.text).toBe('1 pratique de la V0.11 récupérée. 1 partie personnelle reste signalée comme indisponible.');

    const again = setup({ lastAccount: 'acc-1' }, storage);
    await again.shell.start();
    expect(again.shell.state.notification.value).toBeNull();
    expect(again.shell.state.personalData.value.compositions).toHaveLength(1);

    const other = setup({ lastAccount: 'acc-2', current: async () => ({ ...MEMBER, accountId: 'acc-2' }) }, storage);
    await other.shell.start();
    expect(other.shell.state.personalData.value.compositions).toEqual([]);
  });
});

describe('acknowledgements', () => {
  const returned = (contentId: string, versionLabel: string): ReturnedAcknowledgement => ({
    contentId,
    versionNumber: 2,
    versionLabel,
    updatedAt: '2026-12-13T09:00:00Z',
    lastDeviceId: null,
  });

  it('are reconciled before a live catalogue shows; the backend’s labels win and are written once', async () => {
    const { shell, reconciled, workspace } = setup({
      reconcile: async () => [returned('live-1', '1.2.0'), returned('elsewhere', '3.0.0')],
    });
    await shell.start();
    expect(reconciled).toEqual([[]]);
    expect(workspace.readPersonalData('acc-1').acknowledgedContentVersions).toEqual({ elsewhere: '3.0.0', 'live-1': '1.2.0' });
    expect(shell.state.personalData.value.acknowledgedContentVersions).toEqual({ elsewhere: '3.0.0', 'live-1': '1.2.0' });
  });

  it('marking changes as seen records them, notifies, and sends only official contents with valid labels', async () => {
    const { shell, reconciled, workspace } = setup();
    await shell.start();
    await shell.markChangesSeen([
      { contentId: 'live-1', publishedVersion: '2.0.1', isNew: true },
      { contentId: 'live-2', publishedVersion: 'brouillon', isNew: false },
    ]);
    await settle();
    const stored = workspace.readPersonalData('acc-1');
    expect(stored.acknowledgedNewContentIds).toEqual(['live-1']);
    expect(stored.acknowledgedContentVersions).toEqual({ 'live-1': '2.0.1', 'live-2': 'brouillon' });
    expect(shell.state.notification.value?.text).toBe('2 changements marqués comme vus.');
    expect(reconciled.at(-1)).toEqual([{ contentId: 'live-1', versionLabel: '2.0.1' }]);
  });

  it('a refused write restores what was shown before', async () => {
    const { shell, workspace } = setup();
    await shell.start();
    const before = shell.state.personalData.value;
    workspace.updatePersonalData = async () => Promise.reject(new Error('Stockage plein.'));
    await shell.markChangesSeen([{ contentId: 'live-1', publishedVersion: '1.0.0', isNew: true }]);
    expect(shell.state.personalData.value).toBe(before);
    expect(shell.state.notification.value).toEqual({ text: 'Stockage plein.', error: true });
  });

  it('a failed reconciliation is silent and never stops the next one', async () => {
    let fail = true;
    const { shell, reconciled } = setup({
      reconcile: async () => {
        if (fail) throw new Error('réseau');
        return [];
      },
    });
    await shell.start();
    expect(shell.state.catalogueState.value).toBe('ready');
    expect(shell.state.notification.value).toBeNull();
    fail = false;
    shell.setOnline(true);
    await settle();
    expect(reconciled.length).toBeGreaterThanOrEqual(2);
  });
});

describe('shared icons and images', () => {
  it('keep the previous list when their load passes its limit, without failing the library', async () => {
    const icon = { code: 'lampe' } as SharedIcon;
    let calls = 0;
    const { shell, clock } = setup({ icons: () => (++calls === 1 ? Promise.resolve([icon]) : never<SharedIcon[]>()) });
    await shell.start();
    expect(shell.state.sharedIcons.value).toEqual([icon]);
    const loading = shell.loadSession();
    await settle();
    clock.advance(LIMITS.icons.ms);
    await loading;
    expect(shell.state.sharedIcons.value).toEqual([icon]);
    expect(shell.state.catalogueState.value).toBe('ready');
  });
});

describe('update checks', () => {
  it.each<[string, 'desktop' | 'web', boolean, number]>([
    ['desktop, online: at start and when the network returns', 'desktop', true, 2],
    ['desktop, offline at start: only when the network returns', 'desktop', false, 1],
    ['web: never', 'web', true, 0],
  ])('%s', async (_case, runtime, online, expected) => {
    const updates = createUpdateController({ runtime, currentVersion: '0.16.3', host: null, restart: async () => undefined, frames: async () => undefined });
    let checks = 0;
    updates.check = async () => {
      checks++;
      return updates.state.value;
    };
    const { shell } = setup({ runtime, online, updates });
    await shell.start();
    shell.setOnline(false);
    shell.setOnline(true);
    expect(checks).toBe(expected);
  });
});

describe('opening entries', () => {
  it('the reader replaces the section until it is closed or another section is chosen; links go to the browser', async () => {
    const { shell, opened } = setup();
    await shell.start();
    const text = { id: 'c1', title: 'Gāyatrī mantra', origin: 'server', resources: [] } as unknown as WorkingContentEntry;
    shell.openContent(text);
    expect(shell.state.reading.value).toEqual({ target: { type: 'content', content: text }, title: 'Gāyatrī mantra' });
    shell.closeReader();
    expect(shell.state.reading.value).toBeNull();
    shell.openPractice({ id: 'p1', title: 'Sandhyā', description: '', version: '1.0.0', updateNote: '', items: [] });
    expect(shell.state.reading.value?.title).toBe('Sandhyā');
    shell.navigate('home');
    expect(shell.state.reading.value).toBeNull();
    const video = { ...text, resources: [{ kind: 'video', isPrimary: true, externalUrl: 'https://video.example/v' }] } as unknown as WorkingContentEntry;
    shell.openContent(video);
    expect(opened).toEqual(['https://video.example/v']);
    expect(shell.state.reading.value).toBeNull();
  });
});

describe('backup', () => {
  const backup = (ids: string[]) =>
    JSON.stringify({
      schema: 'vorameline.backup',
      version: 1,
      exportedAt: '2026-12-13T10:00:00Z',
      data: {
        schema: 'vorameline.personal-data',
        version: 1,
        compositions: ids.map((id) => ({ id, title: id, items: [{ id: `${id}-1`, contentId: 'live-1' }], createdAt: '2026-12-01T00:00:00Z', updatedAt: '2026-12-01T00:00:00Z' })),
        readerSettings: {},
        acknowledgedNewContentIds: [],
        acknowledgedContentVersions: {},
      },
    });

  it('restores into the account, stores it and says how many practices the backup held', async () => {
    const { shell, workspace } = setup();
    await shell.start();
    await shell.restoreBackup(backup(['p1', 'p2', 'p3']));
    expect(workspace.readPersonalData('acc-1').compositions.map((entry) => entry.id)).toEqual(['p1', 'p2', 'p3']);
    expect(shell.state.personalData.value.compositions).toHaveLength(3);
    expect(shell.state.notification.value).toEqual({ text: '3 pratiques importées.', error: false });
    expect(shell.exportBackup()?.fileName).toBe('Vorameline-sauvegarde-2026-12-13.json');
    expect(shell.state.notification.value?.text).toBe('Sauvegarde exportée.');
  });

  it.each<[string, (workspace: ReturnType<typeof setup>['workspace']) => void, string, string]>([
    ['a file that is not JSON shows the parser’s message', () => {}, 'pas du JSON', 'JSON'],
    ['a refused write', (workspace) => (workspace.updatePersonalData = async () => Promise.reject(new Error('plein'))), '', 'Impossible d’enregistrer les données personnelles sur cet appareil.'],
  ])('%s, as an error, keeping the data shown', async (_case, arrange, text, message) => {
    const { shell, workspace } = setup();
    await shell.start();
    arrange(workspace);
    const before = shell.state.personalData.value;
    await shell.restoreBackup(text || backup(['p1']));
    expect(shell.state.personalData.value).toBe(before);
    expect(shell.state.notification.value?.error).toBe(true);
    expect(shell.state.notification.value?.text).toContain(message);
  });
});

describe('reader settings', () => {
  it('a reading opens with the defaults overlaid by its own kept choices', async () => {
    const { shell, workspace } = setup({ readerDefaults: () => ({ layers: { iast: false, translation: true }, iastMode: 'standard' }) });
    await shell.start();
    expect(shell.readingChoices('content:live-1')).toEqual({ layers: { iast: false, translation: true }, iastMode: 'standard' });
    await workspace.writeHtmlReaderSettings('content:live-1', { layers: { iast: true }, iastMode: 'quillore' });
    expect(shell.readingChoices('content:live-1')).toEqual({ layers: { iast: true, translation: true }, iastMode: 'quillore' });
  });

  it.each<[string, boolean, string, boolean]>([
    ['kept in the account’s personal data', true, 'Réglages du lecteur enregistrés.', false],
    ['refused without an account, still applied', false, 'Impossible d’enregistrer les données personnelles sur cet appareil.', true],
  ])('display settings are %s', async (_case, signedIn, message, error) => {
    const { shell, workspace } = setup(signedIn ? {} : { current: async () => null });
    await shell.start();
    const settings = { ...shell.state.personalData.value.readerSettings, fontScale: 120 };
    await shell.saveReaderSettings(settings);
    expect(shell.state.personalData.value.readerSettings.fontScale).toBe(120);
    expect(shell.state.notification.value).toEqual({ text: message, error });
    if (signedIn) expect(workspace.readPersonalData('acc-1').readerSettings.fontScale).toBe(120);
  });

  it('a refused per-reading write says so and keeps the choice on screen', async () => {
    const { shell, workspace } = setup();
    await shell.start();
    workspace.writeHtmlReaderSettings = async () => Promise.reject(new Error('plein'));
    await shell.saveReadingChoices('content:live-1', { layers: {}, iastMode: 'standard' });
    expect(shell.state.notification.value).toEqual({ text: 'Impossible d’enregistrer les réglages de ce document sur cet appareil.', error: true });
  });
});
