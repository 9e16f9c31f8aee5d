// The offline library as the page builds it: on the desktop, over the host's download door, its
// encrypted resource store, the saved job list and the vault's device records; elsewhere, the
// do-nothing forms. Kept apart from the page services so that they stay a list of wirings.

import { listOfflineResources, type CatalogueBackend } from '../../content/catalogue-build';
import { createDownloadAdapter, createJobPersistenceAdapter, type CreateChannel } from '../../host/downloads';
import { createResourceStoreAdapter } from '../../host/resource-store';
import type { StructuredDataAdapter } from '../../host/structured-data';
import { assertSyncableFormat, FORMAT_VERSIONS } from '../backend/formats';
import type { HostBridge } from '../../host/runtime';
import { createAuthoriser, liveContentsOf } from './authorise';
import { createDeviceBootstrap, createWebDeviceBootstrap } from './device-bootstrap';
import { createOfflineLibrary, type OfflineLibrary } from './offline-library';
import { createDownloadScheduler, createWebScheduler } from './scheduler';

export interface PageOfflineDeps {
  bridge: HostBridge | null;
  createChannel: CreateChannel | null;
  vault: StructuredDataAdapter | null;
  /** The live catalogue's backend for the signed-in member, or null without a backend. */
  catalogueBackend(): Promise<(CatalogueBackend & { signedInAccountId(): string | null }) | null>;
  /** A database function of the backend, as the member. */
  call(name: string, args: Record<string, unknown>): Promise<unknown>;
  /** Refuses when this version may not write account data (the compatibility gate). */
  requireWritable(): Promise<void>;
  prepareAccount(accountId: string): Promise<void>;
  notify(text: string, isError?: boolean): void;
}

export function createPageOffline(deps: PageOfflineDeps): OfflineLibrary {
  const { bridge, createChannel, vault } = deps;
  if (!bridge || !createChannel || !vault) {
    return createOfflineLibrary({ desktop: false, deviceBootstrap: createWebDeviceBootstrap(), scheduler: createWebScheduler(), notify: deps.notify });
  }
  const invoke: HostBridge['invoke'] = (command, args) => bridge.invoke(command, args);
  const store = createResourceStoreAdapter(invoke);
  let signedIn: { signedInAccountId(): string | null } | null = null;
  const authorize = createAuthoriser({
    backend: () => signedIn,
    liveContents: async () => {
      const backend = await deps.catalogueBackend();
      if (!backend) throw new Error('Synchronisation serveur indisponible.');
      return liveContentsOf(backend)();
    },
  });
  const scheduler = createDownloadScheduler({
    authorize: async (accountId, resourceId) => {
      signedIn = await deps.catalogueBackend();
      return authorize(accountId, resourceId);
    },
    transfer: createDownloadAdapter(invoke, createChannel).transfer,
    store: { inspect: store.inspect, remove: store.remove },
    persistence: createJobPersistenceAdapter(invoke),
  });
  const format = FORMAT_VERSIONS.userSync.current;
  const deviceBootstrap = createDeviceBootstrap({
    capabilities: { deviceBootstrap: true, journalSync: false },
    deviceId: async () => (await vault.status()).deviceId ?? null,
    prepareAccount: deps.prepareAccount,
    vault,
    userSync: {
      pull: (afterCursor, limit) => deps.call('pull_user_sync_changes', { p_after_cursor: afterCursor, p_limit: limit }),
      push: {
        requireWritable: async () => {
          await deps.requireWritable();
          assertSyncableFormat('userSync', format);
        },
        newMutationId: () => globalThis.crypto.randomUUID(),
        setKeepOffline: (resourceId, keepOffline, mutationId, deviceId) =>
          deps.call('set_resource_keep_offline_v2', {
            p_resource_id: resourceId,
            p_keep_offline: keepOffline,
            p_mutation_id: mutationId,
            p_device_id: deviceId,
            p_format_version: format,
          }),
        resetKeepOffline: (resourceId, mutationId, deviceId) =>
          deps.call('reset_resource_keep_offline_v2', { p_resource_id: resourceId, p_mutation_id: mutationId, p_device_id: deviceId, p_format_version: format }),
      },
    },
    offlineResources: async (accountId) => listOfflineResources(await deps.catalogueBackend(), accountId),
    store: { inspect: store.inspect },
    scheduler,
  });
  return createOfflineLibrary({ desktop: true, deviceBootstrap, scheduler, notify: deps.notify });
}
