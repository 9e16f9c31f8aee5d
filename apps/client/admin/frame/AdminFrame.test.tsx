// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { evaluateCompatibility, type CompatibilityPolicy, type CompatibilityState } from '../../library/backend/compatibility';
import type { Shell } from '../../library/shell/shell-state';
import { createUpdateController } from '../../library/updates/update-controller';
import { AdminFrame } from './AdminFrame';

const policy = (minAdminVersion: string): CompatibilityPolicy => ({
  channel: 'dev',
  recommendedVersion: '0.16.3',
  minOnlineVersion: '0.16.0',
  minWriteVersion: '0.16.0',
  minAdminVersion,
  hardMinVersion: '0.16.0',
  message: '',
  updatedAt: '2026-12-01T00:00:00Z',
});

// The few parts of the shell the frame reads, for a signed-in administrator.
function adminShell(compatibility: CompatibilityState) {
  const signedOut: string[] = [];
  const shell = {
    state: {
      online: signal(true),
      authState: signal('authenticated'),
      isAdmin: signal(true),
      profile: signal({ displayName: 'Maya Devi' }),
      identity: signal({ email: 'maya@quillore.test' }),
      sessionLoadRunning: signal(false),
      lastSessionLoadFailed: signal(false),
    },
    compatibility: signal(compatibility),
    updates: createUpdateController({ runtime: 'desktop', host: null, restart: async () => undefined, frames: async () => undefined, currentVersion: '0.16.3' }),
    offline: null,
    academyNavigation: { state: signal({ paths: [], capsuleCount: 0 }) },
    signOut: async () => void signedOut.push('identity'),
    refresh: async () => undefined,
  } as unknown as Shell;
  return { shell, signedOut };
}

function mount(compatibility: CompatibilityState, checking = signal(false)) {
  const { shell, signedOut } = adminShell(compatibility);
  const opened: string[] = [];
  const root = document.createElement('div');
  render(
    <AdminFrame shell={shell} path="/admin/access" checking={checking} open={(location) => opened.push(location)}>
      <p class="the-page">la page</p>
    </AdminFrame>,
    root,
  );
  return { root, opened, signedOut };
}

const buttonNamed = (root: Element, name: string) => [...root.querySelectorAll('button')].find((button) => button.textContent === name)!;

describe('administration frame', () => {
  it('waits for the opening check, then gives way to the page, in the sidebar of the administration', async () => {
    const checking = signal(true);
    const { root, opened } = mount(evaluateCompatibility('0.16.3', policy('0.16.0'), { surface: 'admin' }), checking);
    expect(root.querySelector('.admin-frame main')?.textContent).toBe('Vérification de l’accès à l’administration…');
    await act(() => void (checking.value = false));
    expect(root.querySelector('.the-page')).not.toBeNull();
    const current = root.querySelector('.submenu a[aria-current="page"]');
    expect([current?.textContent, current?.getAttribute('href')]).toEqual(['Comptes et droits', '/admin/access']);
    expect(root.querySelectorAll('.submenu a')).toHaveLength(5);
    buttonNamed(root, 'Paramètres').click();
    buttonNamed(root, 'Bibliothèque').click();
    expect(opened).toEqual(['/#/settings', '/#/library']);
    render(null, root);
  });

  it('replaces the page for a version below the administration minimum, and offers the update', () => {
    const { root } = mount(evaluateCompatibility('0.16.3', policy('0.17.0'), { surface: 'admin' }));
    const panel = root.querySelector('.admin-unavailable');
    expect(panel?.querySelector('.eyebrow')?.textContent).toBe('ADMINISTRATION');
    expect(panel?.querySelector('h1')?.textContent).toBe('Administration indisponible');
    expect(panel?.textContent).toContain('Mettez Zodozi Quillore à jour pour accéder à l’administration.');
    expect(panel?.querySelector('button')?.textContent).toBe('Mettre à jour');
    expect(root.querySelector('.the-page')).toBeNull();
    render(null, root);
  });

  it('signs out through the shell, then goes back to the member space', async () => {
    const { root, opened, signedOut } = mount(evaluateCompatibility('0.16.3', policy('0.16.0'), { surface: 'admin' }));
    await act(() => root.querySelector<HTMLButtonElement>('.profile-button')!.click());
    await act(async () => buttonNamed(root, 'Se déconnecter').click());
    expect(signedOut).toEqual(['identity']);
    expect(opened).toEqual(['/#/']);
    render(null, root);
  });
});
