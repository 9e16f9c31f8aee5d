// Which published versions of official contents the member has seen, reconciled as a whole
// with the backend; the backend's answer wins.

import { isRecord } from '../../content/json-values';

export interface SentAcknowledgement {
  contentId: string;
  versionLabel: string;
}

export interface ReturnedAcknowledgement {
  contentId: string;
  versionNumber: number;
  versionLabel: string;
  updatedAt: string;
  lastDeviceId: string | null;
}

const LABEL = /^[1-9][0-9]*\.[0-9]+\.[0-9]+$/;

export function acknowledgementsToSend(local: Record<string, string>, officialContentIds: ReadonlySet<string>): SentAcknowledgement[] {
  const sent: SentAcknowledgement[] = [];
  for (const [contentId, label] of Object.entries(local)) {
    const versionLabel = label.trim();
    if (officialContentIds.has(contentId) && LABEL.test(versionLabel)) sent.push({ contentId, versionLabel });
  }
  return sent;
}

export function validateReconciliation(raw: unknown): ReturnedAcknowledgement[] {
  if (!isRecord(raw) || !Array.isArray(raw.acknowledgements)) throw new Error('Réponse d’acquittement serveur invalide.');
  return raw.acknowledgements.map((entry) => {
    if (
      !isRecord(entry) ||
      typeof entry.contentId !== 'string' ||
      !Number.isInteger(entry.versionNumber) ||
      (entry.versionNumber as number) < 1 ||
      typeof entry.versionLabel !== 'string' ||
      entry.versionLabel === '' ||
      typeof entry.updatedAt !== 'string' ||
      (entry.lastDeviceId !== null && typeof entry.lastDeviceId !== 'string')
    )
      throw new Error('Acquittement serveur invalide.');
    return {
      contentId: entry.contentId,
      versionNumber: entry.versionNumber as number,
      versionLabel: entry.versionLabel,
      updatedAt: entry.updatedAt,
      lastDeviceId: entry.lastDeviceId,
    };
  });
}

// Every returned label is taken, including contents that were not sent; `changed` says whether
// the personal data must be written.
export function applyReconciliation(
  local: Record<string, string>,
  returned: ReturnedAcknowledgement[],
): { versions: Record<string, string>; changed: boolean } {
  const versions = { ...local };
  let changed = false;
  for (const acknowledgement of returned) {
    if (versions[acknowledgement.contentId] !== acknowledgement.versionLabel) {
      versions[acknowledgement.contentId] = acknowledgement.versionLabel;
      changed = true;
    }
  }
  const sorted = Object.fromEntries(Object.entries(versions).sort(([a], [b]) => a.localeCompare(b, 'en')));
  return { versions: sorted, changed };
}
