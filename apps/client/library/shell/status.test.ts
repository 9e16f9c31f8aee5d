import { describe, expect, it } from 'vitest';
import { CLIENT_VERSION, INITIAL_COMPATIBILITY, type CompatibilityPolicy, type CompatibilityState } from '../backend/compatibility';
import { administrationReason, authStateFrom, networkStatus, profileInitials, profileName, type NetworkFacts } from './status';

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
});

describe('administration entry', () => {
  const policy = (minAdminVersion: string): CompatibilityPolicy => ({
    channel: 'dev',
    recommendedVersion: CLIENT_VERSION,
    minOnlineVersion: '0.1.0',
    minWriteVersion: '0.1.0',
    minAdminVersion,
    hardMinVersion: '0.1.0',
    message: '',
    updatedAt: '2026-12-01T00:00:00Z',
  });
  const state = (status: CompatibilityState['status'], withPolicy: CompatibilityPolicy | null): CompatibilityState => ({
    ...INITIAL_COMPATIBILITY,
    status,
    policy: withPolicy,
  });
  it.each([
    ['offline wins over everything', false, state('current', policy('0.1.0')), 'Connexion Internet requise pour accéder à l’administration.'],
    ['still checking', true, state('checking', null), 'Vérification de l’accès à l’administration…'],
    ['check failed, nothing kept', true, state('unavailable', null), 'Impossible de vérifier l’accès à l’administration pour le moment. Réessayez dans quelques instants.'],
    ['no policy otherwise', true, state('offline', null), 'Impossible de vérifier l’accès à l’administration pour le moment.'],
    ['a kept policy still decides after a failed check', true, state('unavailable', policy('0.1.0')), ''],
    ['version below the administration minimum', true, state('current', policy('9.0.0')), 'Mettez Zodozi Quillore à jour pour accéder à l’administration.'],
    ['open', true, state('current', policy(CLIENT_VERSION)), ''],
  ])('%s', (_case, online, compatibility, reason) => expect(administrationReason(online, compatibility)).toBe(reason));
});
