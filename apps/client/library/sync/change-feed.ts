// The keep-offline change feed: pulled page by page after the last checkpoint, each page
// validated whole before anything of it is applied, the checkpoint written after each page.

import { isRecord } from '../../content/json-values';
import { createAccountChains } from '../account/account-chain';

export const SYNC_COLLECTION = 'user-sync-v1';
export const PAGE_SIZE = 100;

export interface ChangeRecord {
  cursor: string;
  entityType: 'resourceKeepOffline';
  entityId: string;
  operation: 'upsert' | 'delete';
  value: { keepOffline: boolean } | null;
  deviceId: string | null;
}

export interface ChangePage {
  changes: ChangeRecord[];
  nextCursor: string;
}

const DIGITS = /^[0-9]+$/;

export function validateChangeRecord(raw: unknown): ChangeRecord {
  if (
    !isRecord(raw) ||
    typeof raw.cursor !== 'string' ||
    !DIGITS.test(raw.cursor) ||
    raw.entityType !== 'resourceKeepOffline' ||
    typeof raw.entityId !== 'string' ||
    (raw.operation !== 'upsert' && raw.operation !== 'delete') ||
    (raw.deviceId !== null && typeof raw.deviceId !== 'string')
  )
    throw new Error('Changement de synchronisation serveur invalide.');
  const value = isRecord(raw.value) && typeof raw.value.keepOffline === 'boolean' ? { keepOffline: raw.value.keepOffline } : null;
  if ((raw.operation === 'upsert' && !value) || (raw.operation === 'delete' && raw.value !== null && raw.value !== undefined))
    throw new Error('Valeur keepOffline serveur invalide.');
  return { cursor: raw.cursor, entityType: 'resourceKeepOffline', entityId: raw.entityId, operation: raw.operation, value, deviceId: raw.deviceId };
}

export function validateChangePage(raw: unknown): ChangePage {
  if (!isRecord(raw) || !Array.isArray(raw.changes) || typeof raw.nextCursor !== 'string' || !DIGITS.test(raw.nextCursor))
    throw new Error('Réponse de synchronisation serveur invalide.');
  return { changes: raw.changes.map(validateChangeRecord), nextCursor: raw.nextCursor };
}

export interface FeedDependencies {
  pull(afterCursor: string | null, limit: number): Promise<unknown>; // pull_user_sync_changes
  readCheckpoint(): Promise<string | null>;
  writeCheckpoint(cursor: string): Promise<void>;
  applyChange(change: ChangeRecord): Promise<void>;
}

// Pulls every change after the checkpoint. A failure stops the pull: what was applied and
// checkpointed stays, and the next pull resumes from the last checkpoint.
export async function pullAllChanges(deps: FeedDependencies): Promise<number> {
  let cursor = await deps.readCheckpoint();
  let applied = 0;
  for (;;) {
    const page = validateChangePage(await deps.pull(cursor, PAGE_SIZE));
    for (const change of page.changes) {
      await deps.applyChange(change);
      applied++;
    }
    await deps.writeCheckpoint(page.nextCursor);
    if (page.changes.length < PAGE_SIZE || page.nextCursor === cursor) return applied;
    cursor = page.nextCursor;
  }
}

export interface PushDependencies {
  requireWritable(): Promise<void>; // compatibility and format gates
  deviceId(): Promise<string | null>;
  newMutationId(): string;
  setKeepOffline(resourceId: string, keepOffline: boolean, mutationId: string, deviceId: string | null): Promise<unknown>;
  resetKeepOffline(resourceId: string, mutationId: string, deviceId: string | null): Promise<unknown>;
  applyChange(change: ChangeRecord): Promise<void>;
}

// One keep-offline choice; `null` clears it. The checkpoint does not move: the same change
// comes back in a later pull and applies again with the same effect.
export async function pushKeepOffline(resourceId: string, keepOffline: boolean | null, deps: PushDependencies): Promise<ChangeRecord> {
  await deps.requireWritable();
  const deviceId = await deps.deviceId();
  const mutationId = deps.newMutationId();
  const answer =
    keepOffline === null
      ? await deps.resetKeepOffline(resourceId, mutationId, deviceId)
      : await deps.setKeepOffline(resourceId, keepOffline, mutationId, deviceId);
  const change = validateChangeRecord(answer);
  await deps.applyChange(change);
  return change;
}

export interface KeepOfflineFeed {
  pullAll(accountId: string, deps: FeedDependencies): Promise<number>;
  push(accountId: string, resourceId: string, keepOffline: boolean | null, deps: PushDependencies): Promise<ChangeRecord>;
}

// A pull applies pages the backend wrote before it answered: a choice pushed while it runs must
// land after them, or an older page would put the former choice back. Pulls and pushes of one
// account therefore run one after the other.
export function createKeepOfflineFeed(): KeepOfflineFeed {
  const chains = createAccountChains();
  return {
    pullAll: (accountId, deps) => chains.run(accountId, () => pullAllChanges(deps)),
    push: (accountId, resourceId, keepOffline, deps) => chains.run(accountId, () => pushKeepOffline(resourceId, keepOffline, deps)),
  };
}
