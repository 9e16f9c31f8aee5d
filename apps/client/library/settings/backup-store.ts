// The backup of the prepared account's personal data: exported as a file, restored by merging.

import type { ReadonlySignal, Signal } from '@preact/signals';
import type { Stored } from '../account/account-chain';
import { failureMessage } from '../../content/failure-message';
import { mergePersonalData, type PersonalDataV1 } from '../account/personal-data';
import { BACKUP_MESSAGES, backupFileName, backupText, readBackupText, restoredNotice } from './backup';

export interface BackupPorts {
  personalData: Signal<PersonalDataV1>;
  /** The account whose personal data is loaded; '' without one. */
  accountId: ReadonlySignal<string>;
  /** Applies `change` to the account's latest stored personal data; the result shows while that account is on screen. */
  updatePersonalData(accountId: string, change: (latest: PersonalDataV1) => PersonalDataV1): Promise<Stored<PersonalDataV1>>;
  now(): Date;
  notify(text: string, error?: boolean): void;
}

export function createBackup(ports: BackupPorts) {
  /** The backup file of the prepared account's personal data, or null without an account. */
  function exportBackup(): { fileName: string; text: string } | null {
    if (!ports.accountId.value) return null;
    const now = ports.now();
    const file = { fileName: backupFileName(now), text: backupText(ports.personalData.value, now) };
    ports.notify(BACKUP_MESSAGES.exported);
    return file;
  }

  async function restoreBackup(text: string): Promise<void> {
    const accountId = ports.accountId.value;
    if (!accountId) {
      ports.notify(BACKUP_MESSAGES.notSaved, true);
      return;
    }
    let incoming: PersonalDataV1;
    try {
      incoming = readBackupText(text);
    } catch (failure) {
      ports.notify(failureMessage(failure, BACKUP_MESSAGES.unreadable), true);
      return;
    }
    try {
      await ports.updatePersonalData(accountId, (latest) => mergePersonalData(latest, incoming));
    } catch {
      ports.notify(BACKUP_MESSAGES.notSaved, true);
      return;
    }
    ports.notify(restoredNotice(incoming.compositions.length));
  }

  /** Whether there is an account to back up. */
  const ready = () => ports.accountId.value !== '';

  return { exportBackup, restoreBackup, ready };
}

export type Backup = ReturnType<typeof createBackup>;
