// The update banner of the desktop runtime: when it shows, its title, text and actions.

import type { CompatibilityStatus } from '../backend/compatibility';

export type UpdaterStatus =
  | 'unavailable'
  | 'idle'
  | 'checking'
  | 'available'
  | 'preparing'
  | 'downloading'
  | 'verifying'
  | 'ready_to_install'
  | 'installing'
  | 'restarting'
  | 'error';

export interface BannerFacts {
  runtime: 'desktop' | 'web';
  updater: UpdaterStatus;
  updaterMessage?: string;
  compatibility: CompatibilityStatus;
  compatibilityMessage?: string;
  version?: string; // the offered version, when known
  postponedVersion?: string; // "Plus tard" was chosen for this version
  downloadedBytes?: number;
  totalBytes?: number | null;
}

export interface Banner {
  title: string;
  text: string;
  version: string | null; // "Version {version}"
  progress: number | 'indeterminate' | null; // percentage while downloading
  actions: string[];
}

/** Whole percent of the download, or null while the size is unknown (absent, zero or negative). */
export function downloadPercent(downloadedBytes: number, totalBytes: number | null | undefined): number | null {
  if (typeof totalBytes !== 'number' || !(totalBytes > 0)) return null;
  return Math.min(100, Math.max(0, Math.round((downloadedBytes * 100) / totalBytes)));
}

const SHOWN: ReadonlySet<UpdaterStatus> = new Set([
  'available',
  'preparing',
  'downloading',
  'verifying',
  'ready_to_install',
  'installing',
  'restarting',
  'error',
]);
const REQUIRED: ReadonlySet<CompatibilityStatus> = new Set(['read_only', 'update_required', 'admin_blocked']);

const TITLES: Partial<Record<UpdaterStatus, string>> = {
  preparing: 'Préparation de la mise à jour…',
  downloading: 'Téléchargement de la mise à jour…',
  verifying: 'Vérification de la mise à jour…',
  ready_to_install: 'Installation de la mise à jour',
  installing: 'Installation de la mise à jour',
  restarting: 'Installation de la mise à jour',
  error: 'La mise à jour a échoué',
};

export function updateBanner(facts: BannerFacts): Banner | null {
  if (facts.runtime !== 'desktop') return null;
  const required = REQUIRED.has(facts.compatibility);
  const postponed = !required && facts.updater === 'available' && !!facts.version && facts.postponedVersion === facts.version;
  if (postponed || (!SHOWN.has(facts.updater) && !required)) return null;

  const title = TITLES[facts.updater] ?? (required ? 'Mise à jour nécessaire' : 'Une nouvelle version est disponible');
  // An empty updater message (nothing said yet) falls back to the compatibility message.
  const text =
    required && facts.updater === 'available'
      ? (facts.compatibilityMessage ?? '')
      : facts.updaterMessage || facts.compatibilityMessage || '';

  let progress: Banner['progress'] = null;
  if (facts.updater === 'downloading') progress = downloadPercent(facts.downloadedBytes ?? 0, facts.totalBytes) ?? 'indeterminate';

  let actions: string[] = [];
  if (facts.updater === 'available') actions = required ? ['Mettre à jour'] : ['Plus tard', 'Mettre à jour'];
  else if (facts.updater === 'ready_to_install') actions = ['Installer et redémarrer'];
  else if (facts.updater === 'error') actions = ['Réessayer'];
  else if (required && facts.updater === 'idle') actions = ['Mettre à jour'];

  return { title, text, version: facts.version || null, progress, actions };
}
