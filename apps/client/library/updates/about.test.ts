import { describe, expect, it } from 'vitest';
import { aboutSection } from './about';
import { initialUpdateState, type UpdateState } from './update-controller';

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
