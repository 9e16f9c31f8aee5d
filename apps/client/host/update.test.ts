import { describe, expect, it } from 'vitest';
import { createUpdateAdapter, hostUpdateAdapter, INSTALL_BEFORE_DOWNLOAD, type DownloadEvent } from './update';

interface FakeChannel {
  onmessage: (message: unknown) => void;
}

const handle = {
  rid: 1,
  currentVersion: '0.16.3',
  version: '0.17.0',
  date: '2024-05-01T12:30:00Z',
  body: 'Corrections',
  rawJson: { version: '0.17.0' },
};
const events: DownloadEvent[] = [
  { event: 'Started', data: { contentLength: 7 } },
  { event: 'Progress', data: { chunkLength: 3 } },
  { event: 'Progress', data: { chunkLength: 4 } },
  { event: 'Finished' },
];

// A host whose answers are functions of the arguments; a thrown value becomes the rejection.
function fakeHost(answers: Record<string, (args: any) => unknown>) {
  const calls: Array<[string, any]> = [];
  const invoke = async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const answer = answers[cmd];
    if (!answer) throw `command ${cmd} not found`;
    return answer(args);
  };
  const createChannel = (onmessage: (message: unknown) => void): FakeChannel => ({ onmessage });
  return { calls, adapter: createUpdateAdapter(invoke, createChannel) };
}

// Sends the download events on the call's channel, then answers `rid`.
const downloading = (rid: number) => (args: { onEvent: FakeChannel }) => {
  events.forEach((event) => args.onEvent.onmessage(event));
  return rid;
};

const updateHost = (extra: Record<string, (args: any) => unknown> = {}) =>
  fakeHost({
    'plugin:updater|check': () => handle,
    'plugin:updater|download': downloading(10),
    'plugin:updater|install': () => null,
    'plugin:resources|close': () => null,
    ...extra,
  });

describe('update adapter', () => {
  it.each([
    ['no options', undefined, {}],
    ['a time limit', { timeout: 10000 }, { timeout: 10000 }],
    ['headers as an object', { headers: { 'X-Channel': 'dev', Accept: 'application/json' } },
      { headers: [['X-Channel', 'dev'], ['Accept', 'application/json']] }],
    ['headers as a map', { timeout: 5, headers: new Map([['X-Channel', 'dev']]) },
      { timeout: 5, headers: [['X-Channel', 'dev']] }],
    ['headers as pairs', { headers: [['X-Channel', 'dev']] as Array<[string, string]> },
      { headers: [['X-Channel', 'dev']] }],
  ])('sends %s with a check, and answers null when nothing is newer', async (_label, options, wire) => {
    const { calls, adapter } = fakeHost({ 'plugin:updater|check': () => null });
    expect(await adapter.check(options)).toBeNull();
    expect(calls).toEqual([['plugin:updater|check', wire]]);
  });

  it('downloads with events in order, then installs with both ids and forgets the bytes', async () => {
    const { calls, adapter } = updateHost();
    const update = (await adapter.check({ timeout: 10000 }))!;
    expect(update).toMatchObject({
      rid: 1, currentVersion: '0.16.3', version: '0.17.0', date: '2024-05-01T12:30:00Z', body: 'Corrections',
      rawJson: { version: '0.17.0' },
    });

    const seen: DownloadEvent[] = [];
    await update.download((event) => seen.push(event), { timeout: 60000, headers: { 'X-Channel': 'dev' } });
    expect(seen).toEqual(events);
    const [, downloadArgs] = calls[1]!;
    expect(downloadArgs).toEqual({
      rid: 1, onEvent: expect.anything(), timeout: 60000, headers: [['X-Channel', 'dev']],
    });

    await update.install();
    expect(calls[2]).toEqual(['plugin:updater|install', { updateRid: 1, bytesRid: 10 }]);
    await expect(update.install()).rejects.toThrow(INSTALL_BEFORE_DOWNLOAD);
    expect(calls).toHaveLength(3);
  });

  it('refuses to install before a download without asking the host', async () => {
    const { calls, adapter } = updateHost();
    const update = (await adapter.check())!;
    await expect(update.install()).rejects.toThrow(INSTALL_BEFORE_DOWNLOAD);
    expect(calls.map(([cmd]) => cmd)).toEqual(['plugin:updater|check']);
  });

  it('keeps the bytes when installing fails, so that a retry sends the same ids', async () => {
    let attempts = 0;
    const { calls, adapter } = updateHost({
      'plugin:updater|install': () => {
        if (attempts++ === 0) throw 'l’installateur n’a pas pu être lancé : Permission denied';
        return null;
      },
    });
    const update = (await adapter.check())!;
    await update.download();
    await expect(update.install()).rejects.toBe('l’installateur n’a pas pu être lancé : Permission denied');
    await update.install();
    expect(calls.filter(([cmd]) => cmd === 'plugin:updater|install').map(([, args]) => args)).toEqual([
      { updateRid: 1, bytesRid: 10 },
      { updateRid: 1, bytesRid: 10 },
    ]);
  });

  it('passes a failed download through unchanged and keeps no bytes', async () => {
    const { adapter } = updateHost({
      'plugin:updater|download': () => {
        throw 'la signature de la mise à jour est invalide';
      },
    });
    const update = (await adapter.check())!;
    await expect(update.download()).rejects.toBe('la signature de la mise à jour est invalide');
    await expect(update.install()).rejects.toThrow(INSTALL_BEFORE_DOWNLOAD);
  });

  it('closes the bytes and the update once; a new download releases the earlier bytes', async () => {
    let next = 10;
    const { calls, adapter } = updateHost({ 'plugin:updater|download': () => next++ });
    const closes = () => calls.filter(([cmd]) => cmd === 'plugin:resources|close').map(([, args]) => args.rid);

    const update = (await adapter.check())!;
    await update.download();
    await update.download();
    expect(closes()).toEqual([10]);
    await update.close();
    await update.close();
    expect(closes()).toEqual([10, 11, 1]);

    const installed = (await adapter.check())!;
    await installed.download();
    await installed.install();
    await installed.close();
    expect(closes()).toEqual([10, 11, 1, 1]);
  });

  it('downloads and installs in one call', async () => {
    const { calls, adapter } = updateHost({
      'plugin:updater|download_and_install': (args) => (downloading(0)(args), null),
    });
    const update = (await adapter.check())!;
    const seen: DownloadEvent[] = [];
    await update.downloadAndInstall((event) => seen.push(event), { timeout: 1000 });
    expect(seen).toEqual(events);
    expect(calls[1]).toEqual([
      'plugin:updater|download_and_install',
      { rid: 1, onEvent: expect.anything(), timeout: 1000 },
    ]);
  });

  it('runs over the page bridge with its channel class', async () => {
    class Channel {
      constructor(readonly onmessage: (message: unknown) => void) {}
    }
    const sent: unknown[] = [];
    const bridge = {
      Channel,
      invoke: async (cmd: string, args?: Record<string, unknown>) => {
        sent.push(args?.onEvent);
        if (cmd === 'plugin:updater|check') return handle;
        (args!.onEvent as Channel).onmessage({ event: 'Finished' });
        return 10;
      },
    };
    expect(hostUpdateAdapter({})).toBeNull();
    expect(hostUpdateAdapter({ __VORAMELINE_HOST__: { invoke: bridge.invoke } })).toBeNull();
    const update = (await hostUpdateAdapter({ __VORAMELINE_HOST__: bridge })!.check())!;
    const seen: DownloadEvent[] = [];
    await update.download((event) => seen.push(event));
    expect(sent[1]).toBeInstanceOf(Channel);
    expect(seen).toEqual([{ event: 'Finished' }]);
  });
});
