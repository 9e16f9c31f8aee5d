// The update banner of the desktop runtime: when it shows, its title, text and actions.

export type UpdaterStatus =
  | 'idle'
  | 'checking'
  | 'available'
  | 'preparing'
  | 'downloading'
  | 'verifying'
  | 'ready_to_install'
  | 'installing'
  | 'restarting'
  | 'error'
  | 'up_to_date';

export type CompatibilityStatus = 'ok' | 'checking' | 'unavailable' | 'read_only' | 'update_required' | 'admin_blocked';

export interface BannerFacts {
  runtime: 'desktop' | 'web';
  updater: UpdaterStatus;
  updaterMessage?: string;
  compatibility: CompatibilityStatus;
  compatibilityMessage?: string;
  version?: string; // the offered version, when known
  postponedVersion?: string; // "Plus tard" was chosen for this version
  downloadedBytes?: number;
  totalBytes?: number;
}

export interface Banner {
  title: string;
  text: string;
  version: string | null; // "Version {version}"
  progress: number | 'indeterminate' | null; // percentage while downloading
  actions: string[];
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

export function updateBanner(facts: BannerFacts): Banner | null {
  if (facts.runtime !== 'desktop') return null;
  const required = REQUIRED.has(facts.compatibility);
  const postponed = !required && facts.updater === 'available' && facts.version !== undefined && facts.postponedVersion === facts.version;
  if (postponed || (!SHOWN.has(facts.updater) && !required)) return null;

  const titles: Partial<Record<UpdaterStatus, string>> = {
    preparing: 'Préparation de la mise à jour…',
    downloading: 'Téléchargement de la mise à jour…',
    verifying: 'Vérification de la mise à jour…',
    ready_to_install: 'Installation de la mise à jour',
    installing: 'Installation de la mise à jour',
    restarting: 'Installation de la mise à jour',
    error: 'La mise à jour a échoué',
  };
  const title = titles[facts.updater] ?? (required ? 'Mise à jour nécessaire' : 'Une nouvelle version est disponible');
  const text =
    required && facts.updater === 'available'
      ? (facts.compatibilityMessage ?? '')
      : (facts.updaterMessage ?? facts.compatibilityMessage ?? '');

  let progress: Banner['progress'] = null;
  if (facts.updater === 'downloading')
    progress = facts.totalBytes ? Math.min(100, Math.round(((facts.downloadedBytes ?? 0) / facts.totalBytes) * 100)) : 'indeterminate';

  let actions: string[] = [];
  if (facts.updater === 'available') actions = required ? ['Mettre à jour'] : ['Plus tard', 'Mettre à jour'];
  else if (facts.updater === 'ready_to_install') actions = ['Installer et redémarrer'];
  else if (facts.updater === 'error') actions = ['Réessayer'];
  else if (required && (facts.updater === 'idle' || facts.updater === 'up_to_date' || facts.updater === 'checking'))
    actions = ['Mettre à jour'];

  return { title, text, version: facts.version ?? null, progress, actions };
}
