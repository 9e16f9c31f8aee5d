// Which published versions of official contents the member has seen, reconciled as a whole
// with the backend. The backend's answer wins over what was sent, never over a choice the member
// made while it was on its way: that one stays and is sent at the next reconciliation.

import { isRecord } from '../../content/json-values';
import type { Stored } from '../account/account-chain';
import { compareVersionLabels, type PersonalDataV1 } from '../account/personal-data';
import type { UserWorkspace } from '../account/workspace';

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

// A returned label is taken where the local label is still the one the sent list was built from
// (`sentFrom`, default `local`). For a content that was not sent (not in the official list given,
// or no valid local label), the backend may know a label from another device: it is taken unless
// it is older than the local one, which the backend never heard of. `changed` says whether the
// personal data must be written.
export function applyReconciliation(
  local: Record<string, string>,
  returned: ReturnedAcknowledgement[],
  sentFrom: Record<string, string> = local,
  sent: readonly SentAcknowledgement[] | null = null,
): { versions: Record<string, string>; changed: boolean } {
  const sentIds = sent ? new Set(sent.map((entry) => entry.contentId)) : null;
  const versions = { ...local };
  let changed = false;
  for (const acknowledgement of returned) {
    const { contentId, versionLabel } = acknowledgement;
    const current = local[contentId];
    if (current !== sentFrom[contentId]) continue;
    if (sentIds && !sentIds.has(contentId) && current !== undefined && compareVersionLabels(versionLabel, current) < 0) continue;
    if (versions[contentId] !== versionLabel) {
      versions[contentId] = versionLabel;
      changed = true;
    }
  }
  const sorted = Object.fromEntries(Object.entries(versions).sort(([a], [b]) => a.localeCompare(b, 'en')));
  return { versions: sorted, changed };
}

export interface AcknowledgementExchange {
  workspace: Pick<UserWorkspace, 'readPersonalData' | 'updatePersonalData'>;
  /** reconcile_content_acknowledgements, answer validated. */
  reconcile(sent: SentAcknowledgement[], deviceId: string | null): Promise<ReturnedAcknowledgement[]>;
  /** False once the account stopped being the current one: the answer is then not written. */
  isCurrent?(accountId: string): boolean;
}

/**
 * One reconciliation of the account's acknowledgements. The answer is applied in the account's
 * write chain to the personal data stored by then, so a practice or an acknowledgement saved while
 * the backend answered is kept. Resolves with what is stored (`written` false when nothing changed).
 */
export async function reconcileAcknowledgements(
  exchange: AcknowledgementExchange,
  accountId: string,
  officialContentIds: ReadonlySet<string>,
  deviceId: string | null,
): Promise<Stored<PersonalDataV1>> {
  const sentFrom = exchange.workspace.readPersonalData(accountId).acknowledgedContentVersions;
  const sent = acknowledgementsToSend(sentFrom, officialContentIds);
  const returned = await exchange.reconcile(sent, deviceId);
  return exchange.workspace.updatePersonalData(accountId, (latest) => {
    if (exchange.isCurrent && !exchange.isCurrent(accountId)) return latest;
    const { versions, changed } = applyReconciliation(latest.acknowledgedContentVersions, returned, sentFrom, sent);
    return changed ? { ...latest, acknowledgedContentVersions: versions } : latest;
  });
}
