import { describe, expect, it } from 'vitest';
import { updateBanner, type BannerFacts } from './update-banner';

const base: BannerFacts = { runtime: 'desktop', updater: 'idle', compatibility: 'ok' };

describe('update banner', () => {
  it('stays hidden on the web, when idle, and for a postponed version until another is offered', () => {
    expect(updateBanner({ ...base, runtime: 'web', updater: 'available', version: '1.2.3' })).toBeNull();
    expect(updateBanner(base)).toBeNull();
    expect(updateBanner({ ...base, updater: 'available', version: '1.2.3', postponedVersion: '1.2.3' })).toBeNull();
    expect(updateBanner({ ...base, updater: 'available', version: '1.2.4', postponedVersion: '1.2.3' })?.actions).toEqual([
      'Plus tard',
      'Mettre à jour',
    ]);
  });

  it('cannot be postponed when an update is required', () => {
    const banner = updateBanner({
      ...base,
      updater: 'available',
      version: '1.2.3',
      postponedVersion: '1.2.3',
      compatibility: 'update_required',
      compatibilityMessage: 'Cette version n’est plus acceptée.',
      updaterMessage: 'Version prête.',
    });
    expect(banner).toEqual({
      title: 'Mise à jour nécessaire',
      text: 'Cette version n’est plus acceptée.',
      version: '1.2.3',
      progress: null,
      actions: ['Mettre à jour'],
    });
    expect(updateBanner({ ...base, compatibility: 'read_only' })?.actions).toEqual(['Mettre à jour']);
  });

  it.each([
    ['downloading', 'Téléchargement de la mise à jour…', 25, []],
    ['verifying', 'Vérification de la mise à jour…', null, []],
    ['ready_to_install', 'Installation de la mise à jour', null, ['Installer et redémarrer']],
    ['error', 'La mise à jour a échoué', null, ['Réessayer']],
  ] as const)('%s', (updater, title, progress, actions) => {
    const banner = updateBanner({ ...base, updater, downloadedBytes: 25, totalBytes: 100 });
    expect(banner).toMatchObject({ title, progress, actions });
  });

  it('shows an indeterminate bar when the size is unknown', () => {
    expect(updateBanner({ ...base, updater: 'downloading', downloadedBytes: 10 })?.progress).toBe('indeterminate');
  });
});
