// The page's real services, wired once for the runtime found: the backend client (its session in
// the host's credential store on the desktop), identity, compatibility, workspace, catalogue cache.

import { signal } from '@preact/signals';
import { openBrowserCacheStore } from '../../host/browser-cache-store';
import { buildOfficialPart, loadCategories } from '../../content/catalogue-build';
import { createCatalogueCache, type LocalKeyStore } from '../../content/catalogue-cache';
import { loadActiveSharedIcons, loadActiveSharedImages, type SharedAssetBackend } from '../../content/shared-assets';
import { createHostSessionStorage, openExternalLink } from '../../host/auth-storage';
import { createStructuredDataAdapter } from '../../host/structured-data';
import { createResourceStoreAdapter, keptMediaUrl } from '../../host/resource-store';
import type { FavoritesBackend } from '../account/favorites-sync';
import type { LibraryPreferencesV1 } from '../account/library-preferences';
import { createLocalWorkspace, createMemoryStorage, createVaultWorkspace, type KeyStore, type StorageEvents, type UserWorkspace } from '../account/workspace';
import { createAcademyAdministration, type AcademyAdministration } from '../backend/academy-administration';
import { createAccessAdministration, type AccessAdministration } from '../backend/access-administration';
import { clientStorage, createEditorialService, type EditorialService } from '../backend/editorial';
import { createPracticesAdministration, type PracticesAdministration } from '../backend/practices-administration';
import { EDITORIAL_BUCKET } from '../backend/editorial-records';
import { createStorageUpload } from '../backend/storage-upload';
import { createSharedAssetsAdministration, SHARED_ASSET_CACHE_SECONDS, type SharedAssetsAdministration } from '../backend/shared-assets-administration';
import { connectCatalogueBackend, type LiveCatalogueBackend } from '../backend/catalogue-backend';
import { createBackendClient, pageBackendClient, rpc, RPC_TIME_LIMIT_MS, type BackendClient } from '../backend/client';
import { CLIENT_VERSION, createCompatibilityChecker, INITIAL_COMPATIBILITY, type CompatibilityState } from '../backend/compatibility';
import { backendConfiguration } from '../backend/config';
import { createIdentityService } from '../backend/identity';
import { assertSyncableFormat, FORMAT_VERSIONS } from '../backend/formats';
import { readAccessProfile, readEditorialCapabilities } from '../backend/profile';
import { validateReconciliation } from '../sync/acknowledgements';
import { OBSOLETE_LAYER_DEFAULTS_KEY, readLayerDefaults } from '../../reader/model/layers';
import { hostBridgeOf, type HostBridge } from '../../host/runtime';
import { createAcademyService } from '../academy/academy-service';
import { createPageOffline } from '../offline/page-offline';
import { createPersonalLibrary, openPersonalTextStore } from '../account/personal-library';
import { createUpdateController, pageFrames, pageRestart, pageUpdateHost } from '../updates/update-controller';
import type { ShellServices } from './shell-state';

function pageStorage(): KeyStore {
  try {
    const storage = globalThis.localStorage;
    if (storage) return storage;
  } catch {
    // a web view that refuses storage still runs, without memory across starts
  }
  return createMemoryStorage();
}

/** The shell's services, and those of the administration pages that share its backend client. */
export interface PageServices extends ShellServices {
  accessAdministration: AccessAdministration;
  academyAdministration: AcademyAdministration;
  editorial: EditorialService;
  /** Content categories and official practices, on the editorial page. */
  practices: PracticesAdministration;
  sharedAssets: SharedAssetsAdministration;
  /** Why this build has no backend; '' when it has one. */
  configurationMessage: string;
  /** Forgets the reader texts that editorial imports left in the page's personal store. */
  purgeEditorialTexts(): Promise<void>;
}

export function createPageServices(scope: typeof globalThis): PageServices {
  const bridge: HostBridge | null = hostBridgeOf(scope);
  const runtime = bridge ? 'desktop' : 'web';
  const invoke: HostBridge['invoke'] = (command, args) => bridge!.invoke(command, args);
  const storage = pageStorage();
  const online = () => (typeof scope.navigator?.onLine === 'boolean' ? scope.navigator.onLine : true);

  const sessionStore = bridge ? createHostSessionStorage(invoke) : undefined;
  const client = pageBackendClient(() => createBackendClient(backendConfiguration, { runtime, ...(sessionStore ? { storage: sessionStore } : {}) }));
  const configurationMessage = backendConfiguration.status === 'invalid' ? backendConfiguration.error.message : '';
  const identity = createIdentityService(client, {
    online,
    ...(sessionStore ? { storage: sessionStore } : {}),
    ...(configurationMessage ? { configurationMessage } : {}),
  });

  const backendNow = client();
  const compatibilityState = signal<CompatibilityState>(INITIAL_COMPATIBILITY);
  const compatibility = createCompatibilityChecker({
    fetchPolicy: backendNow ? (channel) => rpc(backendNow, 'get_client_compatibility', { p_channel: channel }) : null,
    storage,
    now: Date.now,
    isOnline: online,
    publish: (state) => (compatibilityState.value = state),
  });

  const requireSyncCompatibility = async () => {
    const state = await compatibility.check();
    if (!state.canWrite) throw new Error(state.message || 'Mise à jour nécessaire avant la synchronisation.');
  };

  const adminCalls = { client, requireAdmin: () => compatibility.requireAdmin(online()) };

  const favoritesBackend = (): FavoritesBackend | null => {
    const backend = client();
    if (!backend) return null;
    return {
      // A sync is queued behind these calls: a silent backend must not hold the next one for ever.
      getPreferences: () => rpc(backend, 'get_user_library_preferences', {}, { timeLimitMs: RPC_TIME_LIMIT_MS }),
      setPreferences: async (preferences: LibraryPreferencesV1, expectedRevision: number, formatVersion: number) => {
        await rpc(
          backend,
          'set_user_library_preferences',
          { p_preferences: preferences, p_expected_revision: expectedRevision, p_format_version: formatVersion },
          { timeLimitMs: RPC_TIME_LIMIT_MS },
        );
      },
      currentUser: async () => {
        const { data, error } = await backend.auth.getUser();
        if (error) throw error;
        return data.user ? { id: data.user.id, userMetadata: data.user.user_metadata ?? {} } : null;
      },
      requireSyncCompatibility,
      sessionAccountId: async () => (await backend.auth.getSession()).data.session?.user.id ?? null,
    };
  };

  // Another tab's writes to the same storage reach this page as the window's `storage` events.
  const storageEvents = typeof scope.addEventListener === 'function' ? (scope as unknown as StorageEvents) : null;
  const local = createLocalWorkspace({ storage, favoritesBackend, ...(storageEvents ? { storageEvents } : {}) });
  const adapter = bridge ? createStructuredDataAdapter(invoke) : null;
  const vault = adapter ? createVaultWorkspace({ adapter, local }) : null;
  const workspace: ShellServices['workspace'] = vault ?? (local as UserWorkspace);
  const catalogueCache = createCatalogueCache({
    store: bridge ? null : openBrowserCacheStore(),
    local: storage as LocalKeyStore,
    vault: adapter && vault ? { adapter, prepareAccount: (id) => vault.prepareAccount(id), enqueue: (id, task) => vault.enqueue(id, task) } : null,
  });

  let catalogueBackend: Promise<LiveCatalogueBackend> | null = null;
  const liveBackend = (backend: BackendClient) => (catalogueBackend ??= connectCatalogueBackend(backend));
  const need = () => {
    const backend = client();
    if (!backend) throw new Error(configurationMessage || 'Supabase n’est pas configuré pour cette compilation.');
    return backend;
  };

  const sharedAssets = async (): Promise<SharedAssetBackend | null> => {
    const backend = client();
    if (!backend) return null;
    const live = await liveBackend(backend);
    return {
      signedInAccountId: () => live.signedInAccountId(),
      signUrls: (bucket, paths, expiresIn) => live.signUrls(bucket, paths, expiresIn),
      activeSharedIcons: () => rpc(backend, 'get_active_shared_icons'),
      activeSharedImages: () => rpc(backend, 'get_active_shared_images'),
    };
  };

  // Files go up with their progress, streamed from disk; the rest through the client.
  const bucketStorage = (cacheSeconds: number) => (backend: BackendClient) => {
    if (backendConfiguration.status !== 'valid') return clientStorage(backend, cacheSeconds);
    const { url, publishableKey } = backendConfiguration.configuration;
    const accessToken = async () => (await backend.auth.getSession()).data.session?.access_token ?? '';
    return { ...clientStorage(backend, cacheSeconds), upload: createStorageUpload({ url, publishableKey, runtime, accessToken }, EDITORIAL_BUCKET, cacheSeconds) };
  };

  const updates = createUpdateController({
    runtime,
    currentVersion: CLIENT_VERSION,
    host: pageUpdateHost(scope),
    restart: pageRestart(scope),
    frames: pageFrames,
    storage,
  });

  const Channel = (bridge as { Channel?: unknown } | null)?.Channel;
  const createChannel =
    typeof Channel === 'function' ? (onmessage: (message: unknown) => void) => new (Channel as new (listener: typeof onmessage) => unknown)(onmessage) : null;

  return {
    runtime,
    updates,
    personalLibrary: (notify) => createPersonalLibrary({ store: openPersonalTextStore(), notify }),
    ...(bridge ? { keptMediaUrl: keptMediaUrl(createResourceStoreAdapter(invoke)) } : {}),
    offline: (notify) =>
      createPageOffline({
        bridge,
        createChannel,
        vault: adapter,
        catalogueBackend: async () => {
          const backend = client();
          return backend ? liveBackend(backend) : null;
        },
        call: (name, args) => rpc(need(), name, args),
        requireWritable: requireSyncCompatibility,
        prepareAccount: async (accountId) => {
          await vault?.prepareAccount(accountId);
        },
        notify,
      }),
    academy: createAcademyService(client),
    online,
    identity,
    workspace,
    catalogueCache,
    liveCatalogue: async (current) => buildOfficialPart(await liveBackend(need()), current),
    categories: async () => loadCategories(await liveBackend(need())),
    profile: async () => readAccessProfile(await rpc(need(), 'get_my_access_profile')),
    capabilities: async () => readEditorialCapabilities(await rpc(need(), 'get_my_editorial_capabilities')),
    sharedIcons: async () => loadActiveSharedIcons(await sharedAssets()),
    sharedImages: async () => loadActiveSharedImages(await sharedAssets()),
    reconcileAcknowledgements: async (sent, deviceId) => {
      const backend = client();
      if (!backend) throw new Error('Synchronisation des acquittements indisponible.');
      if (sent.length > 0) {
        await requireSyncCompatibility();
        assertSyncableFormat('contentAcknowledgement', FORMAT_VERSIONS.contentAcknowledgement.current);
      }
      return validateReconciliation(
        await rpc(backend, 'reconcile_content_acknowledgements', {
          p_acknowledgements: sent,
          p_device_id: deviceId,
          p_format_version: FORMAT_VERSIONS.contentAcknowledgement.current,
        }),
      );
    },
    checkCompatibility: (force) => compatibility.check({ force }),
    accessAdministration: createAccessAdministration(adminCalls),
    academyAdministration: createAcademyAdministration(adminCalls),
    editorial: createEditorialService({ ...adminCalls, storage: bucketStorage(0) }),
    practices: createPracticesAdministration(adminCalls),
    sharedAssets: createSharedAssetsAdministration({ ...adminCalls, storage: bucketStorage(SHARED_ASSET_CACHE_SECONDS) }),
    purgeEditorialTexts: () => openPersonalTextStore().purgeEditorial(),
    configurationMessage: configurationMessage || (backendConfiguration.status === 'valid' ? '' : 'Supabase n’est pas configuré pour cette compilation.'),
    compatibility: compatibilityState,
    location: {
      hash: () => scope.location.hash,
      setHash: (hash) => void (scope.location.hash = hash),
    },
    readerDefaults: () => {
      const defaults = readLayerDefaults((key) => storage.getItem(key));
      try {
        storage.removeItem(OBSOLETE_LAYER_DEFAULTS_KEY);
      } catch {
        // an old key left behind changes nothing
      }
      return defaults;
    },
    openLink: (url) => {
      if (bridge) void openExternalLink(invoke, url).catch(() => undefined);
      else scope.open(url, '_blank', 'noopener');
    },
  };
}
