// The one update controller of a window: it drives the host's updater through a small state
// machine whose French messages the banner and the settings screen both show, with a retry that
// repeats the step that failed. It also remembers the version the member put off with "Plus tard".

import { signal, type ReadonlySignal } from '@preact/signals';
import { hostUpdateAdapter, type DownloadEvent } from '../../host/update';
import type { CompatibilityState } from '../backend/compatibility';
import { compareVersions } from '../backend/versions';
import { hostBridgeOf, type Runtime } from '../../host/runtime';
import { downloadPercent, updateBanner, type Banner, type UpdaterStatus } from './update-banner';

export type UpdateRetry = 'check' | 'download' | 'install' | 'restart';

export interface UpdateState {
  status: UpdaterStatus;
  currentVersion: string;
  availableVersion: string; // empty when none
  downloadedBytes: number;
  totalBytes: number | null;
  message: string;
  retry: UpdateRetry | null;
}

/** A newer version the host offers; it keeps the downloaded bytes until install() or close(). */
export interface HostUpdate {
  version: string;
  download(onEvent: (event: DownloadEvent) => void): Promise<void>;
  install(): Promise<void>;
  close?(): Promise<void>;
}

export interface UpdateHost {
  /** The host's answer for a newer version, or null; the host gives up after `timeoutMs`. */
  check(timeoutMs: number): Promise<HostUpdate | null>;
}

export type PostponementStore = Pick<Storage, 'getItem' | 'setItem'>;

export interface UpdateControllerDeps {
  runtime: Runtime;
  host: UpdateHost | null;
  restart(): Promise<void>;
  /** Resolves once the page has rendered two frames, so a new status is seen before long work. */
  frames(): Promise<void>;
  currentVersion: string;
  storage?: PostponementStore | null;
}

export interface UpdateController {
  readonly runtime: Runtime;
  readonly state: ReadonlySignal<UpdateState>;
  /** The version put off with "Plus tard", empty when none. */
  readonly postponedVersion: ReadonlySignal<string>;
  check(): Promise<UpdateState>;
  download(): Promise<UpdateState>;
  install(): Promise<UpdateState>;
  retry(): Promise<UpdateState>;
  postpone(): void;
}

export const UPDATE_CHECK_TIMEOUT_MS = 10_000;
export const POSTPONED_UPDATE_KEY = 'quillore.shell.update-postponed.v1';
const POSTPONED_SCHEMA = 'vorameline.update-postponed';

const CHECKING = 'Recherche d’une mise à jour…';
const RECOMMENDED = 'Nous vous recommandons de maintenir Zodozi Quillore à jour.';
const UP_TO_DATE = 'Zodozi Quillore est à jour.';
const CHECK_FAILED = 'La recherche de mise à jour a échoué. Vérifiez votre connexion, puis réessayez.';
const PREPARING = 'Préparation de la mise à jour…';
const DOWNLOADING = 'Téléchargement de la mise à jour…';
const VERIFYING = 'Vérification de la mise à jour…';
const NOT_VERIFIED = 'Le fichier téléchargé n’a pas pu être vérifié. Vous pouvez réessayer.';
const DOWNLOAD_FAILED = 'Le téléchargement de la mise à jour a échoué. Vérifiez votre connexion, puis réessayez.';
const installingMessage = (version: string) => `Installation de la version ${version}… Zodozi Quillore va se fermer dans un instant.`;
const INSTALL_FAILED = 'L’installation n’a pas pu démarrer. Zodozi Quillore reste ouvert ; vous pouvez réessayer.';
const RESTARTING = 'Installation terminée. Redémarrage d’Zodozi Quillore…';
const RESTART_FAILED = 'La mise à jour est installée, mais Zodozi Quillore n’a pas pu redémarrer. Réessayez ou relancez l’application.';
const UPDATE_FAILED = 'La mise à jour n’a pas pu être effectuée. Vous pouvez réessayer.';
const readyMessage = (version: string) =>
  `La version ${version} est prête. Zodozi Quillore va maintenant se fermer pour l’installer, puis redémarrer.`;

const READY: ReadonlySet<UpdaterStatus> = new Set(['ready_to_install', 'installing', 'restarting']);

export function initialUpdateState(runtime: Runtime, currentVersion: string): UpdateState {
  return {
    status: runtime === 'desktop' ? 'idle' : 'unavailable',
    currentVersion,
    availableVersion: '',
    downloadedBytes: 0,
    totalBytes: null,
    message: '',
    retry: null,
  };
}

export function downloadPercentage(state: UpdateState): number | null {
  return downloadPercent(state.downloadedBytes, state.totalBytes);
}

/** True while an update is being fetched: the sidebar then says the download is under way. */
export function isUpdaterDownloading(state: UpdateState): boolean {
  return state.status === 'preparing' || state.status === 'downloading' || state.status === 'verifying';
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

// Releasing an update the host keeps is housekeeping: a failure there changes nothing for the member.
function release(update: HostUpdate | null): void {
  if (!update?.close) return;
  try {
    update.close().catch(() => undefined);
  } catch {
    // already released
  }
}

function readPostponed(storage: PostponementStore | null | undefined): string {
  try {
    const record = JSON.parse(storage?.getItem(POSTPONED_UPDATE_KEY) ?? 'null') as Record<string, unknown> | null;
    if (record?.schema !== POSTPONED_SCHEMA || record.version !== 1) return '';
    return typeof record.postponedVersion === 'string' ? record.postponedVersion : '';
  } catch {
    return '';
  }
}

function writePostponed(storage: PostponementStore | null | undefined, postponedVersion: string): void {
  try {
    storage?.setItem(POSTPONED_UPDATE_KEY, JSON.stringify({ schema: POSTPONED_SCHEMA, version: 1, postponedVersion }));
  } catch {
    // A full or refused storage only means the banner comes back after a restart.
  }
}

export function createUpdateController(deps: UpdateControllerDeps): UpdateController {
  const desktop = deps.runtime === 'desktop';
  const state = signal(initialUpdateState(deps.runtime, deps.currentVersion));
  const postponedVersion = signal(readPostponed(deps.storage));
  const set = (patch: Partial<UpdateState>) => (state.value = { ...state.value, ...patch });
  const now = () => Promise.resolve(state.value);

  let found: HostUpdate | null = null; // the newer version of the last check that answered
  let checking: Promise<UpdateState> | null = null;
  let step: Promise<UpdateState> | null = null; // a download or an installation: one at a time

  async function ask(): Promise<HostUpdate | null> {
    if (!deps.host) throw new Error('Aucun programme de mise à jour dans cette fenêtre.');
    const answer = await deps.host.check(UPDATE_CHECK_TIMEOUT_MS);
    const newer = answer && compareVersions(answer.version, deps.currentVersion) > 0 ? answer : null;
    if (answer && !newer) release(answer);
    if (found !== newer) release(found);
    found = newer;
    return newer;
  }

  async function runCheck(): Promise<UpdateState> {
    set({ status: 'checking', message: CHECKING, retry: null });
    try {
      const update = await ask();
      if (update) set({ status: 'available', availableVersion: update.version, message: RECOMMENDED });
      else set({ status: 'idle', availableVersion: '', message: UP_TO_DATE });
    } catch {
      set({ status: 'error', message: CHECK_FAILED, retry: 'check' });
    }
    return state.value;
  }

  async function runDownload(): Promise<UpdateState> {
    // A check under way may be finding the very update to download.
    if (checking) await checking;
    set({ status: 'preparing', downloadedBytes: 0, totalBytes: null, message: PREPARING, retry: null });
    try {
      await deps.frames();
      const update = found ?? (await ask());
      if (!update) {
        set({ status: 'idle', availableVersion: '', message: UP_TO_DATE });
        return state.value;
      }
      set({ availableVersion: update.version });
      await update.download((event) => {
        if (event.event === 'Started')
          set({ status: 'downloading', totalBytes: event.data.contentLength ?? null, downloadedBytes: 0, message: DOWNLOADING });
        else if (event.event === 'Progress') set({ downloadedBytes: state.value.downloadedBytes + event.data.chunkLength });
        else set({ status: 'verifying', message: VERIFYING });
      });
      set({ status: 'verifying', message: VERIFYING });
      await deps.frames();
      set({ status: 'ready_to_install', message: readyMessage(update.version) });
    } catch (error) {
      const unverified = failureText(error).toLowerCase().includes('sign');
      set({ status: 'error', message: unverified ? NOT_VERIFIED : DOWNLOAD_FAILED, retry: 'download' });
    }
    return state.value;
  }

  async function runRestart(): Promise<UpdateState> {
    set({ status: 'restarting', message: RESTARTING, retry: null });
    try {
      await deps.restart();
    } catch {
      set({ status: 'error', message: RESTART_FAILED, retry: 'restart' });
    }
    return state.value;
  }

  async function runInstall(): Promise<UpdateState> {
    set({ status: 'installing', message: installingMessage(state.value.availableVersion), retry: null });
    try {
      await deps.frames();
      if (!found) throw new Error('Aucune mise à jour téléchargée.');
      await found.install();
    } catch {
      set({ status: 'error', message: INSTALL_FAILED, retry: 'install' });
      return state.value;
    }
    return restartStep();
  }

  // A failure that escapes a step's own handling (a state observer that throws, say) still ends in
  // an error the member can retry, never in a busy status that keeps every button disabled.
  function guarded(step: UpdateRetry, run: () => Promise<UpdateState>): () => Promise<UpdateState> {
    return () =>
      run().catch(() => {
        set({ status: 'error', message: UPDATE_FAILED, retry: step });
        return state.value;
      });
  }
  const checkStep = guarded('check', runCheck);
  const downloadStep = guarded('download', runDownload);
  const installStep = guarded('install', runInstall);
  const restartStep = guarded('restart', runRestart);

  function oneAtATime(run: () => Promise<UpdateState>): Promise<UpdateState> {
    if (step) return step;
    const running = run().finally(() => {
      if (step === running) step = null;
    });
    step = running;
    return running;
  }

  function check(): Promise<UpdateState> {
    if (!desktop) return now();
    if (checking) return checking;
    // A verified download waiting to be installed is kept: a new check would throw it away.
    if (step || READY.has(state.value.status)) return now();
    const running = checkStep().finally(() => {
      if (checking === running) checking = null;
    });
    checking = running;
    return running;
  }

  function download(): Promise<UpdateState> {
    return desktop ? oneAtATime(downloadStep) : now();
  }

  function install(): Promise<UpdateState> {
    if (!desktop) return now();
    // Waits for the running download or installation, then installs only what is ready.
    if (step) return step.then(install);
    return state.value.status === 'ready_to_install' ? oneAtATime(installStep) : now();
  }

  function retry(): Promise<UpdateState> {
    if (!desktop) return now();
    switch (state.value.retry) {
      case 'check':
        return check();
      case 'download':
        return download();
      case 'install':
        set({ status: 'ready_to_install', retry: null });
        return oneAtATime(installStep);
      case 'restart':
        return oneAtATime(restartStep);
      default:
        return now();
    }
  }

  function postpone(): void {
    const version = state.value.availableVersion;
    if (!version || state.value.status !== 'available') return;
    postponedVersion.value = version;
    writePostponed(deps.storage, version);
  }

  return { runtime: deps.runtime, state, postponedVersion, check, download, install, retry, postpone };
}

/** What the banner shows for the controller's state; a required update ignores any postponement. */
export function updateBannerOf(
  runtime: Runtime,
  state: UpdateState,
  postponedVersion: string,
  compatibility: Pick<CompatibilityState, 'status' | 'message'>,
): Banner | null {
  return updateBanner({
    runtime,
    updater: state.status,
    updaterMessage: state.message,
    compatibility: compatibility.status,
    compatibilityMessage: compatibility.message,
    version: state.availableVersion,
    postponedVersion,
    downloadedBytes: state.downloadedBytes,
    totalBytes: state.totalBytes,
  });
}

/** The controller's door to the host's updater, or null outside the desktop program. */
export function pageUpdateHost(scope: unknown): UpdateHost | null {
  const adapter = hostUpdateAdapter(scope);
  return adapter && { check: (timeoutMs) => adapter.check({ timeout: timeoutMs }) };
}

/** Restarts the desktop program through its host. */
export function pageRestart(scope: unknown): () => Promise<void> {
  return async () => {
    const bridge = hostBridgeOf(scope);
    if (!bridge) throw new Error('Aucun programme hôte pour redémarrer.');
    await bridge.invoke('restart_application', {});
  };
}

export function pageFrames(): Promise<void> {
  return new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve())));
}
