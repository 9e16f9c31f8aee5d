import { describe, expect, it } from 'vitest';
import type { OfflineResource } from '../../content/catalogue';
import type { DeviceBootstrapRecord } from '../../host/records';
import type { ResourceInspection, ResourceState } from '../../host/resource-store';
import {
  dialogView,
  downloadSizeText,
  formatBytes,
  latestJob,
  normaliseError,
  offlineControl,
  percentOf,
  planItem,
  planOf,
  proposalCountText,
  queuedJob,
  readSavedJob,
  resolvePreparation,
  restoreJobs,
  retryDelay,
  toSavedJob,
  webSummary,
  type DownloadJob,
  type JobState,
  type OfflinePlan,
} from './offline-rules';

const NOW = '2026-12-13T10:00:00.000Z';
const local = (state: ResourceState, version: string | null = null, sha256: string | null = null): ResourceInspection => ({
  resourceId: 'r',
  version,
  mimeType: null,
  byteSize: null,
  sha256,
  state,
  chunkSize: null,
  chunkCount: null,
});
const entry = (over: Partial<OfflineResource> = {}): OfflineResource => ({
  resourceId: 'r',
  version: '1.0.0',
  downloadAllowed: true,
  byteSize: 100,
  sha256: 'abc',
  ...over,
});
const job = (over: Partial<DownloadJob> = {}): DownloadJob => ({
  ...queuedJob({ id: 'j', accountId: 'a', resourceId: 'r', createdAt: NOW }, NOW),
  ...over,
});

describe('plan items', () => {
  it.each([
    ['not in the catalogue', undefined, local('valid', '1.0.0', 'abc'), 'unavailable', null],
    ['not downloadable', entry({ downloadAllowed: false }), local('absent'), 'unavailable', null],
    ['valid copy of the same version and digest', entry(), local('valid', '1.0.0', 'abc'), 'already_present', null],
    ['catalogue without digest', entry({ sha256: null }), local('valid', '1.0.0', 'zzz'), 'already_present', null],
    ['catalogue version changed', entry({ version: '1.1.0' }), local('valid', '1.0.0', 'abc'), 'download', 'outdated'],
    ['digest changed', entry(), local('valid', '1.0.0', 'other'), 'download', 'outdated'],
    ['absent copy', entry(), local('absent'), 'download', 'absent'],
    ['corrupt copy', entry(), local('corrupt', '1.0.0', 'abc'), 'download', 'corrupt'],
  ] as const)('%s', (_, catalogue, copy, status, reason) => {
    const item = planItem('r', catalogue, copy, null);
    expect([item.status, item.downloadReason]).toEqual([status, reason]);
  });

  it('counts, sizes and sorts a plan; the empty plan is exact with 0 bytes', () => {
    const plan = planOf([
      planItem('b', entry({ byteSize: 300 }), local('absent'), null),
      planItem('a', entry({ byteSize: null }), local('incomplete'), null),
      planItem('C', entry(), local('valid', '1.0.0', 'abc'), null),
      planItem('d', undefined, local('absent'), null),
    ]);
    expect(plan).toMatchObject({
      resourceCount: 4,
      alreadyPresentCount: 1,
      downloadCount: 2,
      unavailableCount: 1,
      knownDownloadBytes: 300,
      unknownDownloadSizeCount: 1,
      totalBytes: null,
      totalBytesExact: false,
    });
    expect(plan.items.map((item) => item.resourceId)).toEqual(['a', 'b', 'C', 'd']);
    expect(planOf([])).toMatchObject({ resourceCount: 0, totalBytes: 0, totalBytesExact: true });
  });
});

describe('jobs', () => {
  it('turns jobs cut by a shutdown into retryable failures and drops foreign records', () => {
    const saved = [
      toSavedJob(job({ id: '1', state: 'downloading' })),
      toSavedJob(job({ id: '2', state: 'completed', version: '1.0.0' })),
      { ...job({ id: '3' }) }, // no format marker
      'garbage',
    ];
    const { jobs, changed } = restoreJobs(saved, 'later');
    expect(changed).toBe(true);
    expect(jobs.map((j) => [j.id, j.state, j.error?.message ?? null, j.updatedAt])).toEqual([
      ['1', 'failed', 'Téléchargement interrompu par l’arrêt de l’application.', 'later'],
      ['2', 'completed', null, NOW],
    ]);
    expect(jobs[0]?.error).toMatchObject({ code: 'interrupted', retryable: true });
    expect(restoreJobs([toSavedJob(job({ state: 'failed' }))], 'later').changed).toBe(false);
  });

  it('reads back what it saves', () => {
    const original = job({ state: 'failed', version: '2.0.0', totalBytes: 5, percent: 40, attempts: 3, error: { code: 'network', message: 'x', retryable: true } });
    expect(readSavedJob(JSON.parse(JSON.stringify(toSavedJob(original))))).toEqual(original);
  });

  it.each([
    [{ code: 'http_denied', message: 'Refusé', retryable: false }, { code: 'http_denied', message: 'Refusé', retryable: false }],
    [new Error('disque'), { code: 'crypto_filesystem', message: 'disque', retryable: false }],
    ['host text', { code: 'crypto_filesystem', message: 'Le téléchargement a échoué.', retryable: false }],
    [undefined, { code: 'crypto_filesystem', message: 'Le téléchargement a échoué.', retryable: false }],
  ])('normalises %o', (error, expected) => {
    expect(normaliseError(error)).toEqual(expected);
  });

  it.each([
    [50, 200, 25],
    [0, 0, 100],
    [10, null, null],
    [300, 200, 100],
  ])('percent of %i over %o is %o', (received, total, expected) => {
    expect(percentOf(received, total)).toBe(expected);
  });

  it('waits 250 ms then 500 ms between attempts', () => {
    expect([retryDelay(1), retryDelay(2)]).toEqual([250, 500]);
  });

  it('takes the latest job by update time', () => {
    const jobs = [job({ id: 'old', updatedAt: '2026-01-01' }), job({ id: 'new', updatedAt: '2026-02-01' }), job({ id: 'other', resourceId: 'x', updatedAt: '2027' })];
    expect(latestJob(jobs, 'r')?.id).toBe('new');
    expect(latestJob(jobs, 'none')).toBeNull();
  });
});

describe('resolving a preparation', () => {
  const record = (ids: string[]): DeviceBootstrapRecord => ({
    phase: 'in_progress',
    version: 1,
    requestedResourceIds: ids,
    failedResourceIds: [],
    updatedAt: NOW,
    completedAt: null,
  });
  const locals = (entries: [string, ResourceInspection][]) => new Map(entries);
  const jobFor = (resourceId: string, state: JobState, code?: string) =>
    job({ id: resourceId, resourceId, state, version: '1.0.0', error: code ? { code, message: '', retryable: true } : null });

  it.each([
    ['all copies valid and their jobs completed', [jobFor('a', 'completed'), jobFor('b', 'completed')], 'completed', []],
    ['one job still downloading', [jobFor('a', 'completed'), jobFor('b', 'downloading')], 'running', []],
    ['one job failed', [jobFor('a', 'completed'), jobFor('b', 'failed', 'network')], 'completed_with_failures', ['b']],
    ['one job interrupted by a shutdown', [jobFor('a', 'failed', 'network'), jobFor('b', 'failed', 'interrupted')], 'interrupted', ['a', 'b']],
  ] as const)('%s', (_, jobs, expected, failed) => {
    const copies = locals([
      ['a', jobs[0]?.state === 'completed' ? local('valid', '1.0.0') : local('absent')],
      ['b', jobs[1]?.state === 'completed' ? local('valid', '1.0.0') : local('incomplete')],
    ]);
    const outcome = resolvePreparation(record(['a', 'b']), planOf([]), copies, [...jobs], 'end');
    if (expected === 'running') return expect(outcome.running).toBe(true);
    expect(outcome).toMatchObject({ running: false, record: { phase: expected, failedResourceIds: failed, completedAt: 'end' } });
  });

  it('leaves a preparation with nothing requested unchanged', () => {
    const original = record([]);
    expect(resolvePreparation(original, planOf([]), new Map(), [], 'end')).toEqual({ running: false, record: original });
  });
});

describe('texts', () => {
  it.each([
    [512, '512 o'],
    [1536, '1,5 Ko'],
    [10_485_760, '10 Mo'],
    [5 * 1024 ** 5, '5 120 To'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatBytes(bytes).replace(/\u202f/g, ' ')).toBe(text);
  });

  it.each([
    [0, 0, null],
    [2048, 0, '2 Ko'],
    [2048, 1, '2 Ko connus · 1 taille inconnue'],
    [0, 3, 'volume connu indisponible · 3 tailles inconnues'],
  ])('download size of %i known bytes and %i unknown sizes', (known, unknown, text) => {
    expect(downloadSizeText({ knownDownloadBytes: known, unknownDownloadSizeCount: unknown })).toBe(text);
  });

  const plan = (over: Partial<OfflinePlan>): OfflinePlan => ({ ...planOf([]), ...over });
  const summary = (over: Partial<OfflinePlan>) => ({ ...webSummary(), supported: true, plan: plan(over) });

  it.each([
    ['web', false, null, ['L’utilisation hors connexion est disponible dans l’application Desktop.']],
    ['loading', true, null, ['Chargement de l’état hors connexion…']],
    ['nothing chosen', true, summary({}), ['Aucun contenu n’est actuellement marqué pour être conservé hors connexion.']],
    ['one to download', true, summary({ resourceCount: 1, downloadCount: 1, knownDownloadBytes: 512 }), ['1 contenu hors connexion n’est pas encore téléchargé sur cet appareil.', '512 o à télécharger.']],
    [
      'two to download, two unavailable',
      true,
      summary({ resourceCount: 4, downloadCount: 2, unavailableCount: 2 }),
      ['2 contenus hors connexion ne sont pas encore téléchargés sur cet appareil.', '2 contenus choisis ne sont plus disponibles hors connexion. Votre choix est conservé.'],
    ],
    ['everything here', true, summary({ resourceCount: 2, alreadyPresentCount: 2 }), ['Tous les contenus hors connexion sont disponibles sur cet appareil.']],
    [
      'present and one unavailable',
      true,
      summary({ resourceCount: 2, alreadyPresentCount: 1, unavailableCount: 1 }),
      ['Les contenus encore téléchargeables sont disponibles sur cet appareil.', '1 contenu choisi n’est plus disponible hors connexion. Votre choix est conservé.'],
    ],
  ] as const)('dialog: %s', (_, supported, value, lines) => {
    const view = dialogView(supported, value);
    expect(view.kind === 'plan' ? view.lines : [view.text]).toEqual(lines);
    expect(view.kind === 'plan' && view.downloadButton).toBe(value !== null && value.plan.downloadCount > 0);
  });

  it.each([
    [{ downloadCount: 1 }, '1 contenu'],
    [{ downloadCount: 3, knownDownloadBytes: 1536, unknownDownloadSizeCount: 1 }, '3 contenus · 1,5 Ko connus · 1 taille inconnue à télécharger'],
  ])('proposal count %o', (over, text) => {
    expect(proposalCountText(plan(over))).toBe(text);
  });
});

describe('per-content control', () => {
  const state = (keepOffline: boolean, copy: ResourceState, jobState?: JobState) => ({
    resourceId: 'r',
    keepOffline,
    local: local(copy),
    job: jobState ? job({ state: jobState, percent: 42.4 }) : null,
  });

  it.each([
    ['not downloadable', true, false, state(true, 'valid'), 'unavailable', true],
    ['web runtime', false, true, null, 'web_only', true],
    ['valid copy', true, true, state(true, 'valid', 'failed'), 'available', false],
    ['failed job', true, true, state(false, 'absent', 'failed'), 'failed', false],
    ['cancelled while kept', true, true, state(true, 'absent', 'cancelled'), 'failed', false],
    ['cancelled and no longer kept', true, true, state(false, 'absent', 'cancelled'), 'offered', false],
    ['verifying', true, true, state(true, 'incomplete', 'verifying'), 'downloading', true],
    ['kept but absent', true, true, state(true, 'absent'), 'missing', false],
    ['never chosen', true, true, null, 'offered', false],
  ] as const)('%s', (_, desktop, allowed, value, status, disabled) => {
    const control = offlineControl(desktop, allowed, value);
    expect([control.status, control.disabled]).toEqual([status, disabled]);
  });

  it('shows the job percent while downloading', () => {
    expect(offlineControl(true, true, state(true, 'absent', 'downloading'))).toEqual({
      status: 'downloading',
      disabled: true,
      label: 'Téléchargement en cours',
      percent: 42.4,
    });
  });
});
