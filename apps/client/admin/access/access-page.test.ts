import { describe, expect, it } from 'vitest';
import type { AccessDashboard } from '../../library/backend/access-administration';
import { ADMIN_ENTRY, writeGate } from '../../library/backend/fake-admin-backend';
import { accessFigures, createAccessPage, grantableGroups, type AccessPage, type AccessPagePorts, type AccessService } from './access-page';

const ME = 'u-admin';

function serverDashboard(): AccessDashboard {
  return {
    profiles: [
      { id: ME, email: 'admin@quillore.test', displayName: 'Maya', status: 'active', updatedAt: '' },
      { id: 'u-asha', email: 'asha@quillore.test', displayName: 'Asha', status: 'active', updatedAt: '' },
      { id: 'u-ravi', email: 'ravi@quillore.test', displayName: 'Ravi', status: 'suspended', updatedAt: '' },
    ],
    groups: [
      { id: 'g-pilot', name: 'Saṅgha pilote', description: 'Essai', archived: false, updatedAt: '' },
      { id: 'g-old', name: 'Ancien', description: '', archived: true, updatedAt: '' },
    ],
    memberships: [{ groupId: 'g-pilot', userId: 'u-asha' }],
    contents: [
      { id: 'rudram', title: 'Rudram', mode: 'all_authenticated', directUserIds: [], groupIds: [] },
      { id: 'puja', title: 'Pūjā', mode: 'restricted', directUserIds: ['u-asha'], groupIds: ['g-old'] },
    ],
  };
}

/** A backend that keeps the dashboard and refuses what the real one refuses, in the member's words. */
function fakeService() {
  const server = serverDashboard();
  const calls: unknown[][] = [];
  const writes = writeGate();
  const write = async (call: unknown[], change: () => void) => {
    calls.push(call);
    await writes.pass();
    change();
  };
  const service: AccessService = {
    loadDashboard: async () => structuredClone(server),
    updateProfile: (userId, displayName, status) =>
      write(['updateProfile', userId, displayName, status], () => {
        if (userId === ME && status === 'suspended') throw new Error('Tu ne peux pas suspendre ton propre profil administrateur.');
        server.profiles = server.profiles.map((profile) => (profile.id === userId ? { ...profile, status } : profile));
      }),
    createGroup: async (name, description) => {
      await write(['createGroup', name, description], () => {
        if (server.groups.some((group) => group.name === name)) throw new Error('Un groupe porte déjà ce nom.');
        server.groups = [...server.groups, { id: `g-${server.groups.length}`, name, description, archived: false, updatedAt: '' }];
      });
      return `g-${server.groups.length - 1}`;
    },
    updateGroup: (groupId, name, description, archived) =>
      write(['updateGroup', groupId, name, description, archived], () => {
        server.groups = server.groups.map((group) => (group.id === groupId ? { ...group, name, description, archived } : group));
      }),
    setGroupMembership: (groupId, userId, enabled) =>
      write(['setGroupMembership', groupId, userId, enabled], () => {
        const others = server.memberships.filter((m) => !(m.groupId === groupId && m.userId === userId));
        server.memberships = enabled ? [...others, { groupId, userId }] : others;
      }),
    setContentAccess: (contentId, mode, userIds, groupIds) =>
      write(['setContentAccess', contentId, mode, userIds, groupIds], () => {
        server.contents = server.contents.map((content) =>
          content.id === contentId ? { ...content, mode, directUserIds: [...userIds], groupIds: [...groupIds] } : content,
        );
      }),
  };
  return {
    service,
    calls,
    holdWrites: writes.hold,
  };
}

function page(overrides: Partial<AccessPagePorts> = {}, confirmAnswer = true) {
  const backend = fakeService();
  const questions: string[] = [];
  const store = createAccessPage({
    service: backend.service,
    ...ADMIN_ENTRY,
    confirm: (question) => {
      questions.push(question);
      return confirmAnswer;
    },
    ...overrides,
  });
  return { store, backend, questions };
}

async function loaded(confirmAnswer = true) {
  const opened = page({}, confirmAnswer);
  await opened.store.load();
  return opened;
}

const profile = (store: AccessPage, id: string) => store.state.dashboard.value.profiles.find((p) => p.id === id)!;
const group = (store: AccessPage, id: string) => store.state.dashboard.value.groups.find((g) => g.id === id)!;
const content = (store: AccessPage, id: string) => store.state.dashboard.value.contents.find((c) => c.id === id)!;

describe('access page loading', () => {
  it('gives an administrator the dashboard, its figures and an editable copy of each content', async () => {
    const { store } = await loaded();
    expect(store.state.phase.value).toBe('admin');
    expect(accessFigures(store.state.dashboard.value)).toEqual({ profiles: 3, activeGroups: 1, restrictedContents: 1 });
    expect(store.state.edits.value.puja).toEqual({ mode: 'restricted', directUserIds: ['u-asha'], groupIds: ['g-old'] });
    expect(grantableGroups(store.state.dashboard.value).map((g) => g.id)).toEqual(['g-pilot']);
  });
});

describe('access page actions', () => {
  it.each<[string, (store: AccessPage) => Promise<void>, unknown[], string]>([
    ['suspending a profile', (s) => s.toggleProfile(profile(s, 'u-asha')), ['updateProfile', 'u-asha', 'Asha', 'suspended'], '« Asha » n’a plus accès aux contenus centraux.'],
    ['reactivating a profile', (s) => s.toggleProfile(profile(s, 'u-ravi')), ['updateProfile', 'u-ravi', 'Ravi', 'active'], '« Ravi » est de nouveau actif.'],
    [
      'creating a group',
      (s) => {
        s.state.groupName.value = '  Saṅgha de Lyon ';
        s.state.groupDescription.value = ' Région ';
        return s.createGroup();
      },
      ['createGroup', 'Saṅgha de Lyon', ' Région '],
      'Groupe « Saṅgha de Lyon » créé.',
    ],
    [
      'archiving a group',
      (s) => s.archiveGroup(group(s, 'g-pilot')),
      ['updateGroup', 'g-pilot', 'Saṅgha pilote', 'Essai', true],
      'Groupe « Saṅgha pilote » archivé ; ses droits hérités sont désactivés.',
    ],
    ['ticking a member into a group', (s) => s.toggleMembership('g-pilot', ME), ['setGroupMembership', 'g-pilot', ME, true], 'Membre ajouté au groupe.'],
    ['unticking a member of a group', (s) => s.toggleMembership('g-pilot', 'u-asha'), ['setGroupMembership', 'g-pilot', 'u-asha', false], 'Membre retiré du groupe.'],
    [
      'saving a content edited to restricted',
      (s) => {
        s.setMode('rudram', 'restricted');
        s.tickUser('rudram', 'u-ravi', true);
        s.tickGroup('rudram', 'g-pilot', true);
        return s.saveContentAccess(content(s, 'rudram'));
      },
      ['setContentAccess', 'rudram', 'restricted', ['u-ravi'], ['g-pilot']],
      'Droits de « Rudram » enregistrés.',
    ],
    [
      'saving a content opened to everyone, with the lists it kept',
      (s) => {
        s.tickUser('puja', 'u-asha', false);
        s.tickUser('puja', ME, true);
        s.setMode('puja', 'all_authenticated');
        return s.saveContentAccess(content(s, 'puja'));
      },
      ['setContentAccess', 'puja', 'all_authenticated', [ME], ['g-old']],
      'Droits de « Pūjā » enregistrés.',
    ],
  ])('%s sends its call, reloads and says so', async (_case, run, call, successText) => {
    const { store, backend } = await loaded();
    store.state.error.value = 'une erreur d’avant';
    await run(store);
    expect(backend.calls).toEqual([call]);
    expect(store.state.success.value).toBe(successText);
    expect(store.state.error.value).toBe('');
    expect(store.state.busy.value).toBe(false);
    // The page shows the server's state after the call, edits included.
    expect(store.state.dashboard.value).toEqual(await backend.service.loadDashboard());
    expect(store.state.edits.value).toEqual(Object.fromEntries(store.state.dashboard.value.contents.map((c) => [c.id, { mode: c.mode, directUserIds: c.directUserIds, groupIds: c.groupIds }])));
  });

  it('empties the new group fields only once the group exists', async () => {
    const { store } = await loaded();
    store.state.groupName.value = 'Saṅgha pilote';
    store.state.groupDescription.value = 'Doublon';
    await store.createGroup();
    expect(store.state.error.value).toBe('Un groupe porte déjà ce nom.');
    expect([store.state.groupName.value, store.state.groupDescription.value]).toEqual(['Saṅgha pilote', 'Doublon']);
    store.state.groupName.value = 'Nouveau';
    await store.createGroup();
    expect([store.state.groupName.value, store.state.groupDescription.value, store.state.error.value]).toEqual(['', '', '']);
  });

  it('sends nothing for a group without a name', async () => {
    const { store, backend } = await loaded();
    store.state.groupName.value = '   ';
    await store.createGroup();
    expect(backend.calls).toEqual([]);
  });

  it('keeps the list as it was when an administrator tries to suspend their own profile', async () => {
    const { store } = await loaded();
    const before = store.state.dashboard.value;
    store.state.success.value = 'un succès d’avant';
    await store.toggleProfile(profile(store, ME));
    expect(store.state.error.value).toBe('Tu ne peux pas suspendre ton propre profil administrateur.');
    expect(store.state.success.value).toBe('');
    expect(store.state.dashboard.value).toBe(before);
  });

  it('asks before archiving, and a refusal sends nothing and changes nothing', async () => {
    const { store, backend, questions } = await loaded(false);
    store.state.success.value = 'un succès d’avant';
    await store.archiveGroup(group(store, 'g-pilot'));
    expect(questions).toEqual(['Archiver le groupe « Saṅgha pilote » ?']);
    expect(backend.calls).toEqual([]);
    expect(store.state.success.value).toBe('un succès d’avant');
  });

  it('runs one action at a time, busy from the start to the end', async () => {
    const { store, backend } = await loaded();
    store.state.success.value = 'un succès d’avant';
    const release = backend.holdWrites();
    const first = store.toggleMembership('g-pilot', ME);
    expect(store.state.busy.value).toBe(true);
    expect(store.state.success.value).toBe('');
    await store.toggleProfile(profile(store, 'u-asha'));
    await store.archiveGroup(group(store, 'g-pilot'));
    release();
    await first;
    expect(backend.calls).toEqual([['setGroupMembership', 'g-pilot', ME, true]]);
    expect(store.state.busy.value).toBe(false);
  });

  it('throws away an unsaved content edit at the next reload', async () => {
    const { store, backend } = await loaded();
    store.setMode('rudram', 'restricted');
    store.tickUser('rudram', 'u-asha', true);
    expect(store.state.edits.value.rudram).toEqual({ mode: 'restricted', directUserIds: ['u-asha'], groupIds: [] });
    expect(content(store, 'rudram').mode).toBe('all_authenticated');
    await store.load();
    expect(store.state.edits.value.rudram).toEqual({ mode: 'all_authenticated', directUserIds: [], groupIds: [] });
    // Another action's reload does the same.
    store.tickGroup('puja', 'g-pilot', true);
    await store.toggleMembership('g-pilot', ME);
    expect(store.state.edits.value.puja?.groupIds).toEqual(['g-old']);
    expect(backend.calls).toEqual([['setGroupMembership', 'g-pilot', ME, true]]);
  });
});
