import { describe, expect, it } from 'vitest';
import { authStateFrom, changesMarkedSeen, changesSummary, networkStatus, profileInitials, profileName, type NetworkFacts } from './status';

const calm: NetworkFacts = { online: true, updaterDownloading: false, offlineJobsActive: false, sessionLoadRunning: false, lastSessionLoadFailed: false };

describe('shell status', () => {
  it.each([
    ['session_restored', 'authenticated'],
    ['signed_in', 'authenticated'],
    ['session_expired', 'expired'],
    ['network_failed', 'network_error'],
    ['session_missing', 'unauthenticated'],
    ['signed_out', 'unauthenticated'],
  ])('%s → %s', (event, state) => expect(authStateFrom(event)).toBe(state));

  it.each([
    [{}, 'Connecté'],
    [{ lastSessionLoadFailed: true }, 'Problème de connexion'],
    [{ sessionLoadRunning: true, lastSessionLoadFailed: true }, 'Synchronisation en cours'],
    [{ offlineJobsActive: true, sessionLoadRunning: true }, 'Téléchargement en cours'],
    [{ updaterDownloading: true }, 'Téléchargement en cours'],
    [{ online: false, updaterDownloading: true }, 'Hors ligne'],
  ])('network status %j → %s', (facts, label) => expect(networkStatus({ ...calm, ...facts })).toBe(label));

  it.each([
    ['Ananda Devi', null, 'Ananda Devi', 'AD'],
    [null, 'marie.durand@quillore.example', 'marie.durand@quillore.example', 'MD'],
    ['  ', '', 'Mon compte', 'MC'],
    ['émile', null, 'émile', 'É'],
    ['---', null, '---', 'Q'],
  ])('profile %s / %s', (displayName, email, name, initials) => {
    expect(profileName(displayName, email)).toBe(name);
    expect(profileInitials(name)).toBe(initials);
  });

  it('summarises changes with plurals above one and leaves empty parts out', () => {
    expect(changesSummary({ critical: 1, content: 2, minor: 0, new: 3 })).toBe(
      '1 correction importante · 2 contenus enrichis · 3 nouveaux documents',
    );
    expect(changesSummary({ critical: 0, content: 0, minor: 2, new: 1 })).toBe('2 mises à jour · 1 nouveau document');
    expect(changesSummary({ critical: 0, content: 0, minor: 0, new: 0 })).toBe('');
    expect(changesMarkedSeen(1)).toBe('1 changement marqué comme vu.');
    expect(changesMarkedSeen(4)).toBe('4 changements marqués comme vus.');
  });
});
