import { describe, expect, it } from 'vitest';
import { createAccessAdministration, readAccessDashboard, type AccessAdministration } from './access-administration';
import { fakeAdminBackend, itGatesEveryCall, type AdminCallCase, type FakeAdminBackendOptions } from './fake-admin-backend';

describe('access dashboard reader', () => {
  it('reads a full answer, keeping only what the page relies on', () => {
    const dashboard = readAccessDashboard({
      profiles: [{ id: 'u1', email: 'a@b.c', displayName: 'Asha', status: 'suspended', updatedAt: 't1', extra: 1 }],
      groups: [{ id: 'g1', name: 'Pilote', description: 'Essai', archived: true, updatedAt: 't2' }],
      memberships: [{ groupId: 'g1', userId: 'u1' }],
      contents: [{ id: 'c1', title: 'Rudram', mode: 'restricted', directUserIds: ['u1'], groupIds: ['g1'] }],
    });
    expect(dashboard).toEqual({
      profiles: [{ id: 'u1', email: 'a@b.c', displayName: 'Asha', status: 'suspended', updatedAt: 't1' }],
      groups: [{ id: 'g1', name: 'Pilote', description: 'Essai', archived: true, updatedAt: 't2' }],
      memberships: [{ groupId: 'g1', userId: 'u1' }],
      contents: [{ id: 'c1', title: 'Rudram', mode: 'restricted', directUserIds: ['u1'], groupIds: ['g1'] }],
    });
  });

  it.each([
    ['no answer', null],
    ['not an object', 'oops'],
    ['lists of another type', { profiles: {}, groups: 'x', memberships: 3, contents: null }],
  ])('reads %s as an empty dashboard', (_case, answer) => {
    expect(readAccessDashboard(answer)).toEqual({ profiles: [], groups: [], memberships: [], contents: [] });
  });

  it('fills missing texts with "", and reads the flags only from their exact values', () => {
    const dashboard = readAccessDashboard({
      profiles: [{ id: 'u1', status: 'SUSPENDED' }, { id: 'u2' }, 'not a record'],
      groups: [{ id: 'g1', archived: 'true' }, { id: 'g2', archived: 1 }],
      memberships: [{}],
      contents: [{ id: 'c1', mode: 'everyone', directUserIds: ['u1', 7, null], groupIds: 'g1' }],
    });
    expect(dashboard.profiles).toEqual([
      { id: 'u1', email: '', displayName: '', status: 'active', updatedAt: '' },
      { id: 'u2', email: '', displayName: '', status: 'active', updatedAt: '' },
    ]);
    expect(dashboard.groups.map((group) => [group.name, group.description, group.archived])).toEqual([
      ['', '', false],
      ['', '', false],
    ]);
    expect(dashboard.memberships).toEqual([{ groupId: '', userId: '' }]);
    expect(dashboard.contents).toEqual([{ id: 'c1', title: '', mode: 'all_authenticated', directUserIds: ['u1'], groupIds: [] }]);
  });
});

describe('access administration service', () => {
  function setup(options: FakeAdminBackendOptions = {}) {
    const { deps, log, sent } = fakeAdminBackend(options);
    return { service: createAccessAdministration(deps), log, sent };
  }

  const calls: Array<AdminCallCase<AccessAdministration>> = [
    ['loadDashboard', (s) => s.loadDashboard(), 'get_access_admin_dashboard', {}],
    ['updateProfile', (s) => s.updateProfile('u1', 'Asha', 'suspended'), 'admin_update_access_profile', { p_user_id: 'u1', p_display_name: 'Asha', p_status: 'suspended' }],
    ['createGroup', (s) => s.createGroup('Pilote', ''), 'admin_create_access_group', { p_name: 'Pilote', p_description: '' }],
    [
      'updateGroup',
      (s) => s.updateGroup('g1', 'Pilote', 'Essai', true),
      'admin_update_access_group',
      { p_group_id: 'g1', p_name: 'Pilote', p_description: 'Essai', p_archived: true },
    ],
    ['setGroupMembership', (s) => s.setGroupMembership('g1', 'u1', false), 'admin_set_group_membership', { p_group_id: 'g1', p_user_id: 'u1', p_enabled: false }],
    [
      'setContentAccess',
      (s) => s.setContentAccess('c1', 'all_authenticated', ['u1'], ['g1']),
      'admin_set_content_access',
      { p_content_id: 'c1', p_visibility: 'all_authenticated', p_user_ids: ['u1'], p_group_ids: ['g1'] },
    ],
  ];

  itGatesEveryCall(createAccessAdministration, calls);

  it.each([
    ['ERROR: editorial role required: admin', 'Ton compte ne possède pas le rôle administrateur.'],
    ['cannot suspend own profile', 'Tu ne peux pas suspendre ton propre profil administrateur.'],
    ['duplicate key: access group name already exists', 'Un groupe porte déjà ce nom.'],
    ['something else broke', 'something else broke'],
  ])('says the refusal "%s" as "%s"', async (refusal, shown) => {
    const { service } = setup({ refusal });
    await expect(service.updateProfile('u1', 'Asha', 'suspended')).rejects.toThrow(shown);
  });

  it('answers the new group id, the dashboard read, and the own profile without the gate', async () => {
    expect(await setup({ answer: 'g9' }).service.createGroup('Pilote', '')).toBe('g9');
    expect((await setup({ answer: { groups: [{ id: 'g1', archived: true }] } }).service.loadDashboard()).groups[0]?.archived).toBe(true);
    const own = setup({ answer: { id: 'u1', displayName: 'Asha', status: 'suspended' } });
    expect(await own.service.loadCurrentProfile()).toMatchObject({ id: 'u1', status: 'suspended' });
    expect(own.log).toEqual(['get_my_access_profile']);
  });
});
