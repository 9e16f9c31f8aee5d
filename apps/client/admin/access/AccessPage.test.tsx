// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import type { AccessDashboard } from '../../library/backend/access-administration';
import { ADMIN_ENTRY } from '../../library/backend/fake-admin-backend';
import { createAccessPage, type AccessPagePorts, type AccessService } from './access-page';
import { AccessPage } from './AccessPage';

const dashboard: AccessDashboard = {
  profiles: [{ id: 'u1', email: 'asha@quillore.test', displayName: 'Asha', status: 'active', updatedAt: '' }],
  groups: [
    { id: 'g1', name: 'Saṅgha pilote', description: '', archived: false, updatedAt: '' },
    { id: 'g2', name: 'Ancien', description: '', archived: true, updatedAt: '' },
  ],
  memberships: [],
  contents: [{ id: 'c1', title: 'Rudram', mode: 'all_authenticated', directUserIds: [], groupIds: [] }],
};

const service = (sent: string[]): AccessService => ({
  loadDashboard: async () => structuredClone(dashboard),
  updateProfile: async (userId, _name, status) => void sent.push(`${userId} ${status}`),
  createGroup: async () => 'g3',
  updateGroup: async () => undefined,
  setGroupMembership: async () => undefined,
  setContentAccess: async () => undefined,
});

async function mount(ports: Partial<AccessPagePorts> = {}) {
  const sent: string[] = [];
  const store = createAccessPage({
    service: service(sent),
    ...ADMIN_ENTRY,
    confirm: () => true,
    ...ports,
  });
  const root = document.createElement('div');
  await act(async () => {
    render(<AccessPage store={store} />, root);
  });
  await act(() => store.open());
  return { root, sent };
}

describe('« Comptes et droits »', () => {
  it('shows an administrator the three panels, with the page title and description', async () => {
    const { root, sent } = await mount();
    expect(document.title).toBe('Quillore — Comptes et droits');
    expect(document.querySelector('meta[name="description"]')?.getAttribute('content')).toBe('Profils, groupes et droits de consultation de Quillore.');
    expect([...root.querySelectorAll('.access-figures dd')].map((figure) => figure.textContent)).toEqual(['1', '1', '0']);
    expect(root.querySelector('.access-profile')?.textContent).toContain('Asha');
    const [active, archived] = [...root.querySelectorAll('.access-group')];
    expect(active?.querySelectorAll('input[type="checkbox"]')).toHaveLength(1);
    expect(archived?.textContent).toContain('Archivé · ses attributions ne donnent plus accès.');
    expect(archived?.querySelector('input, button')).toBeNull();

    const select = root.querySelector<HTMLSelectElement>('.access-content select[name="visibility"]')!;
    expect([...select.options].map((option) => option.textContent)).toEqual(['Tous les comptes actifs', 'Accès restreint']);
    await act(() => {
      select.value = 'restricted';
      select.dispatchEvent(new Event('change'));
    });
    const lists = [...root.querySelectorAll('.access-content fieldset')].map((list) => list.textContent);
    expect(lists).toEqual(['PersonnesAsha', 'GroupesSaṅgha pilote']);

    await act(async () => {
      root.querySelector<HTMLButtonElement>('.access-profile button')!.click();
      // The action's calls and reload are a few turns of promises.
      for (let turn = 0; turn < 20; turn++) await Promise.resolve();
    });
    expect(sent).toEqual(['u1 suspended']);
    expect(root.querySelector('.access-success')?.textContent).toBe('« Asha » n’a plus accès aux contenus centraux.');
    render(null, root);
  });

  it('without the identity service, explains it and leads back to the library', async () => {
    const { root } = await mount({ identityAvailable: () => false });
    expect(root.querySelector('.access-hero')).toBeNull();
    expect(root.querySelector('h1')?.textContent).toBe('Service de comptes indisponible');
    const link = root.querySelector('a');
    expect([link?.textContent, link?.getAttribute('href')]).toEqual(['Retour à Zodozi Quillore', '/#/library']);
    render(null, root);
  });
});
