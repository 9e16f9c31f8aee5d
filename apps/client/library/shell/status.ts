// Small decisions of the shell, kept apart from the components so they are tested alone.

import { evaluateCompatibility, type CompatibilityState } from '../backend/compatibility';

export type AuthState = 'resolving' | 'authenticated' | 'expired' | 'network_error' | 'unauthenticated';

// Identity events and outcomes → the face's auth state.
export function authStateFrom(event: string): Exclude<AuthState, 'resolving'> {
  switch (event) {
    case 'session_restored':
    case 'signed_in':
      return 'authenticated';
    case 'session_expired':
      return 'expired';
    case 'network_failed':
      return 'network_error';
    default:
      return 'unauthenticated';
  }
}

export interface NetworkFacts {
  online: boolean;
  updaterDownloading: boolean;
  offlineJobsActive: boolean; // any offline job queued or downloading
  sessionLoadRunning: boolean;
  lastSessionLoadFailed: boolean;
}

// The sidebar's network status, decided in this order.
export function networkStatus(facts: NetworkFacts): string {
  if (!facts.online) return 'Hors ligne';
  if (facts.updaterDownloading || facts.offlineJobsActive) return 'Téléchargement en cours';
  if (facts.sessionLoadRunning) return 'Synchronisation en cours';
  if (facts.lastSessionLoadFailed) return 'Problème de connexion';
  return 'Connecté';
}

// The profile button: display name, else e-mail, else "Mon compte"; initials of its first two
// words (split on white space, "@", ".", "_" and "-"), or "Q".
export function profileName(displayName: string | null | undefined, email: string | null | undefined): string {
  return displayName?.trim() || email?.trim() || 'Mon compte';
}

export function profileInitials(name: string): string {
  const words = name.split(/[\s@._-]+/u).filter(Boolean).slice(0, 2);
  const initials = words.map((word) => Array.from(word)[0]!.toLocaleUpperCase('fr')).join('');
  return initials || 'Q';
}

// Why the administration entry is disabled, or '' when it is open. The policy is read for the
// administration surface, which asks more of the version than reading does.
export function administrationReason(online: boolean, compatibility: CompatibilityState): string {
  if (!online) return 'Connexion Internet requise pour accéder à l’administration.';
  if (compatibility.status === 'checking') return 'Vérification de l’accès à l’administration…';
  if (!compatibility.policy) {
    return compatibility.status === 'unavailable'
      ? 'Impossible de vérifier l’accès à l’administration pour le moment. Réessayez dans quelques instants.'
      : 'Impossible de vérifier l’accès à l’administration pour le moment.';
  }
  let canAdmin = false;
  try {
    canAdmin = evaluateCompatibility(compatibility.version, compatibility.policy, { online, surface: 'admin' }).canAdmin;
  } catch {
    canAdmin = false;
  }
  return canAdmin ? '' : 'Mettez Zodozi Quillore à jour pour accéder à l’administration.';
}
