import { describe, expect, it } from 'vitest';
import { emptyPersonalData, INCOMPATIBLE_BACKUP, type PersonalDataV1 } from '../account/personal-data';
import { initialUpdateState, type UpdateState } from '../updates/update-controller';
import { aboutSection } from '../updates/about';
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

describe('about and update section', () => {
  const state = (patch: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState('desktop', '0.16.3'), ...patch });
  const labels = (section: ReturnType<typeof aboutSection>) => section.buttons.map((button) => `${button.label}${button.disabled ? ' (désactivé)' : ''}`);

  it.each<[string, Partial<UpdateState>, string[]]>([
    ['idle', {}, ['Rechercher les mises à jour']],
    ['checking', { status: 'checking' }, ['Rechercher les mises à jour (désactivé)']],
    ['available', { status: 'available', availableVersion: '0.16.4' }, ['Rechercher les mises à jour', 'Mettre à jour vers 0.16.4']],
    ['available, no version', { status: 'available' }, ['Rechercher les mises à jour', 'Mettre à jour']],
    ['ready', { status: 'ready_to_install' }, ['Rechercher les mises à jour', 'Installer et redémarrer']],
    ['error', { status: 'error' }, ['Rechercher les mises à jour', 'Réessayer']],
    ['downloading', { status: 'downloading' }, ['Rechercher les mises à jour (désactivé)']],
  ])('desktop, %s', (_case, patch, expected) => expect(labels(aboutSection('desktop', state(patch), 'dev'))).toEqual(expected));

  it('names the channel, shows the progress, and offers no button on the web', () => {
    const downloading = aboutSection('desktop', state({ status: 'downloading', downloadedBytes: 50, totalBytes: 200 }), 'dev');
    expect(downloading.versionLine).toBe('Version 0.16.3 · canal dev');
    expect(downloading.progress).toEqual({ percent: 25 });
    expect(aboutSection('desktop', state({ status: 'downloading', totalBytes: null }), 'stable').progress).toEqual({ percent: null });
    const web = aboutSection('web', initialUpdateState('web', '0.16.3'), 'stable');
    expect(web).toEqual({ versionLine: 'Version 0.16.3', message: '', progress: null, buttons: [] });
  });
});
