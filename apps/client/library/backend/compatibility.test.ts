import { describe, expect, it } from 'vitest';
import {
  ADMIN_GATE_MESSAGES,
  CLIENT_VERSION,
  createCompatibilityChecker,
  evaluateCompatibility,
  POLICY_STORAGE_KEY,
  requireAdminCompatibility,
  type CompatibilityPolicy,
  type CompatibilityState,
} from './compatibility';

const policy = (overrides: Partial<CompatibilityPolicy> = {}): CompatibilityPolicy => ({
  channel: 'dev',
  recommendedVersion: '0.16.3',
  minOnlineVersion: '0.16.0',
  minWriteVersion: '0.16.0',
  minAdminVersion: '0.16.0',
  hardMinVersion: '0.16.0',
  message: 'Tout va bien.',
  updatedAt: '2026-12-01T00:00:00Z',
  ...overrides,
});

describe('compatibility evaluation', () => {
  it.each([
    [{ minWriteVersion: '0.17.0' }, {}, 'read_only', { canUseOnline: true, canWrite: false }],
    [{ recommendedVersion: '0.17.0' }, {}, 'update_available', { canWrite: true }],
    [{ minOnlineVersion: '0.17.0' }, {}, 'update_required', { canUseOnline: false, canWrite: false, canAdmin: false }],
    [{ minAdminVersion: '0.17.0' }, { surface: 'admin' as const }, 'admin_blocked', { canAdmin: false, canWrite: true }],
    [{}, { online: false }, 'offline', { canUseOnline: false, canWrite: false, canAdmin: false }],
    [{}, {}, 'current', { canUseOnline: true, canWrite: true, canAdmin: true }],
  ])('%j %j → %s', (overrides, options, status, flags) => {
    const state = evaluateCompatibility(CLIENT_VERSION, policy(overrides), options);
    expect(state.status).toBe(status);
    expect(state).toMatchObject(flags);
  });

  it('speaks the policy message only when current', () => {
    expect(evaluateCompatibility(CLIENT_VERSION, policy()).message).toBe('Tout va bien.');
    expect(evaluateCompatibility(CLIENT_VERSION, policy({ recommendedVersion: '0.17.0' })).message).toBe(
      'Une nouvelle version d’Zodozi Quillore est disponible.',
    );
    expect(() => evaluateCompatibility(CLIENT_VERSION, policy({ hardMinVersion: '0.16' }))).toThrow();
  });
});

function setup(answers: Array<unknown | Error>, online = true) {
  const stored = new Map<string, string>();
  let clock = 1_000;
  let calls = 0;
  const published: CompatibilityState[] = [];
  const checker = createCompatibilityChecker({
    fetchPolicy: async () => {
      const answer = answers[Math.min(calls++, answers.length - 1)];
      if (answer instanceof Error) throw answer;
      return answer;
    },
    storage: { getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v) },
    now: () => clock,
    isOnline: () => online,
    publish: (state) => published.push(state),
  });
  return { checker, stored, published, calls: () => calls, advance: (ms: number) => (clock += ms) };
}

describe('compatibility check', () => {
  it('asks once, reuses the answer for five minutes, and shares a running check', async () => {
    const { checker, calls, advance, stored } = setup([policy()]);
    const [a, b] = await Promise.all([checker.check(), checker.check()]);
    expect(a).toBe(b);
    expect(calls()).toBe(1);
    expect(JSON.parse(stored.get(POLICY_STORAGE_KEY)!)).toEqual(policy());
    advance(299_999);
    await checker.check();
    expect(calls()).toBe(1);
    await checker.check({ force: true });
    expect(calls()).toBe(2);
    advance(300_000);
    await checker.check();
    expect(calls()).toBe(3);
  });

  it('never raises: a failure is the unavailable state with the last good policy', async () => {
    const { checker, published } = setup([policy(), new Error('network'), { nonsense: true }]);
    await checker.check();
    const failed = await checker.check({ force: true });
    expect(failed).toMatchObject({ status: 'unavailable', canWrite: false, policy: policy() });
    expect(failed.message).toBe('Impossible de vérifier la compatibilité avec le serveur pour le moment.');
    expect((await checker.check({ force: true })).status).toBe('unavailable');
    expect(published.some((state) => state.status === 'checking')).toBe(true);
  });

  it('offline, evaluates the stored policy, or says a connection is needed', async () => {
    const first = setup([policy()], false);
    expect(await first.checker.check()).toMatchObject({
      status: 'offline',
      policy: null,
      message: 'Une connexion Internet est nécessaire pour vérifier la compatibilité.',
    });
    first.stored.set(POLICY_STORAGE_KEY, JSON.stringify(policy()));
    expect(await first.checker.check()).toMatchObject({ status: 'offline', policy: policy(), canWrite: false });
    expect(first.calls()).toBe(0);
  });
});

describe('administration gate', () => {
  const checked = (status: CompatibilityState['status'], kept: CompatibilityPolicy | null): CompatibilityState => ({
    status,
    version: CLIENT_VERSION,
    policy: kept,
    canUseOnline: false,
    canWrite: false,
    canAdmin: false,
    message: '',
  });

  it.each([
    ['offline', false, checked('current', policy()), ADMIN_GATE_MESSAGES.offline, null],
    ['no policy, check unavailable', true, checked('unavailable', null), ADMIN_GATE_MESSAGES.unavailable, null],
    ['no policy, check not over', true, checked('checking', null), ADMIN_GATE_MESSAGES.checking, null],
    ['failed check that kept a stored policy', true, checked('unavailable', policy()), null, 'current'],
    ['version below the administration minimum', true, checked('current', policy({ minAdminVersion: '0.17.0' })), ADMIN_GATE_MESSAGES.updateRequired, 'admin_blocked'],
    ['version allowed', true, checked('update_available', policy({ recommendedVersion: '0.17.0' })), null, 'update_available'],
  ])('%s', async (_case, online, answer, failure, publishedStatus) => {
    const published: CompatibilityState[] = [];
    let checks = 0;
    const gate = requireAdminCompatibility({
      online,
      forcedCheck: async () => {
        checks++;
        return answer;
      },
      publish: (state) => published.push(state),
    });
    if (failure) await expect(gate).rejects.toThrow(failure);
    else expect(await gate).toMatchObject({ canAdmin: true, status: publishedStatus });
    expect(checks).toBe(online ? 1 : 0);
    expect(published.map((state) => state.status)).toEqual(publishedStatus ? [publishedStatus] : []);
  });

  it('forces a new check even inside the reuse window, and publishes the administration verdict last', async () => {
    const { checker, calls, published } = setup([policy(), policy({ minAdminVersion: '0.17.0' })]);
    await checker.check();
    await expect(checker.requireAdmin(true)).rejects.toThrow(ADMIN_GATE_MESSAGES.updateRequired);
    expect(calls()).toBe(2);
    expect(published.at(-1)).toMatchObject({ status: 'admin_blocked', canAdmin: false });
    expect(checker.current().status).toBe('admin_blocked');
  });
});
