// Who may read the official contents: profiles, access groups and each content's visibility, as
// the backend keeps them. Every administration call passes the administration gate first.

import { recordsOf as records, textOr as text } from '../../content/json-values';
import { adminCaller, type AdminCallDependencies } from './admin-calls';
import { accessErrorMessage, readAccessProfile, type AccessProfile } from './profile';

export type ProfileStatus = 'active' | 'suspended';
export type ContentVisibility = 'all_authenticated' | 'restricted';

export interface AccessDashboardProfile {
  id: string;
  email: string;
  displayName: string;
  status: ProfileStatus;
  updatedAt: string;
}

export interface AccessGroup {
  id: string;
  name: string;
  description: string;
  archived: boolean;
  updatedAt: string;
}

export interface GroupMembership {
  groupId: string;
  userId: string;
}

export interface ContentAccess {
  id: string;
  title: string;
  mode: ContentVisibility;
  directUserIds: string[];
  groupIds: string[];
}

export interface AccessDashboard {
  profiles: AccessDashboardProfile[];
  groups: AccessGroup[];
  memberships: GroupMembership[];
  contents: ContentAccess[];
}

export { NOT_CONFIGURED } from './admin-calls';

type Raw = Record<string, unknown>;
const texts = (value: unknown) => (Array.isArray(value) ? value.filter((item): item is string => typeof item === 'string') : []);

/** The dashboard as the backend answers it; missing lists read as empty, missing texts as "". */
export function readAccessDashboard(answer: unknown): AccessDashboard {
  const raw = (typeof answer === 'object' && answer !== null ? answer : {}) as Raw;
  return {
    profiles: records(raw.profiles).map((profile) => ({
      id: text(profile.id),
      email: text(profile.email),
      displayName: text(profile.displayName),
      status: profile.status === 'suspended' ? 'suspended' : 'active',
      updatedAt: text(profile.updatedAt),
    })),
    groups: records(raw.groups).map((group) => ({
      id: text(group.id),
      name: text(group.name),
      description: text(group.description),
      archived: group.archived === true,
      updatedAt: text(group.updatedAt),
    })),
    memberships: records(raw.memberships).map((membership) => ({ groupId: text(membership.groupId), userId: text(membership.userId) })),
    contents: records(raw.contents).map((content) => ({
      id: text(content.id),
      title: text(content.title),
      mode: content.mode === 'restricted' ? 'restricted' : 'all_authenticated',
      directUserIds: texts(content.directUserIds),
      groupIds: texts(content.groupIds),
    })),
  };
}

export interface AccessAdministration {
  /** The signed-in member's own profile; null when the account has none. */
  loadCurrentProfile(): Promise<AccessProfile | null>;
  loadDashboard(): Promise<AccessDashboard>;
  updateProfile(userId: string, displayName: string, status: ProfileStatus): Promise<void>;
  /** Answers the new group's id. */
  createGroup(name: string, description: string): Promise<string>;
  updateGroup(groupId: string, name: string, description: string, archived: boolean): Promise<void>;
  setGroupMembership(groupId: string, userId: string, enabled: boolean): Promise<void>;
  setContentAccess(contentId: string, visibility: ContentVisibility, userIds: readonly string[], groupIds: readonly string[]): Promise<void>;
}

export type AccessAdministrationDependencies = AdminCallDependencies;

export function createAccessAdministration(deps: AccessAdministrationDependencies): AccessAdministration {
  const admin = adminCaller(deps, accessErrorMessage);

  return {
    loadCurrentProfile: async () => readAccessProfile(await admin('get_my_access_profile', {}, false)),
    loadDashboard: async () => readAccessDashboard(await admin('get_access_admin_dashboard')),
    updateProfile: async (userId, displayName, status) => {
      await admin('admin_update_access_profile', { p_user_id: userId, p_display_name: displayName, p_status: status });
    },
    createGroup: async (name, description) => text(await admin('admin_create_access_group', { p_name: name, p_description: description })),
    updateGroup: async (groupId, name, description, archived) => {
      await admin('admin_update_access_group', { p_group_id: groupId, p_name: name, p_description: description, p_archived: archived });
    },
    setGroupMembership: async (groupId, userId, enabled) => {
      await admin('admin_set_group_membership', { p_group_id: groupId, p_user_id: userId, p_enabled: enabled });
    },
    setContentAccess: async (contentId, visibility, userIds, groupIds) => {
      await admin('admin_set_content_access', { p_content_id: contentId, p_visibility: visibility, p_user_ids: [...userIds], p_group_ids: [...groupIds] });
    },
  };
}
