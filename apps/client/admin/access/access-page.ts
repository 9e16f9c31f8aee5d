// The page where administrators decide who may read the official contents: its loading steps,
// the dashboard with an editable copy of each content's access, and its actions. Every change is
// written to the backend at once and followed by a reload, so the page never keeps state of its own
// beyond unsaved content edits, which a reload throws away.

import { batch, signal } from '@preact/signals';
import type {
  AccessAdministration,
  AccessDashboard,
  AccessDashboardProfile,
  AccessGroup,
  ContentAccess,
  ContentVisibility,
} from '../../library/backend/access-administration';
import { createAdminPageSession, type AdminPageEntry, type AdminPagePhase } from '../../library/backend/admin-page-session';

export type AccessService = Pick<
  AccessAdministration,
  'loadDashboard' | 'updateProfile' | 'createGroup' | 'updateGroup' | 'setGroupMembership' | 'setContentAccess'
>;

export interface AccessPagePorts extends AdminPageEntry {
  service: AccessService;
  /** Asks the member; true to go on. */
  confirm(question: string): boolean;
}

export type AccessPhase = AdminPagePhase;

export interface AccessEdit {
  mode: ContentVisibility;
  directUserIds: string[];
  groupIds: string[];
}

export const EMPTY_DASHBOARD: AccessDashboard = { profiles: [], groups: [], memberships: [], contents: [] };

export interface AccessFigures {
  profiles: number;
  activeGroups: number;
  restrictedContents: number;
}

export function accessFigures(dashboard: AccessDashboard): AccessFigures {
  return {
    profiles: dashboard.profiles.length,
    activeGroups: dashboard.groups.filter((group) => !group.archived).length,
    restrictedContents: dashboard.contents.filter((content) => content.mode === 'restricted').length,
  };
}

/** The editable copy of every content's access, as the server has it. */
export function editsOf(dashboard: AccessDashboard): Record<string, AccessEdit> {
  return Object.fromEntries(
    dashboard.contents.map((content) => [content.id, { mode: content.mode, directUserIds: [...content.directUserIds], groupIds: [...content.groupIds] }]),
  );
}

export function isMember(dashboard: AccessDashboard, groupId: string, userId: string): boolean {
  return dashboard.memberships.some((membership) => membership.groupId === groupId && membership.userId === userId);
}

/** Ticking adds the id, unticking removes it. */
export function withTicked(ids: readonly string[], id: string, ticked: boolean): string[] {
  const without = ids.filter((candidate) => candidate !== id);
  return ticked ? [...without, id] : without;
}

/** The groups a content may be granted to: archived groups grant nothing. */
export function grantableGroups(dashboard: AccessDashboard): AccessGroup[] {
  return dashboard.groups.filter((group) => !group.archived);
}

export const archiveQuestion = (group: Pick<AccessGroup, 'name'>) => `Archiver le groupe « ${group.name} » ?`;

export function createAccessPage(ports: AccessPagePorts) {
  const dashboard = signal<AccessDashboard>(EMPTY_DASHBOARD);
  const edits = signal<Record<string, AccessEdit>>({});
  const groupName = signal('');
  const groupDescription = signal('');

  async function reload(): Promise<void> {
    const next = await ports.service.loadDashboard();
    batch(() => {
      dashboard.value = next;
      edits.value = editsOf(next);
    });
  }
  const { phase, busy, success, error, load, open, act } = createAdminPageSession(ports, reload);

  function toggleProfile(profile: AccessDashboardProfile): Promise<void> {
    const suspend = profile.status === 'active';
    return act(
      () => ports.service.updateProfile(profile.id, profile.displayName, suspend ? 'suspended' : 'active'),
      suspend ? `« ${profile.displayName} » n’a plus accès aux contenus centraux.` : `« ${profile.displayName} » est de nouveau actif.`,
    );
  }

  function createGroup(): Promise<void> {
    const name = groupName.value.trim();
    if (!name) return Promise.resolve();
    return act(
      () => ports.service.createGroup(name, groupDescription.value),
      `Groupe « ${name} » créé.`,
      () => {
        groupName.value = '';
        groupDescription.value = '';
      },
    );
  }

  function archiveGroup(group: AccessGroup): Promise<void> {
    if (busy.value || !ports.confirm(archiveQuestion(group))) return Promise.resolve();
    return act(
      () => ports.service.updateGroup(group.id, group.name, group.description, true),
      `Groupe « ${group.name} » archivé ; ses droits hérités sont désactivés.`,
    );
  }

  function toggleMembership(groupId: string, userId: string): Promise<void> {
    const enabled = !isMember(dashboard.value, groupId, userId);
    return act(() => ports.service.setGroupMembership(groupId, userId, enabled), enabled ? 'Membre ajouté au groupe.' : 'Membre retiré du groupe.');
  }

  function saveContentAccess(content: Pick<ContentAccess, 'id' | 'title'>): Promise<void> {
    const edit = edits.value[content.id];
    if (!edit) return Promise.resolve();
    return act(
      () => ports.service.setContentAccess(content.id, edit.mode, edit.directUserIds, edit.groupIds),
      `Droits de « ${content.title} » enregistrés.`,
    );
  }

  // ---- local edits of a content's access, until it is saved ---------------------------------------
  function edit(contentId: string, change: (current: AccessEdit) => AccessEdit) {
    const current = edits.value[contentId];
    if (current) edits.value = { ...edits.value, [contentId]: change(current) };
  }
  const setMode = (contentId: string, mode: ContentVisibility) => edit(contentId, (current) => ({ ...current, mode }));
  const tickUser = (contentId: string, userId: string, ticked: boolean) =>
    edit(contentId, (current) => ({ ...current, directUserIds: withTicked(current.directUserIds, userId, ticked) }));
  const tickGroup = (contentId: string, groupId: string, ticked: boolean) =>
    edit(contentId, (current) => ({ ...current, groupIds: withTicked(current.groupIds, groupId, ticked) }));

  return {
    state: { phase, dashboard, edits, groupName, groupDescription, busy, success, error },
    open,
    load,
    toggleProfile,
    createGroup,
    archiveGroup,
    toggleMembership,
    saveContentAccess,
    setMode,
    tickUser,
    tickGroup,
  };
}

export type AccessPage = ReturnType<typeof createAccessPage>;
