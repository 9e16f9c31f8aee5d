// The offline library as the shell sees it: signals for the network status, the offline dialog,
// the first-time proposal and the per-content controls, and the actions behind them. Results for
// an account that is no longer the current one are dropped through a generation counter.

import { computed, signal, type ReadonlySignal } from '@preact/signals';
import type { DeviceBootstrap } from './device-bootstrap';
import {
  CONTROL_TEXTS,
  anyJobActive,
  isTerminal,
  offlineControl,
  proposalVisible,
  type DeviceSummary,
  type OfflineControl,
  type ResourceOfflineState,
} from './offline-rules';
import type { DownloadScheduler } from './scheduler';

export interface OfflineLibraryDeps {
  desktop: boolean;
  deviceBootstrap: DeviceBootstrap;
  scheduler: DownloadScheduler;
  notify(text: string, isError?: boolean): void;
}

/** The resource the offline control of a content acts on: the primary one, else the first. */
export interface OfflineContentLike {
  origin?: string;
  resources: readonly { id: string; isPrimary?: boolean; downloadAllowed?: boolean; offlinePolicy?: string }[];
}

export function primaryResourceOf(content: OfflineContentLike) {
  if (content.origin === 'personal') return null;
  return content.resources.find((resource) => resource.isPrimary) ?? content.resources[0] ?? null;
}

const resourceDownloadable = (resource: NonNullable<ReturnType<typeof primaryResourceOf>>) =>
  typeof resource.downloadAllowed === 'boolean' ? resource.downloadAllowed : resource.offlinePolicy !== 'online_only';

const messageOf = (error: unknown) => (error instanceof Error ? error.message : typeof error === 'string' ? error : String(error));

export interface OfflineLibrary {
  readonly desktop: boolean;
  /** Any shown job queued or downloading: the network status reads "Téléchargement en cours". */
  readonly jobsActive: ReadonlySignal<boolean>;
  readonly summary: ReadonlySignal<DeviceSummary | null>;
  readonly lastError: ReadonlySignal<string | null>;
  readonly dialogOpen: ReadonlySignal<boolean>;
  /** The device was prepared for the current account in this page. */
  readonly prepared: ReadonlySignal<boolean>;
  readonly preparing: ReadonlySignal<boolean>;
  /** The proposal answer running: true for "Télécharger sur cet appareil", false for "Pas maintenant". */
  readonly answering: ReadonlySignal<boolean | null>;
  readonly downloadingMissing: ReadonlySignal<boolean>;
  readonly resourceStates: ReadonlySignal<ReadonlyMap<string, ResourceOfflineState>>;
  /** The resource whose per-content action runs, or null. */
  readonly actionRunning: ReadonlySignal<string | null>;

  prepareDevice(accountId: string): Promise<void>;
  cancelPreparation(): void;
  showResources(resourceIds: readonly string[]): Promise<void>;
  refresh(): Promise<void>;
  openDialog(): void;
  closeDialog(): void;
  answerProposal(download: boolean): Promise<void>;
  downloadMissing(): Promise<void>;
  controlFor(content: OfflineContentLike): OfflineControl | null;
  activate(content: OfflineContentLike): Promise<void>;
  setKeepOffline(content: OfflineContentLike, keep: boolean): Promise<void>;
  proposalShown(facts: { signedIn: boolean; accountSectionOpen: boolean }): boolean;
  dispose(): void;
}

export function createOfflineLibrary(deps: OfflineLibraryDeps): OfflineLibrary {
  const { deviceBootstrap: device } = deps;
  const summary = signal<DeviceSummary | null>(null);
  const lastError = signal<string | null>(null);
  const dialogOpen = signal(false);
  const preparedFor = signal<string | null>(null);
  const preparing = signal(false);
  const answering = signal<boolean | null>(null);
  const downloadingMissing = signal(false);
  const resourceStates = signal<ReadonlyMap<string, ResourceOfflineState>>(new Map());
  const actionRunning = signal<string | null>(null);
  const account = signal<string | null>(null);
  let shownIds: string[] = [];
  let generation = 0;

  const jobsActive = computed(() => anyJobActive([...resourceStates.value.values()].flatMap((state) => (state.job ? [state.job] : []))));
  const prepared = computed(() => account.value !== null && preparedFor.value === account.value);

  // Runs `work` for the current account; its outcome is dropped when the account changed meanwhile.
  async function forAccount<T>(work: (accountId: string) => Promise<T>, apply: (value: T) => void, onError?: (message: string) => void) {
    const accountId = account.value;
    if (!deps.desktop || accountId === null) return;
    const ticket = generation;
    const current = () => ticket === generation && account.value === accountId;
    try {
      const value = await work(accountId);
      if (current()) apply(value);
    } catch (error) {
      if (current()) (onError ?? ((message) => (lastError.value = message)))(messageOf(error));
    }
  }

  const setSummary = (value: DeviceSummary) => {
    summary.value = value;
    lastError.value = null;
  };

  const inspectShown = () =>
    forAccount(
      (accountId) => device.inspectResources(accountId, shownIds),
      (states) => (resourceStates.value = new Map(states.map((state) => [state.resourceId, state]))),
      () => undefined,
    );

  async function refresh() {
    await forAccount((accountId) => device.refresh(accountId), setSummary);
    await inspectShown();
  }

  const unsubscribe = deps.scheduler.subscribe((job) => {
    if (job.accountId !== account.value) return;
    const shown = resourceStates.value.get(job.resourceId);
    if (shown) resourceStates.value = new Map(resourceStates.value).set(job.resourceId, { ...shown, job });
    if (isTerminal(job.state)) void refresh();
  });

  async function prepareDevice(accountId: string) {
    const id = accountId.trim();
    if (!deps.desktop || !id) return;
    // Another account: whatever ran for the previous one is dropped, as on a sign-out.
    if (account.value !== id) {
      cancelPreparation();
      account.value = id;
    }
    if (preparedFor.value === id || preparing.value || answering.value !== null) return;
    preparing.value = true;
    const ticket = generation;
    try {
      await forAccount(
        (current) => device.prepare(current),
        (value) => {
          setSummary(value);
          preparedFor.value = id;
        },
      );
    } finally {
      if (ticket === generation) preparing.value = false;
    }
    await inspectShown();
  }

  function cancelPreparation() {
    generation++;
    account.value = null;
    preparedFor.value = null;
    preparing.value = false;
    answering.value = null;
    downloadingMissing.value = false;
    actionRunning.value = null;
    summary.value = null;
    lastError.value = null;
    resourceStates.value = new Map();
  }

  async function answerProposal(download: boolean) {
    if (preparing.value || answering.value !== null) return;
    answering.value = download;
    const ticket = generation;
    try {
      await forAccount((accountId) => device.applyChoice(accountId, { downloadOfflineResources: download }), setSummary);
    } finally {
      if (ticket === generation) answering.value = null;
    }
    await inspectShown();
  }

  async function downloadMissing() {
    if (downloadingMissing.value) return;
    downloadingMissing.value = true;
    const ticket = generation;
    try {
      await forAccount((accountId) => device.downloadMissing(accountId), setSummary);
    } finally {
      if (ticket === generation) downloadingMissing.value = false;
    }
    await inspectShown();
  }

  function controlFor(content: OfflineContentLike): OfflineControl | null {
    const resource = primaryResourceOf(content);
    if (!resource) return null;
    return offlineControl(deps.desktop, resourceDownloadable(resource), resourceStates.value.get(resource.id) ?? null);
  }

  async function runAction(resourceId: string, action: (accountId: string) => Promise<ResourceOfflineState>, done: string) {
    if (actionRunning.value !== null) return;
    actionRunning.value = resourceId;
    const ticket = generation;
    try {
      await forAccount(
        action,
        (state) => {
          resourceStates.value = new Map(resourceStates.value).set(state.resourceId, state);
          deps.notify(done);
        },
        (message) => deps.notify(message, true),
      );
    } finally {
      if (ticket === generation) actionRunning.value = null;
    }
    await refresh();
  }

  async function activate(content: OfflineContentLike) {
    const resource = primaryResourceOf(content);
    const control = controlFor(content);
    if (!resource || !control || control.disabled) return;
    const id = resource.id;
    if (control.status === 'available')
      return runAction(id, (accountId) => device.stopKeepingResourceOffline(accountId, id), CONTROL_TEXTS.removed);
    if (control.status === 'failed') return runAction(id, (accountId) => device.retryResource(accountId, id), CONTROL_TEXTS.retried);
    return runAction(id, (accountId) => device.requestResourceOffline(accountId, id), CONTROL_TEXTS.added);
  }

  async function setKeepOffline(content: OfflineContentLike, keep: boolean) {
    const resource = primaryResourceOf(content);
    const control = controlFor(content);
    if (!resource || !control || control.disabled) return;
    const id = resource.id;
    if (!keep) return runAction(id, (accountId) => device.stopKeepingResourceOffline(accountId, id), CONTROL_TEXTS.removed);
    if (control.status === 'available') return;
    return activate(content);
  }

  return {
    desktop: deps.desktop,
    jobsActive,
    summary,
    lastError,
    dialogOpen,
    prepared,
    preparing,
    answering,
    downloadingMissing,
    resourceStates,
    actionRunning,
    prepareDevice,
    cancelPreparation,
    async showResources(resourceIds) {
      const ids = [...new Set(resourceIds)].sort();
      if (ids.length === shownIds.length && ids.every((id, index) => id === shownIds[index])) return;
      shownIds = ids;
      await inspectShown();
    },
    refresh,
    openDialog() {
      dialogOpen.value = true;
      void refresh();
    },
    closeDialog() {
      dialogOpen.value = false;
    },
    answerProposal,
    downloadMissing,
    controlFor,
    activate,
    setKeepOffline,
    proposalShown: (facts) =>
      proposalVisible({ ...facts, dialogOpen: dialogOpen.value, prepared: prepared.value, summary: summary.value }),
    dispose: unsubscribe,
  };
}
