import { describe, expect, it } from 'vitest';
import { createFakeDownloads, flush, validCopy } from './offline-fakes';
import { toSavedJob, queuedJob, type DownloadJob } from './offline-rules';
import { createWebScheduler } from './scheduler';

const NETWORK = { code: 'network', message: 'Réseau indisponible.', retryable: true };

describe('download scheduler', () => {
  it('runs two jobs at once, keeps the third queued and hands back the running job on a second enqueue', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    const [a, b, c] = await Promise.all(['a', 'b', 'c'].map((id) => scheduler.enqueue('acc', id)));
    await flush();
    expect(fake.pending.map((t) => t.authorisation.resourceId)).toEqual(['a', 'b']);
    expect((await scheduler.get('acc', c!.id))?.state).toBe('queued');
    expect((await scheduler.enqueue('acc', 'a')).id).toBe(a!.id);

    fake.take('b').succeed();
    await flush();
    expect(fake.pending.map((t) => t.authorisation.resourceId)).toEqual(['a', 'c']);
    expect(await scheduler.get('acc', b!.id)).toMatchObject({ state: 'completed', percent: 100, receivedBytes: 10, version: '1.0.0' });
  });

  it.each([
    ['succeeds at the third attempt', [NETWORK, NETWORK, null], 'completed', 3, null],
    ['fails three times', [NETWORK, NETWORK, NETWORK], 'failed', 3, NETWORK],
    ['is refused by the host', [{ code: 'http_denied', message: 'Accès refusé.', retryable: false }], 'failed', 1, 'http_denied'],
  ] as const)('a transfer that %s', async (_, outcomes, state, attempts, error) => {
    const fake = createFakeDownloads();
    const delays: number[] = [];
    const scheduler = fake.scheduler({ sleep: async (ms) => void delays.push(ms) });
    const job = await scheduler.enqueue('acc', 'r');
    for (const outcome of outcomes) {
      await flush();
      if (outcome) fake.take('r').fail(outcome);
      else fake.take('r').succeed();
    }
    await scheduler.idle();
    const end = await scheduler.get('acc', job.id);
    expect(end).toMatchObject({ state, attempts });
    if (typeof error === 'string') expect(end?.error?.code).toBe(error);
    else expect(end?.error).toEqual(error);
    expect(delays).toEqual([250, 500].slice(0, Math.min(2, outcomes.filter((o) => o?.retryable).length)));
  });

  it.each([
    ['a refused authorisation', 'forbidden', {}, 'permission_denied'],
    ['an authorisation for another resource', 'r', { otherResource: true }, 'permission_denied'],
    ['a copy the store did not validate', 'r', { corrupt: true }, 'integrity'],
  ] as const)('fails at once on %s', async (_, resourceId, twist: { otherResource?: boolean; corrupt?: boolean }, code) => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler({
      authorize: twist.otherResource ? (accountId) => fake.deps.authorize(accountId, 'other') : fake.deps.authorize,
      transfer: twist.corrupt ? async (_id, auth) => ({ ...validCopy(auth.resourceId), state: 'corrupt' }) : fake.deps.transfer,
    });
    const job = await scheduler.enqueue('acc', resourceId);
    await scheduler.idle();
    expect(await scheduler.get('acc', job.id)).toMatchObject({ state: 'failed', attempts: 1, error: { code, retryable: false } });
  });

  it('turns jobs cut by a shutdown into failures, saves them, and reuses a job on a new enqueue', async () => {
    const cut: DownloadJob = { ...queuedJob({ id: 'old', accountId: 'acc', resourceId: 'r', createdAt: '2026-01-01' }, '2026-01-01'), state: 'downloading', attempts: 1 };
    const fake = createFakeDownloads({ saved: [toSavedJob(cut)] });
    const scheduler = fake.scheduler();
    expect(await scheduler.list('acc')).toMatchObject([
      { id: 'old', state: 'failed', error: { code: 'interrupted', message: 'Téléchargement interrompu par l’arrêt de l’application.', retryable: true } },
    ]);
    expect(fake.saves).toHaveLength(1);

    const again = await scheduler.enqueue('acc', 'r');
    expect(again).toMatchObject({ id: 'old', createdAt: '2026-01-01', state: 'queued', attempts: 0, error: null });
    expect(fake.saves.at(-1)).toMatchObject([{ schema: 'vorameline.download-job', schemaVersion: 1, id: 'old', createdAt: '2026-01-01' }]);
  });

  it('updates progress in memory and for listeners without saving', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    const seen: DownloadJob[] = [];
    scheduler.subscribe((job) => seen.push(job));
    await scheduler.enqueue('acc', 'r');
    await flush();
    const saved = fake.saves.length;
    fake.pending[0]!.progress({ state: 'verifying', receivedBytes: 5, totalBytes: 20 });
    expect(seen.at(-1)).toMatchObject({ state: 'verifying', receivedBytes: 5, totalBytes: 20, percent: 25 });
    expect(fake.saves).toHaveLength(saved);
  });

  it('cancels a queued job at once and a running one through its abort signal', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler({ concurrency: 1 });
    const running = await scheduler.enqueue('acc', 'a');
    const waiting = await scheduler.enqueue('acc', 'b');
    await flush();
    expect(await scheduler.cancel('acc', waiting.id)).toMatchObject({ state: 'cancelled', error: { code: 'cancelled', message: 'Téléchargement annulé.' } });

    const transfer = fake.take('a');
    await scheduler.cancel('acc', running.id);
    expect(transfer.signal.aborted).toBe(true);
    transfer.fail({ code: 'cancelled', message: 'Téléchargement annulé.', retryable: false });
    await scheduler.idle();
    expect((await scheduler.get('acc', running.id))?.state).toBe('cancelled');
    expect(fake.pending).toHaveLength(0); // the cancelled queued job never started
  });

  it('completes a cancelled run whose copy the host had already written', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    const job = await scheduler.enqueue('acc', 'r');
    await flush();
    await scheduler.cancel('acc', job.id);
    fake.take('r').succeed();
    await scheduler.idle();
    expect((await scheduler.get('acc', job.id))?.state).toBe('completed');
  });

  it('removes a local copy only after the cancelled run has ended', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    await scheduler.enqueue('acc', 'r');
    await flush();
    const removal = scheduler.removeLocal('acc', 'r');
    await flush();
    expect(fake.removed).toEqual([]);
    fake.take('r').fail({ code: 'cancelled', message: 'Téléchargement annulé.', retryable: false });
    await removal;
    expect(fake.removed).toEqual(['r']);
  });

  it('fails a completed job whose copy disappeared, and retries it under the same id', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    const job = await scheduler.enqueue('acc', 'r');
    await flush();
    fake.take('r').succeed();
    await scheduler.idle();
    fake.copies.clear();
    expect(await scheduler.reconcile('acc')).toMatchObject([
      { id: job.id, state: 'failed', error: { code: 'interrupted', message: 'La copie locale doit être téléchargée à nouveau.', retryable: true } },
    ]);
    expect(await scheduler.retry('acc', job.id)).toMatchObject({ id: job.id, state: 'queued' });
  });

  it.each([
    ['an unknown job', 'nope', 'Téléchargement introuvable pour ce compte.'],
    ['a job of another account', 'mine', 'Téléchargement introuvable pour ce compte.'],
    ['a queued job', 'queued', 'Seul un téléchargement échoué ou annulé peut être relancé.'],
  ])('refuses to retry %s', async (_, which, message) => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler();
    const job = await scheduler.enqueue('acc', 'r');
    const account = which === 'mine' ? 'someone-else' : 'acc';
    await expect(scheduler.retry(account, which === 'nope' ? 'nope' : job.id)).rejects.toThrow(message);
  });

  it('fails the operation when the job list cannot be saved, keeping the new state in memory', async () => {
    const fake = createFakeDownloads();
    const scheduler = fake.scheduler({ concurrency: 1 });
    await scheduler.enqueue('acc', 'a');
    fake.failSaves('le fichier des téléchargements est inaccessible');
    await expect(scheduler.enqueue('acc', 'b')).rejects.toBe('le fichier des téléchargements est inaccessible');
    expect((await scheduler.list('acc')).find((job) => job.resourceId === 'b')?.state).toBe('queued');
  });

  it('requires both ids and lists only the given account', async () => {
    const scheduler = createFakeDownloads().scheduler();
    await expect(scheduler.enqueue(' ', 'r')).rejects.toThrow('Le compte et la ressource sont obligatoires.');
    await scheduler.enqueue('other', 'r');
    expect(await scheduler.list('acc')).toEqual([]);
  });

  it('downloads nothing on the web runtime', async () => {
    const web = createWebScheduler();
    await expect(web.enqueue('acc', 'r')).rejects.toThrow('Les téléchargements chiffrés sont réservés à l’application Desktop.');
    expect([await web.list('acc'), await web.reconcile('acc'), await web.get('acc', 'x')]).toEqual([[], [], null]);
  });
});
