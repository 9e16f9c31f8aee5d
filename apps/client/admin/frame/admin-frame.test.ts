import { effect, signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { INITIAL_COMPATIBILITY, type CompatibilityState } from '../../library/backend/compatibility';
import { initialUpdateState, type UpdateState } from '../../library/updates/update-controller';
import { deferred } from '../../testing/deferred';
import { frameView, openingCheck, runUpdate, settledCompatibility, updatePrompt, type FrameFacts, type FrameView } from './admin-frame';

const UPDATE_REASON = 'Mettez Zodozi Quillore à jour pour accéder à l’administration.';

describe('administration frame view', () => {
  const admin: FrameFacts = { signedIn: true, isAdmin: true, checking: false, reason: '' };
  it.each<[string, Partial<FrameFacts>, FrameView]>([
    ['an administrator, administration open', {}, 'page'],
    ['an administrator, opening check under way', { checking: true, reason: UPDATE_REASON }, 'checking'],
    ['an administrator, administration closed', { reason: UPDATE_REASON }, 'unavailable'],
    ['a member without the role, closed and checking', { isAdmin: false, checking: true, reason: UPDATE_REASON }, 'page'],
    ['nobody signed in, closed and checking', { signedIn: false, checking: true, reason: UPDATE_REASON }, 'page'],
  ])('%s → %s', (_case, facts, view) => {
    expect(frameView({ ...admin, ...facts })).toBe(view);
  });
});

describe('update offered by the unavailable panel', () => {
  const state = (patch: Partial<UpdateState>): UpdateState => ({ ...initialUpdateState('desktop', '0.16.3'), ...patch });
  it.each<[string, UpdateState, ReturnType<typeof updatePrompt>]>([
    ['nothing known yet', state({}), { progress: '', percent: null, action: 'Mettre à jour' }],
    ['an update offered', state({ status: 'available', availableVersion: '0.17.0' }), { progress: '', percent: null, action: 'Mettre à jour' }],
    ['preparing', state({ status: 'preparing' }), { progress: 'Préparation de la mise à jour…', percent: null, action: null }],
    [
      'downloading, size known',
      state({ status: 'downloading', downloadedBytes: 250, totalBytes: 1000 }),
      { progress: 'Téléchargement de la mise à jour…', percent: 25, action: null },
    ],
    ['downloading, size unknown', state({ status: 'downloading' }), { progress: 'Téléchargement de la mise à jour…', percent: 'indeterminate', action: null }],
    ['verifying', state({ status: 'verifying' }), { progress: 'Vérification de la mise à jour…', percent: null, action: null }],
    ['ready', state({ status: 'ready_to_install' }), { progress: '', percent: null, action: 'Installer et redémarrer' }],
    ['installing', state({ status: 'installing' }), { progress: '', percent: null, action: null }],
    ['restarting', state({ status: 'restarting' }), { progress: '', percent: null, action: null }],
    ['failed', state({ status: 'error' }), { progress: '', percent: null, action: 'Mettre à jour' }],
  ])('%s', (_case, update, prompt) => {
    expect(updatePrompt('desktop', UPDATE_REASON, update)).toEqual(prompt);
  });

  it('offers nothing outside the desktop, nor for a reason that no update answers', () => {
    expect(updatePrompt('web', UPDATE_REASON, state({}))).toBeNull();
    expect(updatePrompt('desktop', 'Connexion Internet requise pour accéder à l’administration.', state({}))).toBeNull();
  });
});

describe('"Mettre à jour"', () => {
  function controller(start: Partial<UpdateState>, found: string) {
    const calls: string[] = [];
    const current = signal<UpdateState>({ ...initialUpdateState('desktop', '0.16.3'), ...start });
    const set = (patch: Partial<UpdateState>) => (current.value = { ...current.value, ...patch });
    return {
      calls,
      state: current,
      check: async () => {
        calls.push('check');
        return set(found ? { status: 'available', availableVersion: found } : { status: 'idle' });
      },
      download: async () => {
        calls.push('download');
        return set({ status: 'ready_to_install' });
      },
      install: async () => {
        calls.push('install');
        return set({ status: 'installing' });
      },
    };
  }

  it.each<[string, Partial<UpdateState>, string, string[]]>([
    ['a ready update is installed', { status: 'ready_to_install', availableVersion: '0.17.0' }, '', ['install']],
    ['none known: looks, then downloads what it finds', {}, '0.17.0', ['check', 'download']],
    ['none known and none found: only looks', {}, '', ['check']],
    ['one offered: downloads it without looking again', { status: 'available', availableVersion: '0.17.0' }, '', ['download']],
    ['a failed download: downloads again', { status: 'error', availableVersion: '0.17.0' }, '', ['download']],
  ])('%s', async (_case, start, found, calls) => {
    const updates = controller(start, found);
    await runUpdate(updates);
    expect(updates.calls).toEqual(calls);
  });
});

describe('opening check and the compatibility the frame judges', () => {
  it.each([
    ['answers', (answer: ReturnType<typeof deferred>) => answer.resolve(undefined)],
    ['fails', (answer: ReturnType<typeof deferred>) => answer.reject(new Error('réseau'))],
  ])('waits until the check %s', async (_case, settle) => {
    const answer = deferred();
    const opening = openingCheck(() => answer.promise);
    expect(opening.checking.value).toBe(true);
    settle(answer);
    await opening.done;
    expect(opening.checking.value).toBe(false);
  });

  it('keeps the last settled state while a later check runs', () => {
    const state = (status: CompatibilityState['status']): CompatibilityState => ({ ...INITIAL_COMPATIBILITY, status });
    const source = signal(state('checking'));
    const settled = settledCompatibility(source);
    const seen: string[] = [];
    const stop = effect(() => void seen.push(settled.value.status));
    source.value = state('current');
    source.value = state('checking');
    source.value = state('admin_blocked');
    source.value = state('checking');
    stop();
    expect(seen).toEqual(['checking', 'current', 'admin_blocked']);
  });
});
