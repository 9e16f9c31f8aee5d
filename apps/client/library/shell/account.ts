// The signed-in account as the window knows it: who, with which rights, and their personal data
// once the account is prepared on this device.

import { signal } from '@preact/signals';
import { emptyPersonalData, type PersonalDataV1 } from '../account/personal-data';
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
