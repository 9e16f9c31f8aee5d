import { describe, expect, it } from 'vitest';
import { emptyPersonalData, INCOMPATIBLE_BACKUP, type PersonalDataV1 } from '../account/personal-data';
import { backupFileName, backupText, mergeBackup, restoredNotice } from './backup';

const practice = (id: string, updatedAt: string) => ({
  id,
  title: `Pratique ${id}`,
  items: [{ id: `${id}-1`, contentId: 'c1', titleSnapshot: 'Gāyatrī mantra' }],
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt,
});

describe('backup', () => {
  const now = new Date('2026-12-13T23:30:00Z');

  it('is written as the envelope, two-space indented with a final line feed, named with the UTC date', () => {
    const data = emptyPersonalData();
    expect(backupFileName(now)).toBe('Vorameline-sauvegarde-2026-12-13.json');
    const text = backupText(data, now);
    expect(text.endsWith('}\n')).toBe(true);
    expect(text.split('\n')[1]).toBe('  "schema": "vorameline.backup",');
    expect(JSON.parse(text)).toEqual({ schema: 'vorameline.backup', version: 1, exportedAt: '2026-12-13T23:30:00.000Z', data });
  });

  it('restores into the current data: newer practice wins, backup’s reader settings replace, count of the backup', () => {
    const current: PersonalDataV1 = { ...emptyPersonalData(), compositions: [practice('a', '2026-12-01T00:00:00.000Z'), practice('z', '2026-12-01T00:00:00.000Z')] };
    const incoming: PersonalDataV1 = {
      ...emptyPersonalData({ ...current.readerSettings, fontScale: 120 }),
      compositions: [practice('a', '2026-12-05T00:00:00.000Z'), practice('b', '2026-12-05T00:00:00.000Z'), practice('c', '2026-12-05T00:00:00.000Z')],
    };
    const { merged, practices } = mergeBackup(backupText(incoming, now), current);
    expect(practices).toBe(3);
    expect(restoredNotice(practices)).toBe('3 pratiques importées.');
    expect(restoredNotice(1)).toBe('1 pratique importée.');
    expect(merged.compositions.map((entry) => [entry.id, entry.updatedAt.slice(0, 10)])).toEqual([
      ['a', '2026-12-05'],
      ['b', '2026-12-05'],
      ['c', '2026-12-05'],
      ['z', '2026-12-01'],
    ]);
    expect(merged.readerSettings.fontScale).toBe(120);
  });

  it.each([
    ['a file that is not JSON gives the parser’s message', 'pas du JSON', /JSON|Unexpected/],
    ['another kind of file', '{"schema":"autre","version":1}', INCOMPATIBLE_BACKUP],
  ])('%s', (_case, text, message) => {
    expect(() => mergeBackup(text, emptyPersonalData())).toThrow(message);
  });
});
