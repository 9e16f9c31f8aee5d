// Pure rules of the offline library: the plan of a device, the resolution of a device
// preparation, the job records of the download scheduler and every text the member reads.

import type { OfflineResource } from '../../content/catalogue';
import type { DeviceBootstrapRecord, JournalSyncConsent } from '../../host/records';
import type { ResourceInspection, ResourceState } from '../../host/resource-store';

export const MESSAGES = {
  accountRequired: 'Un compte actif est nécessaire au bootstrap du device.',
  resourceRequired: 'La ressource hors connexion est obligatoire.',
  bootstrapUnsupported: 'Le bootstrap de device n’est pas disponible sur ce runtime.',
  webOffline: 'Le téléchargement offline Desktop n’est pas disponible sur le Web.',
  webConsent: 'Le consentement local par device n’est pas disponible sur le Web.',
  webDownloads: 'Les téléchargements chiffrés sont réservés à l’application Desktop.',
  jobIdsRequired: 'Le compte et la ressource sont obligatoires.',
  jobNotFound: 'Téléchargement introuvable pour ce compte.',
  retryNotAllowed: 'Seul un téléchargement échoué ou annulé peut être relancé.',
  noBackend: 'Le service de ressources n’est pas configuré.',
  otherSession: 'La session ne correspond pas au compte demandé.',
  catalogueUnavailable: 'Le catalogue autoritatif est indisponible.',
  notInCatalogue: 'La ressource n’est pas accessible dans le catalogue actif.',
  notDownloadable: 'Cette ressource ne peut pas être téléchargée.',
  missingMetadata: 'La ressource ne fournit pas les métadonnées nécessaires au téléchargement.',
  wrongAuthorisation: 'L’autorisation reçue ne correspond pas à la ressource demandée.',
  notValidated: 'La ressource téléchargée n’a pas été validée par le stockage local.',
  cancelled: 'Téléchargement annulé.',
  interruptedByShutdown: 'Téléchargement interrompu par l’arrêt de l’application.',
  copyGone: 'La copie locale doit être téléchargée à nouveau.',
  failed: 'Le téléchargement a échoué.',
} as const;

// ---------------------------------------------------------------------------------------------
// Jobs

export type JobState = 'queued' | 'downloading' | 'verifying' | 'completed' | 'failed' | 'cancelled';
export const TERMINAL_STATES: readonly JobState[] = ['completed', 'failed', 'cancelled'];
export const isTerminal = (state: JobState) => TERMINAL_STATES.includes(state);

export interface JobError {
  code: string;
  message: string;
  retryable: boolean;
}

export interface DownloadJob {
  id: string;
  accountId: string;
  resourceId: string;
  version: string | null;
  state: JobState;
  receivedBytes: number;
  totalBytes: number | null;
  percent: number | null;
  attempts: number;
  error: JobError | null;
  createdAt: string;
  updatedAt: string;
}

/** The scheduler's error kind, thrown by the authoriser and the runs. */
export class DownloadFailure extends Error {
  override readonly name = 'DownloadFailure';
  constructor(
    readonly code: string,
    message: string,
    readonly retryable: boolean,
  ) {
    super(message);
  }
}

export const SCHEDULER_DEFAULTS = { concurrency: 2, automaticRetries: 2, baseDelayMs: 250 } as const;

/** Pause before the next attempt after `attempt` failed ones: 250 ms, then 500 ms, … */
export const retryDelay = (attempt: number, baseDelayMs: number = SCHEDULER_DEFAULTS.baseDelayMs) =>
  baseDelayMs * 2 ** Math.max(0, attempt - 1);

export function percentOf(received: number, total: number | null): number | null {
  if (total === null || total < 0) return null;
  if (total === 0) return 100;
  return Math.min(100, Math.max(0, (received / total) * 100));
}

export function normaliseError(error: unknown): JobError {
  if (typeof error === 'object' && error !== null) {
    const candidate = error as Record<string, unknown>;
    if (typeof candidate.code === 'string' && typeof candidate.message === 'string' && typeof candidate.retryable === 'boolean')
      return { code: candidate.code, message: candidate.message, retryable: candidate.retryable };
  }
  const message = error instanceof Error ? error.message : '';
  return { code: 'crypto_filesystem', message: message || MESSAGES.failed, retryable: false };
}

/** A job queued afresh; a reused job keeps its id and creation time. */
export function queuedJob(base: Pick<DownloadJob, 'id' | 'accountId' | 'resourceId' | 'createdAt'>, now: string): DownloadJob {
  return {
    id: base.id,
    accountId: base.accountId,
    resourceId: base.resourceId,
    version: null,
    state: 'queued',
    receivedBytes: 0,
    totalBytes: null,
    percent: null,
    attempts: 0,
    error: null,
    createdAt: base.createdAt,
    updatedAt: now,
  };
}

// The saved form of a job. The job's own `version` is the authorised resource version, so the
// format version travels as `schemaVersion`.
export const JOB_SCHEMA = 'vorameline.download-job';
export const JOB_SCHEMA_VERSION = 1;
export type SavedJob = DownloadJob & { schema: typeof JOB_SCHEMA; schemaVersion: typeof JOB_SCHEMA_VERSION };

export const toSavedJob = (job: DownloadJob): SavedJob => ({ schema: JOB_SCHEMA, schemaVersion: JOB_SCHEMA_VERSION, ...job });

const JOB_STATES: readonly JobState[] = ['queued', 'downloading', 'verifying', 'completed', 'failed', 'cancelled'];
const isText = (value: unknown): value is string => typeof value === 'string';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;

/** One saved job, or null when the record is not a job of this format. */
export function readSavedJob(raw: unknown): DownloadJob | null {
  if (typeof raw !== 'object' || raw === null) return null;
  const r = raw as Record<string, unknown>;
  if (r.schema !== JOB_SCHEMA || r.schemaVersion !== JOB_SCHEMA_VERSION) return null;
  if (!isText(r.id) || !isText(r.accountId) || !isText(r.resourceId) || !isText(r.createdAt) || !isText(r.updatedAt)) return null;
  if (!JOB_STATES.includes(r.state as JobState) || !isCount(r.receivedBytes) || !isCount(r.attempts)) return null;
  if (r.version !== null && !isText(r.version)) return null;
  if (r.totalBytes !== null && !isCount(r.totalBytes)) return null;
  if (r.percent !== null && typeof r.percent !== 'number') return null;
  const error = r.error === null ? null : normaliseError(r.error);
  return {
    id: r.id,
    accountId: r.accountId,
    resourceId: r.resourceId,
    version: r.version as string | null,
    state: r.state as JobState,
    receivedBytes: r.receivedBytes,
    totalBytes: r.totalBytes as number | null,
    percent: r.percent as number | null,
    attempts: r.attempts,
    error,
    createdAt: r.createdAt,
    updatedAt: r.updatedAt,
  };
}

/** Saved jobs at start-up: anything still under way was cut by the shutdown. */
export function restoreJobs(saved: readonly unknown[], now: string): { jobs: DownloadJob[]; changed: boolean } {
  let changed = false;
  const jobs = saved.flatMap((raw) => {
    const job = readSavedJob(raw);
    if (!job) return [];
    if (isTerminal(job.state)) return [job];
    changed = true;
    return [{ ...job, state: 'failed' as const, error: { code: 'interrupted', message: MESSAGES.interruptedByShutdown, retryable: true }, updatedAt: now }];
  });
  return { jobs, changed };
}

/** The job of a resource with the greatest `updatedAt`. */
export function latestJob(jobs: readonly DownloadJob[], resourceId: string): DownloadJob | null {
  let latest: DownloadJob | null = null;
  for (const job of jobs) if (job.resourceId === resourceId && (!latest || job.updatedAt > latest.updatedAt)) latest = job;
  return latest;
}

/** Whether the network status must read "Téléchargement en cours". */
export const anyJobActive = (jobs: Iterable<DownloadJob>) => {
  for (const job of jobs) if (job.state === 'queued' || job.state === 'downloading') return true;
  return false;
};

// ---------------------------------------------------------------------------------------------
// The plan

export type PlanStatus = 'already_present' | 'download' | 'unavailable';

export interface PlanItem {
  resourceId: string;
  version: string | null;
  status: PlanStatus;
  localState: ResourceState;
  byteSize: number | null;
  sizeKnown: boolean;
  downloadAllowed: boolean;
  downloadReason: 'outdated' | ResourceState | null;
  job: DownloadJob | null;
}

export interface OfflinePlan {
  resourceCount: number;
  alreadyPresentCount: number;
  downloadCount: number;
  unavailableCount: number;
  knownDownloadBytes: number;
  unknownDownloadSizeCount: number;
  totalBytes: number | null;
  totalBytesExact: boolean;
  items: PlanItem[];
}

export const emptyPlan = (): OfflinePlan => planOf([]);

const englishOrder = new Intl.Collator('en');

export function planItem(resourceId: string, entry: OfflineResource | undefined, local: ResourceInspection, job: DownloadJob | null): PlanItem {
  const byteSize = entry?.byteSize ?? null;
  const base = { resourceId, version: entry?.version ?? null, localState: local.state, byteSize, sizeKnown: byteSize !== null, downloadAllowed: entry?.downloadAllowed ?? false, job };
  if (!entry || !entry.downloadAllowed) return { ...base, status: 'unavailable', downloadReason: null };
  const present = local.state === 'valid' && local.version === entry.version && (entry.sha256 === null || entry.sha256 === local.sha256);
  if (present) return { ...base, status: 'already_present', downloadReason: null };
  return { ...base, status: 'download', downloadReason: local.state === 'valid' ? 'outdated' : local.state };
}

export function planOf(items: readonly PlanItem[]): OfflinePlan {
  const sorted = [...items].sort((a, b) => englishOrder.compare(a.resourceId, b.resourceId));
  const downloads = sorted.filter((item) => item.status === 'download');
  const knownDownloadBytes = downloads.reduce((sum, item) => sum + (item.byteSize ?? 0), 0);
  const unknownDownloadSizeCount = downloads.filter((item) => !item.sizeKnown).length;
  return {
    resourceCount: sorted.length,
    alreadyPresentCount: sorted.filter((item) => item.status === 'already_present').length,
    downloadCount: downloads.length,
    unavailableCount: sorted.filter((item) => item.status === 'unavailable').length,
    knownDownloadBytes,
    unknownDownloadSizeCount,
    totalBytes: unknownDownloadSizeCount === 0 ? knownDownloadBytes : null,
    totalBytesExact: unknownDownloadSizeCount === 0,
    items: sorted,
  };
}

// ---------------------------------------------------------------------------------------------
// Device preparation

export type DevicePhase = DeviceBootstrapRecord['phase'] | 'not_started';

export interface DeviceSummary {
  supported: boolean;
  deviceId: string | null;
  phase: DevicePhase;
  onboardingRequired: boolean;
  plan: OfflinePlan;
  journalSyncConsent: JournalSyncConsent;
  journalSyncActive: boolean;
  enqueuedJobs?: DownloadJob[];
}

export const webSummary = (): DeviceSummary => ({
  supported: false,
  deviceId: null,
  phase: 'not_started',
  onboardingRequired: false,
  plan: emptyPlan(),
  journalSyncConsent: 'unknown',
  journalSyncActive: false,
});

export const completedRecord = (now: string): DeviceBootstrapRecord => ({
  phase: 'completed',
  version: 1,
  requestedResourceIds: [],
  failedResourceIds: [],
  updatedAt: now,
  completedAt: now,
});

/**
 * Where an `in_progress` preparation stands. `running` while a requested download is still under
 * way; otherwise the record to write.
 */
export function resolvePreparation(
  record: DeviceBootstrapRecord,
  plan: OfflinePlan,
  locals: ReadonlyMap<string, ResourceInspection>,
  jobs: readonly DownloadJob[],
  now: string,
): { running: true } | { running: false; record: DeviceBootstrapRecord } {
  if (record.requestedResourceIds.length === 0) return { running: false, record };
  const items = new Map(plan.items.map((item) => [item.resourceId, item]));
  const failed: string[] = [];
  let interrupted = false;
  let running = false;
  for (const id of record.requestedResourceIds) {
    if (items.get(id)?.status === 'already_present') continue;
    const local = locals.get(id);
    const job = latestJob(jobs, id);
    const valid = local?.state === 'valid';
    if (valid && (!job || (job.state === 'completed' && (job.version === null || job.version === local.version)))) continue;
    if (job && !isTerminal(job.state)) {
      running = true;
      continue;
    }
    failed.push(id);
    if (job?.state === 'failed' && job.error?.code === 'interrupted') interrupted = true;
  }
  if (running) return { running: true };
  const phase = interrupted ? 'interrupted' : failed.length > 0 ? 'completed_with_failures' : 'completed';
  return { running: false, record: { ...record, phase, failedResourceIds: failed, updatedAt: now, completedAt: now } };
}

// ---------------------------------------------------------------------------------------------
// Texts

const UNITS = ['Ko', 'Mo', 'Go', 'To'];
const oneDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 1 });
const noDecimal = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: 0 });

export function formatBytes(bytes: number): string {
  if (bytes < 1024) return `${bytes} o`;
  let value = bytes / 1024;
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit++;
  }
  return `${(value < 10 ? oneDecimal : noDecimal).format(value)} ${UNITS[unit]}`;
}

const plural = (n: number, one: string, many: string) => (n > 1 ? many : one);

/** The size of what remains to download, or null when there is nothing to say. */
export function downloadSizeText(plan: Pick<OfflinePlan, 'knownDownloadBytes' | 'unknownDownloadSizeCount'>): string | null {
  const { knownDownloadBytes: known, unknownDownloadSizeCount: unknown } = plan;
  if (known <= 0 && unknown <= 0) return null;
  if (unknown === 0) return formatBytes(known);
  const knownText = known > 0 ? `${formatBytes(known)} connus` : 'volume connu indisponible';
  return `${knownText} · ${unknown} ${plural(unknown, 'taille inconnue', 'tailles inconnues')}`;
}

export const DIALOG_TEXTS = {
  eyebrow: 'RÉGLAGES',
  title: 'Hors connexion',
  close: '×',
  web: 'L’utilisation hors connexion est disponible dans l’application Desktop.',
  loading: 'Chargement de l’état hors connexion…',
  nothingChosen: 'Aucun contenu n’est actuellement marqué pour être conservé hors connexion.',
  chosen: 'Contenus choisis',
  present: 'Disponibles ici',
  toDownload: 'À télécharger',
  downloadMissing: 'Télécharger les contenus manquants',
  downloadMissingRunning: 'Téléchargement…',
} as const;

export type DialogView =
  | { kind: 'web'; text: string }
  | { kind: 'loading'; text: string }
  | { kind: 'empty'; text: string }
  | {
      kind: 'plan';
      figures: { label: string; value: number }[];
      lines: string[];
      downloadButton: boolean;
    };

/** What the offline dialog shows, before the error line and the button state. */
export function dialogView(supported: boolean, summary: DeviceSummary | null): DialogView {
  if (!supported) return { kind: 'web', text: DIALOG_TEXTS.web };
  if (!summary) return { kind: 'loading', text: DIALOG_TEXTS.loading };
  const plan = summary.plan;
  if (plan.resourceCount === 0) return { kind: 'empty', text: DIALOG_TEXTS.nothingChosen };
  const lines: string[] = [];
  if (plan.downloadCount > 0) {
    const n = plan.downloadCount;
    lines.push(
      n > 1
        ? `${n} contenus hors connexion ne sont pas encore téléchargés sur cet appareil.`
        : `${n} contenu hors connexion n’est pas encore téléchargé sur cet appareil.`,
    );
    const size = downloadSizeText(plan);
    if (size) lines.push(`${size} à télécharger.`);
  } else if (plan.unavailableCount === 0) lines.push('Tous les contenus hors connexion sont disponibles sur cet appareil.');
  else if (plan.alreadyPresentCount > 0) lines.push('Les contenus encore téléchargeables sont disponibles sur cet appareil.');
  if (plan.unavailableCount > 0) {
    const n = plan.unavailableCount;
    lines.push(
      n > 1
        ? `${n} contenus choisis ne sont plus disponibles hors connexion. Votre choix est conservé.`
        : `${n} contenu choisi n’est plus disponible hors connexion. Votre choix est conservé.`,
    );
  }
  return {
    kind: 'plan',
    figures: [
      { label: DIALOG_TEXTS.chosen, value: plan.resourceCount },
      { label: DIALOG_TEXTS.present, value: plan.alreadyPresentCount },
      { label: DIALOG_TEXTS.toDownload, value: plan.downloadCount },
    ],
    lines,
    downloadButton: plan.downloadCount > 0,
  };
}

export const PROPOSAL_TEXTS = {
  eyebrow: 'NOUVEL APPAREIL',
  title: 'Préparer les contenus hors connexion',
  text: 'Certains contenus que vous avez choisi de conserver hors connexion ne sont pas encore présents sur cet appareil.',
  later: 'Pas maintenant',
  accept: 'Télécharger sur cet appareil',
  saving: 'Enregistrement…',
} as const;

/** "{n} contenu(s)" followed by the size to download when there is one. */
export function proposalCountText(plan: OfflinePlan): string {
  const n = plan.downloadCount;
  const count = `${n} ${plural(n, 'contenu', 'contenus')}`;
  const size = downloadSizeText(plan);
  return size ? `${count} · ${size} à télécharger` : count;
}

export function proposalVisible(facts: {
  signedIn: boolean;
  accountSectionOpen: boolean;
  dialogOpen: boolean;
  prepared: boolean;
  summary: DeviceSummary | null;
}): boolean {
  const { summary } = facts;
  return (
    facts.signedIn && !facts.accountSectionOpen && !facts.dialogOpen && facts.prepared && !!summary && summary.onboardingRequired && summary.plan.downloadCount > 0
  );
}

// ---------------------------------------------------------------------------------------------
// The per-content control

export interface ResourceOfflineState {
  resourceId: string;
  keepOffline: boolean;
  local: ResourceInspection;
  job: DownloadJob | null;
}

export type ControlStatus = 'unavailable' | 'web_only' | 'available' | 'downloading' | 'failed' | 'missing' | 'offered';

export interface OfflineControl {
  status: ControlStatus;
  disabled: boolean;
  label: string;
  percent: number | null;
}

export const CONTROL_TEXTS = {
  unavailable: 'Ce contenu n’est pas disponible hors connexion.',
  onlineOnly: 'En ligne uniquement',
  available: 'Disponible hors connexion. Cliquer pour ne plus conserver sur cet appareil.',
  downloading: 'Téléchargement en cours',
  failed: 'Téléchargement échoué. Cliquer pour réessayer.',
  missing: 'Télécharger sur cet appareil',
  offered: 'Rendre disponible hors connexion',
  removed: 'La copie hors connexion a été supprimée de cet appareil.',
  retried: 'Téléchargement relancé.',
  added: 'Téléchargement ajouté.',
} as const;

export function offlineControl(desktop: boolean, downloadAllowed: boolean, state: ResourceOfflineState | null): OfflineControl {
  const off = (status: ControlStatus, label: string, disabled = false, percent: number | null = null) => ({ status, disabled, label, percent });
  if (!downloadAllowed) return off('unavailable', CONTROL_TEXTS.unavailable, true);
  if (!desktop) return off('web_only', DIALOG_TEXTS.web, true);
  const keep = state?.keepOffline ?? false;
  const job = state?.job ?? null;
  if (state?.local.state === 'valid') return off('available', CONTROL_TEXTS.available);
  if (job?.state === 'failed' || (job?.state === 'cancelled' && keep)) return off('failed', CONTROL_TEXTS.failed);
  if (job && (job.state === 'queued' || job.state === 'downloading' || job.state === 'verifying'))
    return off('downloading', CONTROL_TEXTS.downloading, true, job.percent);
  return keep ? off('missing', CONTROL_TEXTS.missing) : off('offered', CONTROL_TEXTS.offered);
}

/** The percent as the control shows it. */
export const percentText = (percent: number | null) => (percent === null ? null : `${Math.round(percent)}%`);
