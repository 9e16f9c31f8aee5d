import { describe, expect, it } from 'vitest';
import { deferred, type Deferred } from '../../testing/deferred';
import { createLocalWorkspace, createMemoryStorage } from '../account/workspace';
import { acknowledgeChanges } from '../account/personal-data';
import {
  acknowledgementsToSend,
  applyReconciliation,
  reconcileAcknowledgements,
  validateReconciliation,
  type ReturnedAcknowledgement,
  type SentAcknowledgement,
} from './acknowledgements';
import { pullAllChanges, pushKeepOffline, validateChangePage, type ChangeRecord } from './change-feed';

const change = (cursor: number, overrides: Record<string, unknown> = {}) => ({
  cursor: String(cursor),
  entityType: 'resourceKeepOffline',
  entityId: `r${cursor}`,
  operation: 'upsert',
  value: { keepOffline: true },
  deviceId: null,
  ...overrides,
});

// A feed of `total` changes served in pages after a cursor.
function feed(total: number) {
  const requests: Array<string | null> = [];
  const checkpoints: string[] = [];
  const applied: ChangeRecord[] = [];
  const deps = {
    pull: async (after: string | null, limit: number) => {
      requests.push(after);
      const start = after === null ? 0 : Number(after);
      const changes = Array.from({ length: Math.max(0, Math.min(limit, total - start)) }, (_, i) => change(start + i + 1));
      return { changes, nextCursor: String(start + changes.length) };
    },
    readCheckpoint: async () => checkpoints.at(-1) ?? null,
    writeCheckpoint: async (cursor: string) => void checkpoints.push(cursor),
    applyChange: async (c: ChangeRecord) => void applied.push(c),
  };
  return { deps, requests, checkpoints, applied };
}

describe('change feed', () => {
  it.each([
    [0, [null], ['0']],
    [250, [null, '100', '200'], ['100', '200', '250']],
    [100, [null, '100'], ['100', '100']],
  ])('a feed of %i changes', async (total, requests, checkpoints) => {
    const f = feed(total);
    expect(await pullAllChanges(f.deps)).toBe(total);
    expect(f.requests).toEqual(requests);
    expect(f.checkpoints).toEqual(checkpoints);
    // The next pull resumes after the last checkpoint.
    await pullAllChanges(f.deps);
    expect(f.requests.at(-1)).toBe(String(total));
  });

  it('ends on a full page whose next cursor is the one asked', async () => {
    let calls = 0;
    const page = { changes: Array.from({ length: 100 }, (_, i) => change(i + 1)), nextCursor: '7' };
    await pullAllChanges({
      pull: async () => (calls++, page),
      readCheckpoint: async () => '7',
      writeCheckpoint: async () => undefined,
      applyChange: async () => undefined,
    });
    expect(calls).toBe(1);
  });

  it.each([
    [{ changes: [], nextCursor: 'x' }, 'Réponse de synchronisation serveur invalide.'],
    [{ changes: [change(1, { entityType: 'journal' })], nextCursor: '1' }, 'Changement de synchronisation serveur invalide.'],
    [{ changes: [change(1, { operation: 'delete', value: { keepOffline: false } })], nextCursor: '1' }, 'Valeur keepOffline serveur invalide.'],
    [{ changes: [change(1, { value: null })], nextCursor: '1' }, 'Valeur keepOffline serveur invalide.'],
  ])('rejects a whole page for %j', (page, message) => {
    expect(() => validateChangePage(page)).toThrow(message);
  });

  it('applies nothing of a rejected page and keeps the checkpoint before it', async () => {
    const applied: unknown[] = [];
    const checkpoints: string[] = [];
    await expect(
      pullAllChanges({
        pull: async () => ({ changes: [change(1), change(2, { entityType: 'other' })], nextCursor: '2' }),
        readCheckpoint: async () => null,
        writeCheckpoint: async (c) => void checkpoints.push(c),
        applyChange: async (c) => void applied.push(c),
      }),
    ).rejects.toThrow('Changement de synchronisation serveur invalide.');
    expect([applied, checkpoints]).toEqual([[], []]);
  });

  it('pushes one choice with a fresh mutation id and applies the recorded change', async () => {
    const calls: unknown[][] = [];
    const applied: ChangeRecord[] = [];
    let id = 0;
    const deps = {
      requireWritable: async () => undefined,
      deviceId: async () => 'device-1',
      newMutationId: () => `m${++id}`,
      setKeepOffline: async (...args: unknown[]) => (calls.push(['set', ...args]), change(9)),
      resetKeepOffline: async (...args: unknown[]) => (calls.push(['reset', ...args]), change(10, { operation: 'delete', value: null })),
      applyChange: async (c: ChangeRecord) => void applied.push(c),
    };
    await pushKeepOffline('r9', true, deps);
    await pushKeepOffline('r9', null, deps);
    expect(calls).toEqual([
      ['set', 'r9', true, 'm1', 'device-1'],
      ['reset', 'r9', 'm2', 'device-1'],
    ]);
    expect(applied.map((c) => c.operation)).toEqual(['upsert', 'delete']);
    await expect(pushKeepOffline('r9', true, { ...deps, requireWritable: async () => Promise.reject(new Error('refusé')) })).rejects.toThrow('refusé');
  });
});

describe('acknowledgements', () => {
  it('sends valid labels of official contents, trimmed', () => {
    const local = { a: '2.0.1', b: ' 1.0.0 ', c: 'abc', d: '01.0.0', x: '1.0.0' };
    expect(acknowledgementsToSend(local, new Set(['a', 'b', 'c', 'd']))).toEqual([
      { contentId: 'a', versionLabel: '2.0.1' },
      { contentId: 'b', versionLabel: '1.0.0' },
    ]);
  });

  it('takes the backend labels and says whether anything changed', () => {
    const returned = validateReconciliation({
      acknowledgements: [
        { contentId: 'a', versionNumber: 3, versionLabel: '1.2.0', updatedAt: 't', lastDeviceId: null },
        { contentId: 'z', versionNumber: 1, versionLabel: '1.0.0', updatedAt: 't', lastDeviceId: 'd' },
      ],
    });
    expect(applyReconciliation({ a: '1.1.0' }, returned)).toEqual({ versions: { a: '1.2.0', z: '1.0.0' }, changed: true });
    expect(applyReconciliation({ a: '1.2.0', z: '1.0.0' }, returned).changed).toBe(false);
    expect(() => validateReconciliation({ acknowledgements: [{ contentId: 'a', versionNumber: 0 }] })).toThrow('Acquittement serveur invalide.');
    expect(() => validateReconciliation([])).toThrow('Réponse d’acquittement serveur invalide.');
  });

  it('a label the backend returns for a content not sent never takes a newer local label back', () => {
    const returned = (contentId: string, versionLabel: string): ReturnedAcknowledgement => ({ contentId, versionNumber: 2, versionLabel, updatedAt: 't', lastDeviceId: null });
    const local = { a: '1.3.0', b: '1.0.0' };
    // Nothing was sent (no library on screen yet): b's newer label from another device arrives, a's older one does not.
    expect(applyReconciliation(local, [returned('a', '1.2.0'), returned('b', '1.1.0'), returned('c', '1.0.0')], local, [])).toEqual({
      versions: { a: '1.3.0', b: '1.1.0', c: '1.0.0' },
      changed: true,
    });
    // What was sent, the backend's answer wins.
    expect(applyReconciliation(local, [returned('a', '1.2.0')], local, [{ contentId: 'a', versionLabel: '1.3.0' }]).versions.a).toBe('1.2.0');
  });

  it('an answer to an older label keeps the one the member chose meanwhile, and sends it next time', async () => {
    const workspace = createLocalWorkspace({ storage: createMemoryStorage(), favoritesBackend: () => null });
    await workspace.updatePersonalData('acc', (latest) => ({ ...latest, acknowledgedContentVersions: { a: '1.2.0' } }));
    const sent: SentAcknowledgement[][] = [];
    const answers: Deferred<ReturnedAcknowledgement[]>[] = [];
    const exchange = {
      workspace,
      reconcile: (list: SentAcknowledgement[]) => {
        sent.push(list);
        answers.push(deferred<ReturnedAcknowledgement[]>());
        return answers.at(-1)!.promise;
      },
    };
    const official = new Set(['a', 'b']);
    const returned = (contentId: string, versionLabel: string) => ({ contentId, versionNumber: 2, versionLabel, updatedAt: 't', lastDeviceId: null });

    const first = reconcileAcknowledgements(exchange, 'acc', official, null);
    await workspace.updatePersonalData('acc', (latest) => acknowledgeChanges(latest, [{ contentId: 'a', publishedVersion: '1.3.0', isNew: false }]));
    answers[0]!.resolve([returned('a', '1.2.0'), returned('b', '2.0.0')]);
    expect((await first).document.acknowledgedContentVersions).toEqual({ a: '1.3.0', b: '2.0.0' });

    const second = reconcileAcknowledgements(exchange, 'acc', official, null);
    expect(sent[1]).toEqual([
      { contentId: 'a', versionLabel: '1.3.0' },
      { contentId: 'b', versionLabel: '2.0.0' },
    ]);
    answers[1]!.resolve([returned('a', '1.3.0'), returned('b', '2.0.0')]);
    expect(await second).toMatchObject({ accountId: 'acc', written: false });
  });
});
