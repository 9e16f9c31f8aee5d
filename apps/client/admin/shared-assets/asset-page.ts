// What the shared icon and image pages do alike: the loading steps (backend, signed-in member,
// editorial right), the list with its usage and filters, one action at a time reported in a
// dismissible toast, and the entry actions "Copier le code", "Archiver" and "Supprimer
// définitivement". Each page adds its form on top.

import { batch, computed, signal } from '@preact/signals';
import { failureMessage } from '../../content/failure-message';
import { HEADER_BYTES } from '../../content/image-headers';
import {
  archiveRefusal,
  ASSET_TEXTS,
  codeSnippet,
  COPY_PROMPT,
  deleteRefusal,
  displayName,
  usageOf,
  type AssetKind,
  type FileFacts,
  type StateFilter,
  type UsageRow,
} from '../../content/shared-asset-rules';
import type { SharedAssetFile, SharedIcon, SharedImage } from '../../content/shared-assets';
import type { UploadFile } from '../../library/backend/editorial';
import type { AssetDashboard, SharedAssetsAdministration } from '../../library/backend/shared-assets-administration';
import type { ImageCanvas } from './image-canvas';

export interface SharedAssetPagePorts {
  service: SharedAssetsAdministration;
  identityAvailable(): boolean;
  /** The signed-in member, or null. */
  currentIdentity(): Promise<unknown>;
  /** Fails with the message to show. */
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  confirm(question: string): boolean;
  /** Offers a text to copy by hand. */
  prompt(message: string, text: string): void;
  /** Fails when the clipboard refuses. */
  copyText(text: string): Promise<void>;
  randomUuid(): string;
  canvas: ImageCanvas;
  /** Addresses of in-memory images the page shows. */
  objectUrls: { create(blob: Blob): string; revoke(url: string): void };
  /** Hands a file to the member under the given name. */
  saveFile(name: string, data: Uint8Array, mimeType: string): void;
}

export type AssetPagePhase = 'loading' | 'unconfigured' | 'signed_out' | 'no_rights' | 'editor' | 'failed';

export interface Toast {
  id: number;
  kind: 'error' | 'done';
  text: string;
}

type Asset = SharedIcon | SharedImage;

/** What a chosen file's checks read: its name, type, size and first bytes. */
export async function factsOf(file: UploadFile): Promise<FileFacts> {
  return { name: file.name, type: file.type, size: file.size, head: new Uint8Array(await file.slice(0, HEADER_BYTES).arrayBuffer()) };
}

/** A page's file made in memory, named. */
export const namedFile = (blob: Blob, name: string): UploadFile => Object.assign(blob, { name });

export function createAssetPage<T extends Asset & SharedAssetFile>(kind: AssetKind, ports: SharedAssetPagePorts, loadDashboard: () => Promise<AssetDashboard<T>>) {
  const texts = ASSET_TEXTS[kind];
  const phase = signal<AssetPagePhase>('loading');
  const assets = signal<T[]>([]);
  const usage = signal<UsageRow[]>([]);
  const busy = signal(false);
  const search = signal('');
  const stateFilter = signal<StateFilter>('all');
  const toasts = signal<Toast[]>([]);
  const active = computed(() => assets.value.filter((asset) => asset.status === 'published'));

  let toastIds = 0;
  const toast = (toastKind: Toast['kind'], text: string) => {
    if (text) toasts.value = [...toasts.value, { id: ++toastIds, kind: toastKind, text }];
  };
  const fail = (failure: unknown) => toast('error', failureMessage(failure, 'L’opération a échoué.'));
  const dismiss = (id: number) => (toasts.value = toasts.value.filter((shown) => shown.id !== id));

  async function reload(): Promise<void> {
    try {
      const dashboard = await loadDashboard();
      batch(() => {
        assets.value = dashboard.assets;
        usage.value = dashboard.usage;
      });
    } catch (failure) {
      fail(failure);
    }
  }

  /** Everything the page shows about the member's data, forgotten at sign-out. */
  const resets: Array<() => void> = [];
  function reset(): void {
    batch(() => {
      assets.value = [];
      usage.value = [];
      for (const clear of resets) clear();
    });
  }

  async function load(): Promise<void> {
    phase.value = 'loading';
    if (!ports.identityAvailable()) {
      phase.value = 'unconfigured';
      return;
    }
    try {
      if (!(await ports.currentIdentity())) {
        reset();
        phase.value = 'signed_out';
        return;
      }
      if (!(await ports.service.capabilities()).canEdit) {
        phase.value = 'no_rights';
        return;
      }
    } catch (failure) {
      fail(failure);
      phase.value = 'failed';
      return;
    }
    await reload();
    phase.value = 'editor';
  }

  let opened: Promise<void> | null = null;
  /** The first showing loads the page; showing it again keeps what it has. */
  const open = (): Promise<void> => (opened ??= load());

  /** One action at a time; a failure is shown and leaves the state as it was. */
  async function act(body: () => Promise<void>): Promise<void> {
    if (busy.value) return;
    busy.value = true;
    try {
      await body();
    } catch (failure) {
      fail(failure);
    } finally {
      busy.value = false;
    }
  }

  const signIn = (email: string, password: string) =>
    act(async () => {
      await ports.signIn(email.trim(), password);
      await load();
    });

  async function signOut(): Promise<void> {
    await ports.signOut().catch(() => undefined);
    reset();
    phase.value = 'signed_out';
  }

  async function copyCode(asset: T): Promise<void> {
    const snippet = codeSnippet(kind, asset.code);
    try {
      await ports.copyText(snippet);
      toast('done', texts.copied(asset.code));
    } catch {
      ports.prompt(COPY_PROMPT, snippet);
    }
  }

  // Icons still shown by documents are refused here, from the usage rows, before any call.
  const refusal = (asset: T, rule: typeof archiveRefusal) => (kind === 'icon' ? rule(usageOf(usage.value, asset)) : '');

  function archive(asset: T): Promise<void> {
    const refused = refusal(asset, archiveRefusal);
    if (refused) {
      toast('error', refused);
      return Promise.resolve();
    }
    const name = displayName(asset);
    if (busy.value || !ports.confirm(texts.archiveQuestion(name))) return Promise.resolve();
    return act(async () => {
      await ports.service.archive(kind, asset.id, asset.version);
      toast('done', texts.archived(name));
      await reload();
    });
  }

  function purge(asset: T): Promise<void> {
    const refused = refusal(asset, deleteRefusal);
    if (refused) {
      toast('error', refused);
      return Promise.resolve();
    }
    const name = displayName(asset);
    if (busy.value || !ports.confirm(texts.deleteQuestion(name))) return Promise.resolve();
    return act(async () => {
      const warning = await ports.service.purge(kind, asset.id, asset.version);
      toast('done', warning || texts.deleted(name));
      await reload();
    });
  }

  return {
    kind,
    state: { phase, assets, active, usage, busy, search, stateFilter, toasts },
    open,
    load,
    reload,
    signIn,
    signOut,
    dismiss,
    toast,
    fail,
    act,
    onReset: (clear: () => void) => void resets.push(clear),
    copyCode,
    archive,
    purge,
    usageOf: (asset: T) => usageOf(usage.value, asset),
  };
}

export type AssetPage<T extends Asset & SharedAssetFile> = ReturnType<typeof createAssetPage<T>>;
