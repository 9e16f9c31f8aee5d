// The backup of a member's personal practices and reader settings: a JSON file they keep, and its
// restore, merged into what the device already holds.

import { mergePersonalData, readBackup, writeBackup, type PersonalDataV1 } from '../account/personal-data';

export const BACKUP_MESSAGES = {
  exported: 'Sauvegarde exportée.',
  unreadable: 'La sauvegarde est illisible.',
  notSaved: 'Impossible d’enregistrer les données personnelles sur cet appareil.',
} as const;

/** "Vorameline-sauvegarde-{YYYY-MM-DD}.json", with the UTC date. */
export function backupFileName(now: Date): string {
  return `Vorameline-sauvegarde-${now.toISOString().slice(0, 10)}.json`;
}

/** The envelope written with two-space indentation and a final line feed. */
export function backupText(data: PersonalDataV1, now: Date): string {
  return `${JSON.stringify(writeBackup(data, now), null, 2)}\n`;
}

export function restoredNotice(count: number): string {
  return count > 1 ? `${count} pratiques importées.` : `${count} pratique importée.`;
}

/**
 * The current data with the backup merged in, and how many practices the backup held. Throws the
 * parser's message for a file that is not JSON, and the envelope's messages for anything else.
 */
export function mergeBackup(text: string, current: PersonalDataV1): { merged: PersonalDataV1; practices: number } {
  const data = readBackupText(text);
  return { merged: mergePersonalData(current, data), practices: data.compositions.length };
}

/** The personal data a backup file holds; throws as `mergeBackup` does. */
export function readBackupText(text: string): PersonalDataV1 {
  let raw: unknown;
  try {
    raw = JSON.parse(text);
  } catch (failure) {
    throw new Error(failure instanceof Error && failure.message ? failure.message : BACKUP_MESSAGES.unreadable);
  }
  return readBackup(raw).data;
}
