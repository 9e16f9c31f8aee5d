// The shared library on screen (official part, categories, shared icons and images), where it came
// from, and what the member has acknowledged of it: acknowledgements are kept in the personal data
// and reconciled with the backend, one reconciliation after the other.

import { signal, type ReadonlySignal, type Signal } from '@preact/signals';
import { emptyOfficialPart, type OfficialPart } from '../../content/catalogue-build';
import type { CachedOfficialPart } from '../../content/catalogue-cache';
import type { ContentCategory } from '../../content/catalogue';
import { failureMessage } from '../../content/failure-message';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import { acknowledgeChanges, type PersonalDataV1, type SeenChange } from '../account/personal-data';
import { reconcileAcknowledgements as reconcileWith, type ReturnedAcknowledgement, type SentAcknowledgement } from '../sync/acknowledgements';
import { changesMarkedSeen } from '../browse/library-messages';
import type { PersonalDataChanges } from './account';

export type CatalogueState = 'idle' | 'loading' | 'ready' | 'error';
export type CatalogueSource = 'none' | 'cache' | 'live';

export interface CataloguePorts {
  accountId: ReadonlySignal<string>;
  preparedAccountId: ReadonlySignal<string>;
  personalData: Signal<PersonalDataV1>;
  online: ReadonlySignal<boolean>;
  /** Sends the acknowledged versions and answers the backend's whole list, validated. */
  reconcileAcknowledgements(sent: SentAcknowledgement[], deviceId: string | null): Promise<ReturnedAcknowledgement[]>;
  personalChanges: PersonalDataChanges;
  notify(text: string, error?: boolean): void;
  /** Said when the personal data cannot be written and the failure says nothing itself. */
  refusedMessage: string;
}

export function createCatalogue(ports: CataloguePorts) {
  const state = {
    catalogueState: signal<CatalogueState>('idle'),
    catalogueSource: signal<CatalogueSource>('none'),
    catalogueSavedAt: signal(''),
    catalogueError: signal(''),
    official: signal<OfficialPart>(emptyOfficialPart()),
    categories: signal<ContentCategory[]>([]),
    sharedIcons: signal<SharedIcon[]>([]),
    sharedImages: signal<SharedImage[]>([]),
  };

  function installCached(cached: CachedOfficialPart | null) {
    if (!cached) return;
    state.official.value = cached.catalogue;
    state.categories.value = cached.categories;
    state.catalogueSource.value = 'cache';
    state.catalogueSavedAt.value = cached.savedAt;
  }

  function clear() {
    state.official.value = emptyOfficialPart();
    state.categories.value = [];
    state.sharedIcons.value = [];
    state.sharedImages.value = [];
    state.catalogueSource.value = 'none';
    state.catalogueSavedAt.value = '';
  }

  let acknowledgementChain: Promise<void> = Promise.resolve();

  /** Chained and silent: a failure keeps the local acknowledgements, sent again at the next trigger. */
  function reconcileAcknowledgements(official: OfficialPart = state.official.value): Promise<void> {
    const run = acknowledgementChain.then(async () => {
      const accountId = ports.preparedAccountId.value;
      if (!accountId || ports.accountId.value !== accountId || !ports.online.value) return;
      const officialIds = new Set(official.contents.filter((content) => content.origin !== 'personal').map((content) => content.id));
      const exchange = {
        workspace: ports.personalChanges,
        reconcile: (sent: SentAcknowledgement[], deviceId: string | null) => ports.reconcileAcknowledgements(sent, deviceId),
        isCurrent: (id: string) => ports.preparedAccountId.value === id && ports.accountId.value === id,
      };
      await reconcileWith(exchange, accountId, officialIds, null);
    });
    acknowledgementChain = run.catch(() => undefined);
    return acknowledgementChain;
  }

  /** The changes since the last visit, marked seen by the member. */
  async function markChangesSeen(changes: readonly SeenChange[]): Promise<void> {
    const accountId = ports.preparedAccountId.value;
    if (!accountId || changes.length === 0) return;
    const before = ports.personalData.value;
    const next = acknowledgeChanges(before, changes);
    ports.personalData.value = next;
    try {
      await ports.personalChanges.updatePersonalData(accountId, (latest) => acknowledgeChanges(latest, changes));
    } catch (failure) {
      if (ports.personalData.value === next) ports.personalData.value = before;
      ports.notify(failureMessage(failure, ports.refusedMessage), true);
      return;
    }
    ports.notify(changesMarkedSeen(changes.length));
    void reconcileAcknowledgements();
  }

  /** Whether the library could not be shown at all: failed, with nothing cached and nothing built. */
  const unavailable = () => state.catalogueState.value === 'error' && state.catalogueSource.value === 'none' && state.official.value.contents.length === 0;

  return { state, installCached, clear, reconcileAcknowledgements, markChangesSeen, unavailable };
}

export type Catalogue = ReturnType<typeof createCatalogue>;
