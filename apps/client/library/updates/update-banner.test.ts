import { describe, expect, it } from 'vitest';
import { downloadPercent, updateBanner, type BannerFacts } from './update-banner';

const base: BannerFacts = { runtime: 'desktop', updater: 'idle', compatibility: 'current' };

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
  });

  it.each([
    ['idle', '', 'Mise à jour nécessaire', 'Accès en lecture seule.', ['Mettre à jour']],
    ['checking', 'Recherche…', 'Mise à jour nécessaire', 'Recherche…', []],
    ['error', 'Échec.', 'La mise à jour a échoué', 'Échec.', ['Réessayer']],
  ] as const)('when required and %s', (updater, updaterMessage, title, text, actions) => {
    const banner = updateBanner({ ...base, updater, updaterMessage, compatibility: 'read_only', compatibilityMessage: 'Accès en lecture seule.' });
    expect(banner).toMatchObject({ title, text, version: null, actions });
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

  it.each([
    [10, undefined, 'indeterminate'],
    [10, null, 'indeterminate'],
    [10, 0, 'indeterminate'],
    [10, -5, 'indeterminate'],
    [1, 3, 33],
    [2, 3, 67],
    [120, 100, 100],
    [-4, 100, 0],
  ] as const)('shows %s of %s bytes as %s', (downloadedBytes, totalBytes, progress) => {
    expect(updateBanner({ ...base, updater: 'downloading', downloadedBytes, totalBytes })?.progress).toBe(progress);
    expect(downloadPercent(downloadedBytes, totalBytes)).toBe(progress === 'indeterminate' ? null : progress);
  });
});
