import { effect } from '@preact/signals';
import { describe, expect, it, vi } from 'vitest';
import type { DownloadEvent } from '../../host/update';
import {
  createUpdateController,
  downloadPercentage,
  isUpdaterDownloading,
  POSTPONED_UPDATE_KEY,
  updateBannerOf,
  type HostUpdate,
  type PostponementStore,
  type UpdateControllerDeps,
  type UpdateState,
} from './update-controller';

const UP_TO_DATE = 'Zodozi Quillore est à jour.';
const RECOMMENDED = 'Nous vous recommandons de maintenir Zodozi Quillore à jour.';
const CHECK_FAILED = 'La recherche de mise à jour a échoué. Vérifiez votre connexion, puis réessayez.';
const NOT_VERIFIED = 'Le fichier téléchargé n’a pas pu être vérifié. Vous pouvez réessayer.';
const DOWNLOAD_FAILED = 'Le téléchargement de la mise à jour a échoué. Vérifiez votre connexion, puis réessayez.';
const READY_0_17_0 = 'La version 0.17.0 est prête. Zodozi Quillore va maintenant se fermer pour l’installer, puis redémarrer.';

function deferred<T>() {
  let resolve!: (value: T) => void;
  const promise = new Promise<T>((r) => (resolve = r));
  return { promise, resolve };
}

function fakeUpdate(version: string, events: DownloadEvent[] = [{ event: 'Started', data: { contentLength: 10 } }, { event: 'Finished' }]) {
  return {
    version,
    download: vi.fn(async (onEvent: (event: DownloadEvent) => void) => events.forEach(onEvent)),
    install: vi.fn(async () => undefined),
    close: vi.fn(async () => undefined),
  };
}

function setup(answers: Array<HostUpdate | null | Error>, extra: Partial<UpdateControllerDeps> = {}) {
  const statusesAtFrames: string[] = [];
  const host = {
    check: vi.fn(async (_timeoutMs: number): Promise<HostUpdate | null> => {
      const answer = answers.length > 1 ? answers.shift() : answers[0];
      if (answer instanceof Error) throw answer;
      return answer ?? null;
    }),
  };
  const restart = vi.fn(async () => undefined);
  const frames = vi.fn(async () => void statusesAtFrames.push(controller.state.value.status));
  const controller = createUpdateController({ runtime: 'desktop', currentVersion: '0.16.3', host, restart, frames, ...extra });
  return { controller, host, restart, statusesAtFrames };
}

// Lets every pending promise of the fakes settle.
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

function memoryStorage(): PostponementStore & { items: Map<string, string> } {
  const items = new Map<string, string>();
  return { items, getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) };
}

describe('update check', () => {
  it.each([
    ['a newer version', '0.17.0', 'available', RECOMMENDED, '0.17.0', null],
    ['a newer pre-release', '0.16.4-beta.1', 'available', RECOMMENDED, '0.16.4-beta.1', null],
    ['the same version', '0.16.3', 'idle', UP_TO_DATE, '', null],
    ['the same version with other build metadata', '0.16.3+linux', 'idle', UP_TO_DATE, '', null],
    ['an older version', '0.16.3-rc.2', 'idle', UP_TO_DATE, '', null],
    ['nothing', null, 'idle', UP_TO_DATE, '', null],
    ['a failure', new Error('timeout'), 'error', CHECK_FAILED, '', 'check'],
  ] as const)('answers %s', async (_, answer, status, message, availableVersion, retry) => {
    const { controller, host } = setup([typeof answer === 'string' ? fakeUpdate(answer) : answer]);
    const running = controller.check();
    expect(controller.state.value).toMatchObject({ status: 'checking', message: 'Recherche d’une mise à jour…', retry: null });
    expect(await running).toEqual({ status, message, availableVersion, retry, currentVersion: '0.16.3', downloadedBytes: 0, totalBytes: null });
    expect(host.check).toHaveBeenCalledWith(10_000);
  });

  it('lets a second check wait for the running one instead of asking again', async () => {
    const answer = deferred<HostUpdate | null>();
    const { controller, host } = setup([]);
    host.check.mockReturnValueOnce(answer.promise);
    const first = controller.check();
    const second = controller.check();
    answer.resolve(fakeUpdate('0.17.0'));
    expect(await second).toBe(await first);
    expect((await first).status).toBe('available');
    expect(host.check).toHaveBeenCalledTimes(1);
  });

  it('releases what the host keeps for a version no longer offered', async () => {
    const [older, first, second] = [fakeUpdate('0.16.0'), fakeUpdate('0.17.0'), fakeUpdate('0.17.1')];
    const { controller } = setup([older, first, second]);
    await controller.check();
    expect(older.close).toHaveBeenCalledTimes(1);
    await controller.check();
    await controller.check();
    expect([first.close.mock.calls.length, second.close.mock.calls.length]).toEqual([1, 0]);
    expect(controller.state.value.availableVersion).toBe('0.17.1');
  });

  it('leaves a running download alone', async () => {
    const transfer = deferred<void>();
    const update = fakeUpdate('0.17.0');
    update.download.mockImplementationOnce(async (onEvent) => {
      onEvent({ event: 'Started', data: { contentLength: 100 } });
      await transfer.promise;
    });
    const { controller, host } = setup([update]);
    const downloading = controller.download();
    await settle();
    expect(controller.state.value.status).toBe('downloading');
    expect((await controller.check()).status).toBe('downloading');
    transfer.resolve();
    expect((await downloading).status).toBe('ready_to_install');
    expect(host.check).toHaveBeenCalledTimes(1);
  });
});

describe('update download', () => {
  type Seen = Pick<UpdateState, 'status' | 'downloadedBytes' | 'totalBytes'> & { percentage: number | null };
  it.each<[string, DownloadEvent[], Seen[]]>([
    [
      'a known size',
      [
        { event: 'Started', data: { contentLength: 200 } },
        { event: 'Progress', data: { chunkLength: 50 } },
        { event: 'Progress', data: { chunkLength: 150 } },
        { event: 'Finished' },
      ],
      [
        { status: 'downloading', downloadedBytes: 0, totalBytes: 200, percentage: 0 },
        { status: 'downloading', downloadedBytes: 50, totalBytes: 200, percentage: 25 },
        { status: 'downloading', downloadedBytes: 200, totalBytes: 200, percentage: 100 },
        { status: 'verifying', downloadedBytes: 200, totalBytes: 200, percentage: 100 },
      ],
    ],
    [
      'an unknown size',
      [{ event: 'Started', data: {} }, { event: 'Progress', data: { chunkLength: 7 } }, { event: 'Finished' }],
      [
        { status: 'downloading', downloadedBytes: 0, totalBytes: null, percentage: null },
        { status: 'downloading', downloadedBytes: 7, totalBytes: null, percentage: null },
        { status: 'verifying', downloadedBytes: 7, totalBytes: null, percentage: null },
      ],
    ],
  ])('follows the host’s events for %s', async (_, events, expected) => {
    const update = fakeUpdate('0.17.0');
    const { controller, statusesAtFrames } = setup([update]);
    const seen: Seen[] = [];
    update.download.mockImplementationOnce(async (onEvent) => {
      for (const event of events) {
        onEvent(event);
        const { status, downloadedBytes, totalBytes } = controller.state.value;
        seen.push({ status, downloadedBytes, totalBytes, percentage: downloadPercentage(controller.state.value) });
      }
    });
    await controller.check();
    expect(await controller.download()).toMatchObject({ status: 'ready_to_install', message: READY_0_17_0, availableVersion: '0.17.0', retry: null });
    expect(seen).toEqual(expected);
    expect(statusesAtFrames).toEqual(['preparing', 'verifying']);
  });

  it.each([
    ['a newer version', '0.17.0', 'ready_to_install', '0.17.0'],
    ['nothing newer', '0.16.3', 'idle', ''],
  ] as const)('checks first when no check has found anything, and finds %s', async (_, offered, status, availableVersion) => {
    const update = fakeUpdate(offered);
    const { controller, host } = setup([update]);
    const preparing = controller.download();
    expect(controller.state.value).toMatchObject({ status: 'preparing', message: 'Préparation de la mise à jour…', totalBytes: null });
    expect(await preparing).toMatchObject({ status, availableVersion });
    expect(host.check).toHaveBeenCalledTimes(1);
    expect(update.download).toHaveBeenCalledTimes(status === 'idle' ? 0 : 1);
    if (status === 'idle') expect(controller.state.value.message).toBe(UP_TO_DATE);
  });

  it.each([
    ['a signature error', new Error('Signature verification failed'), NOT_VERIFIED],
    ['a bare text from the host', 'invalid SIGNATURE for the installer', NOT_VERIFIED],
    ['an unsigned installer', new Error('the installer is not Signed'), NOT_VERIFIED],
    ['a network error', new Error('connection reset by peer'), DOWNLOAD_FAILED],
    ['a failed second check', null, DOWNLOAD_FAILED],
  ])('reports %s', async (_, failure, message) => {
    const update = fakeUpdate('0.17.0');
    const { controller, host } = setup([update]);
    if (failure === null) host.check.mockRejectedValueOnce(new Error('offline'));
    else {
      update.download.mockRejectedValueOnce(failure);
      await controller.check();
    }
    expect(await controller.download()).toMatchObject({ status: 'error', message, retry: 'download' });
    expect(isUpdaterDownloading(controller.state.value)).toBe(false);
  });

  it('waits for a running check and downloads what it found', async () => {
    const answer = deferred<HostUpdate | null>();
    const update = fakeUpdate('0.17.0');
    const { controller, host } = setup([]);
    host.check.mockReturnValueOnce(answer.promise);
    const checking = controller.check();
    const downloading = controller.download();
    answer.resolve(update);
    expect((await checking).status).toBe('available');
    expect((await downloading).status).toBe('ready_to_install');
    expect(host.check).toHaveBeenCalledTimes(1);
    expect(update.download).toHaveBeenCalledTimes(1);
  });

  it('runs one download at a time: a second call waits for the first', async () => {
    const transfer = deferred<void>();
    const update = fakeUpdate('0.17.0');
    update.download.mockImplementationOnce(() => transfer.promise);
    const { controller } = setup([update]);
    const first = controller.download();
    const second = controller.download();
    await settle();
    expect(update.download).toHaveBeenCalled();
    expect(isUpdaterDownloading(controller.state.value)).toBe(true);
    transfer.resolve();
    expect(await second).toBe(await first);
    expect(update.download).toHaveBeenCalledTimes(1);
  });
});

describe('update install and retry', () => {
  it('installs, then restarts the program', async () => {
    const update = fakeUpdate('0.17.0');
    const { controller, restart, statusesAtFrames } = setup([update]);
    expect((await controller.install()).status).toBe('idle'); // nothing downloaded yet
    await controller.download();
    const order: string[] = [];
    update.install.mockImplementationOnce(async () => void order.push(`install while ${controller.state.value.status}`));
    restart.mockImplementationOnce(async () => void order.push(`restart while ${controller.state.value.status}`));
    expect(await controller.install()).toMatchObject({ status: 'restarting', retry: null });
    expect(order).toEqual(['install while installing', 'restart while restarting']);
    expect(statusesAtFrames.at(-1)).toBe('installing');
    expect(controller.state.value.message).toBe('Installation terminée. Redémarrage d’Zodozi Quillore…');
  });

  it('names the version while installing, and keeps a verified download when the network comes back', async () => {
    const update = fakeUpdate('0.17.0');
    const { controller, host } = setup([update]);
    await controller.download();
    expect((await controller.check()).status).toBe('ready_to_install');
    expect(host.check).toHaveBeenCalledTimes(1);
    let seen = '';
    update.install.mockImplementationOnce(async () => void (seen = controller.state.value.message));
    await controller.install();
    expect(seen).toBe('Installation de la version 0.17.0… Zodozi Quillore va se fermer dans un instant.');
  });

  it('lets an installation wait for the running download, and a second one for the first', async () => {
    const transfer = deferred<void>();
    const update = fakeUpdate('0.17.0');
    update.download.mockImplementationOnce(() => transfer.promise);
    const { controller, restart } = setup([update]);
    const downloading = controller.download();
    const installing = controller.install();
    transfer.resolve();
    expect((await downloading).status).toBe('ready_to_install');
    const again = controller.install();
    expect((await installing).status).toBe('restarting');
    expect((await again).status).toBe('restarting');
    expect(update.install).toHaveBeenCalledTimes(1);
    expect(restart).toHaveBeenCalledTimes(1);
  });

  type Arrange = (h: ReturnType<typeof setup>, update: ReturnType<typeof fakeUpdate>) => void;
  it.each<[string, Arrange, string, UpdateState['status'], Record<string, number>]>([
    ['check', (h) => h.host.check.mockRejectedValueOnce(new Error('offline')), CHECK_FAILED, 'available', { check: 2, download: 0, install: 0, restart: 0 }],
    ['download', (_, u) => u.download.mockRejectedValueOnce(new Error('reset')), DOWNLOAD_FAILED, 'ready_to_install', { check: 1, download: 2, install: 0, restart: 0 }],
    ['install', (_, u) => u.install.mockRejectedValueOnce(new Error('busy')), 'L’installation n’a pas pu démarrer. Zodozi Quillore reste ouvert ; vous pouvez réessayer.', 'restarting', { check: 1, download: 1, install: 2, restart: 1 }],
    ['restart', (h) => h.restart.mockRejectedValueOnce(new Error('refused')), 'La mise à jour est installée, mais Zodozi Quillore n’a pas pu redémarrer. Réessayez ou relancez l’application.', 'restarting', { check: 1, download: 1, install: 1, restart: 2 }],
  ])('reports a failed %s and repeats only that step', async (step, arrange, message, recovered, calls) => {
    const update = fakeUpdate('0.17.0');
    const h = setup([update]);
    arrange(h, update);
    const { controller, host, restart } = h;
    for (const next of [controller.check, controller.download, controller.install])
      if ((await next()).status === 'error') break;
    expect(controller.state.value).toMatchObject({ status: 'error', message, retry: step });

    expect(await controller.retry()).toMatchObject({ status: recovered, retry: null });
    expect({
      check: host.check.mock.calls.length,
      download: update.download.mock.calls.length,
      install: update.install.mock.calls.length,
      restart: restart.mock.calls.length,
    }).toEqual(calls);
  });

  it.each<[string, UpdateState['status'], (h: ReturnType<typeof setup>) => Promise<UpdateState>]>([
    ['check', 'checking', (h) => h.controller.check()],
    ['download', 'preparing', (h) => h.controller.download()],
    ['install', 'installing', async (h) => (await h.controller.download(), h.controller.install())],
    ['restart', 'restarting', async (h) => (await h.controller.download(), h.controller.install())],
  ])('turns a failure that escapes the %s step into the general error, with that step to retry', async (step, busy, run) => {
    const h = setup([fakeUpdate('0.17.0')]);
    let failed = false;
    const stop = effect(() => {
      if (h.controller.state.value.status !== busy || failed) return;
      failed = true;
      throw new Error('observer');
    });
    expect(await run(h)).toMatchObject({ status: 'error', message: 'La mise à jour n’a pas pu être effectuée. Vous pouvez réessayer.', retry: step });
    stop();
  });

  it('does nothing on a retry when nothing failed', async () => {
    const { controller, host } = setup([fakeUpdate('0.17.0')]);
    expect(await controller.retry()).toMatchObject({ status: 'idle', message: '' });
    expect(host.check).not.toHaveBeenCalled();
  });

  it('stays unavailable outside the desktop runtime', async () => {
    const { controller, host } = setup([fakeUpdate('0.17.0')], { runtime: 'web' });
    for (const step of [controller.check, controller.download, controller.install, controller.retry])
      expect((await step()).status).toBe('unavailable');
    expect(host.check).not.toHaveBeenCalled();
    expect(updateBannerOf('web', controller.state.value, '', { status: 'update_required', message: 'Mettez à jour.' })).toBeNull();
  });
});

describe('postponing an update', () => {
  const current = { status: 'current', message: '' } as const;
  const required = { status: 'update_required', message: 'Cette mise à jour est nécessaire.' } as const;
  const bannerOf = (controller: ReturnType<typeof setup>['controller'], compatibility: typeof current | typeof required = current) =>
    updateBannerOf('desktop', controller.state.value, controller.postponedVersion.value, compatibility);

  it('hides 1.2.3 after “Plus tard”, across a restart, until 1.2.4 is offered', async () => {
    const storage = memoryStorage();
    const first = setup([fakeUpdate('1.2.3')], { currentVersion: '1.0.0', storage }).controller;
    await first.check();
    expect(bannerOf(first)?.actions).toEqual(['Plus tard', 'Mettre à jour']);
    first.postpone();
    expect(bannerOf(first)).toBeNull();
    expect(JSON.parse(storage.items.get(POSTPONED_UPDATE_KEY)!)).toEqual({
      schema: 'vorameline.update-postponed',
      version: 1,
      postponedVersion: '1.2.3',
    });

    const { controller: restarted, host } = setup([fakeUpdate('1.2.3')], { currentVersion: '1.0.0', storage });
    await restarted.check();
    expect(bannerOf(restarted)).toBeNull();
    expect(bannerOf(restarted, required)).toMatchObject({ title: 'Mise à jour nécessaire', text: required.message, actions: ['Mettre à jour'] });

    host.check.mockResolvedValueOnce(fakeUpdate('1.2.4'));
    await restarted.check();
    expect(bannerOf(restarted)).toMatchObject({ version: '1.2.4', actions: ['Plus tard', 'Mettre à jour'] });
  });

  it.each([
    ['a storage that refuses', { getItem: () => { throw new Error('denied'); }, setItem: () => { throw new Error('full'); } }],
    ['a damaged record', { getItem: () => '{"schema":"vorameline.update-postponed","version":2,"postponedVersion":"1.2.3"}', setItem: () => undefined }],
    ['no storage', null],
  ])('starts with nothing postponed and still postpones in the window with %s', async (_, storage) => {
    const { controller } = setup([fakeUpdate('1.2.3')], { currentVersion: '1.0.0', storage });
    expect(controller.postponedVersion.value).toBe('');
    await controller.check();
    controller.postpone();
    expect(bannerOf(controller)).toBeNull();
  });
});
