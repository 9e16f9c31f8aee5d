// Whether this client version may use, write to and administer the backend, from the policy the
// backend publishes; checked at start-up and when the network returns, reused for 5 minutes.

import { compareVersions, isValidVersion } from './versions';

export const CLIENT_VERSION = '0.16.3';
export const RELEASE_CHANNEL = 'dev';
export const POLICY_STORAGE_KEY = 'quillore.compatibility.dev.v1';
const REUSE_MS = 300_000;

export interface CompatibilityPolicy {
  channel: 'dev' | 'stable';
  recommendedVersion: string;
  minOnlineVersion: string;
  minWriteVersion: string;
  minAdminVersion: string;
  hardMinVersion: string;
  message: string;
  updatedAt: string;
}

export type CompatibilityStatus =
  | 'checking'
  | 'current'
  | 'update_available'
  | 'read_only'
  | 'update_required'
  | 'admin_blocked'
  | 'offline'
  | 'unavailable';

export interface CompatibilityState {
  status: CompatibilityStatus;
  version: string;
  policy: CompatibilityPolicy | null;
  canUseOnline: boolean;
  canWrite: boolean;
  canAdmin: boolean;
  message: string;
}

const MESSAGES: Record<Exclude<CompatibilityStatus, 'current'>, string> = {
  checking: 'Vérification de la compatibilité…',
  unavailable: 'Impossible de vérifier la compatibilité avec le serveur pour le moment.',
  read_only: 'Cette version doit être mise à jour pour continuer à modifier ou synchroniser certaines données.',
  admin_blocked: 'Une mise à jour est nécessaire pour accéder à l’administration.',
  update_required: 'Cette mise à jour est nécessaire pour continuer à utiliser Zodozi Quillore en ligne.',
  update_available: 'Une nouvelle version d’Zodozi Quillore est disponible.',
  offline: 'Une connexion Internet est nécessaire pour vérifier cette mise à jour.',
};

export const INITIAL_COMPATIBILITY: CompatibilityState = {
  status: 'checking',
  version: CLIENT_VERSION,
  policy: null,
  canUseOnline: false,
  canWrite: false,
  canAdmin: false,
  message: MESSAGES.checking,
};

const VERSION_FIELDS = ['recommendedVersion', 'minOnlineVersion', 'minWriteVersion', 'minAdminVersion', 'hardMinVersion'] as const;

// The backend's answer as a policy; null when it is not one.
export function parsePolicy(answer: unknown): CompatibilityPolicy | null {
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) return null;
  const raw = answer as Record<string, unknown>;
  for (const field of [...VERSION_FIELDS, 'updatedAt'] as const)
    if (typeof raw[field] !== 'string' || raw[field] === '') return null;
  return {
    channel: raw.channel === 'dev' ? 'dev' : 'stable',
    recommendedVersion: raw.recommendedVersion as string,
    minOnlineVersion: raw.minOnlineVersion as string,
    minWriteVersion: raw.minWriteVersion as string,
    minAdminVersion: raw.minAdminVersion as string,
    hardMinVersion: raw.hardMinVersion as string,
    message: typeof raw.message === 'string' ? raw.message : '',
    updatedAt: raw.updatedAt as string,
  };
}

// Pure: throws on an invalid version in the policy.
export function evaluateCompatibility(
  version: string,
  policy: CompatibilityPolicy,
  options: { online?: boolean; surface?: 'admin' } = {},
): CompatibilityState {
  const online = options.online ?? true;
  for (const field of VERSION_FIELDS)
    if (!isValidVersion(policy[field])) throw new Error(`Version SemVer invalide : ${policy[field]}`);
  const atLeast = (minimum: string) => compareVersions(version, minimum) >= 0;
  const base = atLeast(policy.hardMinVersion) && atLeast(policy.minOnlineVersion);
  const write = base && atLeast(policy.minWriteVersion);
  const admin = online && base && atLeast(policy.minAdminVersion);
  let status: CompatibilityStatus;
  if (!online) status = 'offline';
  else if (!base) status = 'update_required';
  else if (options.surface === 'admin' && !admin) status = 'admin_blocked';
  else if (!write) status = 'read_only';
  else if (compareVersions(version, policy.recommendedVersion) < 0) status = 'update_available';
  else status = 'current';
  return {
    status,
    version,
    policy,
    canUseOnline: online && base,
    canWrite: online && write,
    canAdmin: admin,
    message: status === 'current' ? policy.message : MESSAGES[status],
  };
}

export interface CompatibilityDependencies {
  // get_client_compatibility with p_channel; null when there is no backend client.
  fetchPolicy: ((channel: string) => Promise<unknown>) | null;
  storage: Pick<Storage, 'getItem' | 'setItem'>;
  now: () => number;
  isOnline: () => boolean;
  publish: (state: CompatibilityState) => void;
}

export const ADMIN_GATE_MESSAGES = {
  offline: 'L’administration nécessite une connexion au serveur.',
  unavailable: 'Impossible de vérifier l’accès à l’administration pour le moment. Réessayez dans quelques instants.',
  checking: 'Vérification de l’accès à l’administration…',
  updateRequired: 'Une mise à jour d’Zodozi Quillore est nécessaire pour accéder à l’administration.',
} as const;

export interface AdminGateDependencies {
  /** The page's online flag at the moment of the call. */
  online: boolean;
  /** A forced online check; it never raises, a failure is its unavailable state. */
  forcedCheck(): Promise<CompatibilityState>;
  publish(state: CompatibilityState): void;
}

/**
 * Passes, with the administration surface's evaluation, only when this version may administer;
 * otherwise fails with the reason in the member's words. Every administration call runs it first,
 * so an outdated client is stopped before the backend has to refuse it.
 */
export async function requireAdminCompatibility(deps: AdminGateDependencies): Promise<CompatibilityState> {
  if (!deps.online) throw new Error(ADMIN_GATE_MESSAGES.offline);
  const checked = await deps.forcedCheck();
  // A failed check that kept the stored policy still decides from it.
  if (!checked.policy) throw new Error(checked.status === 'unavailable' ? ADMIN_GATE_MESSAGES.unavailable : ADMIN_GATE_MESSAGES.checking);
  const state = evaluateCompatibility(checked.version, checked.policy, { online: true, surface: 'admin' });
  deps.publish(state);
  if (!state.canAdmin) throw new Error(ADMIN_GATE_MESSAGES.updateRequired);
  return state;
}

export type CompatibilityChecker = ReturnType<typeof createCompatibilityChecker>;

// The compatibility check with its reuse window and single flight.
export function createCompatibilityChecker(deps: CompatibilityDependencies) {
  let published: CompatibilityState = INITIAL_COMPATIBILITY;
  let lastSuccess: number | null = null;
  let running: Promise<CompatibilityState> | null = null;

  const publish = (state: CompatibilityState) => {
    published = state;
    deps.publish(state);
    return state;
  };
  const storedPolicy = (): CompatibilityPolicy | null => {
    try {
      const text = deps.storage.getItem(POLICY_STORAGE_KEY);
      return text ? parsePolicy(JSON.parse(text)) : null;
    } catch {
      return null;
    }
  };

  async function ask(): Promise<CompatibilityState> {
    publish({ ...published, status: 'checking', canAdmin: false, message: MESSAGES.checking });
    try {
      if (!deps.fetchPolicy) throw new Error('no backend client');
      const policy = parsePolicy(await deps.fetchPolicy(RELEASE_CHANNEL));
      if (!policy) throw new Error('Politique de compatibilité invalide.');
      try {
        deps.storage.setItem(POLICY_STORAGE_KEY, JSON.stringify(policy));
      } catch {
        // the stored copy only serves offline starts
      }
      const state = evaluateCompatibility(CLIENT_VERSION, policy);
      lastSuccess = deps.now();
      return publish(state);
    } catch {
      return publish({
        status: 'unavailable',
        version: CLIENT_VERSION,
        policy: storedPolicy(),
        canUseOnline: false,
        canWrite: false,
        canAdmin: false,
        message: MESSAGES.unavailable,
      });
    }
  }

  async function check(options: { online?: boolean; force?: boolean } = {}): Promise<CompatibilityState> {
    const online = options.online ?? deps.isOnline();
    if (!online) {
      const policy = storedPolicy();
      if (policy) {
        try {
          return publish(evaluateCompatibility(CLIENT_VERSION, policy, { online: false }));
        } catch {
          // an unusable stored policy is the same as none
        }
      }
      return publish({ ...INITIAL_COMPATIBILITY, status: 'offline', message: 'Une connexion Internet est nécessaire pour vérifier la compatibilité.' });
    }
    if (!options.force) {
      if (published.policy && lastSuccess !== null && deps.now() - lastSuccess < REUSE_MS) return published;
      if (running) return running;
    }
    const attempt = ask();
    running = attempt;
    void attempt.finally(() => {
      if (running === attempt) running = null;
    });
    return attempt;
  }

  return {
    current: () => published,
    check,
    /** The administration gate over this checker, given the page's online flag. */
    requireAdmin: (online: boolean) => requireAdminCompatibility({ online, forcedCheck: () => check({ online: true, force: true }), publish }),
  };
}
