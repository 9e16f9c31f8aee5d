// Which data formats this client reads and writes, and the gate before a write to the backend.

export const FORMAT_VERSIONS = {
  officialDocument: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  personalData: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  personalText: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  readerSettings: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  libraryPreferences: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  userSync: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  sqlCipher: { current: 2, minimumReadable: 1, minimumWritable: 2 },
  resourceStore: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  academyUserState: { current: 1, minimumReadable: 1, minimumWritable: 1 },
  contentAcknowledgement: { current: 1, minimumReadable: 1, minimumWritable: 1 },
} as const;

export type FormatKind = keyof typeof FORMAT_VERSIONS;
export type FormatStatus = 'current' | 'read_only' | 'too_old' | 'future';

export function formatStatus(kind: FormatKind, version: unknown): FormatStatus {
  const table = FORMAT_VERSIONS[kind];
  if (typeof version !== 'number' || !Number.isInteger(version) || version < 1) return 'too_old';
  if (version > table.current) return 'future';
  if (version < table.minimumReadable) return 'too_old';
  if (version < table.minimumWritable) return 'read_only';
  return 'current';
}

export function assertSyncableFormat(kind: FormatKind, version: unknown): void {
  const status = formatStatus(kind, version);
  if (status === 'future') throw new Error('Ce contenu nécessite une version plus récente d’Zodozi Quillore.');
  if (status !== 'current') throw new Error('Ce format ne peut pas être synchronisé par cette version. La donnée locale est conservée.');
}
