// The signed-in account as the window knows it: who, with which rights, and their personal data
// once the account is prepared on this device.

import { signal } from '@preact/signals';
import type { Stored } from '../account/account-chain';
import { emptyPersonalData, type PersonalDataV1 } from '../account/personal-data';
import type { UserWorkspace } from '../account/workspace';
import type { Identity } from '../backend/identity';
import type { AccessProfile } from '../backend/profile';

export function createAccount() {
  const state = {
    accountId: signal(''),
    /** The account whose personal data and preferences are loaded; '' until then. */
    preparedAccountId: signal(''),
    identity: signal<Identity | null>(null),
    profile: signal<AccessProfile | null>(null),
    isAdmin: signal(false),
    adminAccountId: signal(''),
    personalData: signal<PersonalDataV1>(emptyPersonalData()),
    personalDataError: signal(''),
  };

  /** Forgets who is signed in; the prepared personal data is left to the account's preparation. */
  function forgetIdentity() {
    state.accountId.value = '';
    state.identity.value = null;
    state.profile.value = null;
    state.isAdmin.value = false;
    state.adminAccountId.value = '';
  }

  return { state, forgetIdentity };
}

export type Account = ReturnType<typeof createAccount>;

/** Changes of the personal data as every store makes them: stored first, then shown. */
export interface PersonalDataChanges {
  readPersonalData(accountId: string): PersonalDataV1;
  /** Applies `change` to the latest stored copy in the account's write chain; shows the result while that account is on screen. */
  updatePersonalData(accountId: string, change: (latest: PersonalDataV1) => PersonalDataV1): Promise<Stored<PersonalDataV1>>;
  /** Shows what is stored for the account, if it is the one on screen; false otherwise. */
  show(accountId: string, fallback?: PersonalDataV1): boolean;
}

// What is shown is always re-read from the store: a result that ends after a later one must not
// bring an older copy back on screen, and a result for another account never shows.
export function personalDataChanges(
  state: Account['state'],
  workspace: Pick<UserWorkspace, 'readPersonalData' | 'updatePersonalData'>,
): PersonalDataChanges {
  function show(accountId: string, fallback?: PersonalDataV1): boolean {
    if (!accountId || state.preparedAccountId.value !== accountId) return false;
    try {
      state.personalData.value = workspace.readPersonalData(accountId);
    } catch {
      if (fallback) state.personalData.value = fallback;
    }
    return true;
  }
  return {
    readPersonalData: (accountId) => workspace.readPersonalData(accountId),
    async updatePersonalData(accountId, change) {
      const stored = await workspace.updatePersonalData(accountId, change);
      show(stored.accountId, stored.document);
      return stored;
    },
    show,
  };
}
