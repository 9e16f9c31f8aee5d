// The academy's definitions and grants as administrators edit them: the dashboard the backend
// answers, the values each save sends, and the calls, every one behind the administration gate.
// The backend validates what it is sent and computes progress and eligibility.

import {
  readAcademyPath,
  readAssessment,
  readLesson,
  readQualification,
  readTransmissionType,
  type AcademyPath,
  type Assessment,
  type AssessmentImportance,
  type AssessmentKind,
  type ConditionType,
  type Lesson,
  type Qualification,
  type TransmissionType,
} from '../../content/academy-model';
import { isRecord, recordsOf as records, textOr as text } from '../../content/json-values';
import { academyErrorMessage } from './academy-refusals';
import { adminCaller, type AdminCallDependencies } from './admin-calls';

export type EditorialStatus = 'draft' | 'published' | 'archived';
export type PrerequisiteMode = 'recommended' | 'required';
export type ResourceMode = 'locked' | 'hidden';

/** A lesson of every status, with its content reference exactly as the backend sent it, to be sent back so. */
export interface AdminLesson extends Lesson {
  storedContent?: unknown;
}

export interface PrerequisiteLink {
  pathId: string;
  prerequisitePathId: string;
  mode: PrerequisiteMode;
}

export interface QualificationGrant {
  id: string;
  userId: string;
  qualificationId: string;
  grantedAt: string;
  origin: string;
  active: boolean;
  revokedAt?: string;
}

export interface Eligibility {
  userId: string;
  qualificationId: string;
}

export interface AcademyMember {
  id: string;
  displayName: string;
  email: string;
}

export interface AcademyGroup {
  id: string;
  name: string;
  archived: boolean;
}

export interface ResourceVisibility {
  mode: ResourceMode;
  /** '' for none. */
  qualificationId: string;
  pathType: TransmissionType;
  message: string;
}

export interface AcademyResource {
  id: string;
  title: string;
  policy: ResourceVisibility;
}

export interface AcademyAdminDashboard {
  paths: AcademyPath[];
  lessons: AdminLesson[];
  assessments: Assessment[];
  qualifications: Qualification[];
  prerequisites: PrerequisiteLink[];
  grants: QualificationGrant[];
  eligibilities: Eligibility[];
  profiles: AcademyMember[];
  groups: AcademyGroup[];
  resources: AcademyResource[];
}

// ---- values sent by the saves -------------------------------------------------------------------

export interface PathValue {
  /** '' for a new path. */
  id: string;
  code: string;
  title: string;
  description: string;
  status: EditorialStatus;
  sortOrder: number;
  prerequisites: Array<{ pathId: string; mode: PrerequisiteMode }>;
}

export interface LessonValue {
  id: string;
  pathId: string;
  code: string;
  title: string;
  summary: string;
  status: EditorialStatus;
  sortOrder: number;
  /** The lesson content as loaded, unchanged; absent for a lesson without one. */
  contentReference?: unknown;
}

export interface AssessmentValue {
  id: string;
  code: string;
  kind: AssessmentKind;
  title: string;
  description: string;
  pathId: string;
  /** '' for none. */
  lessonId: string;
  status: string;
  importance: AssessmentImportance;
  passingPercent: number;
  /** Questions and options go without ids: the backend numbers them again at each save. */
  questions: Array<{ prompt: string; explanation: string; points: number; options: Array<{ label: string; isCorrect: boolean }> }>;
}

/** Only the id that matches the type is set; the others are ''. */
export interface ConditionValue {
  type: ConditionType;
  pathId: string;
  assessmentId: string;
  qualificationId: string;
  lessonId: string;
}

export interface QualificationValue {
  id: string;
  code: string;
  name: string;
  description: string;
  category: string;
  active: boolean;
  grantMode: 'automatic' | 'manual';
  /** '' for none. */
  accessGroupId: string;
  transmissionType: TransmissionType;
  transmissionText: string;
  transmissionPathId: string;
  transmissionAssessmentId: string;
  conditions: ConditionValue[];
}

export interface ResourcePolicy extends ResourceVisibility {
  contentId: string;
  /** '' or absent for none. */
  pathId?: string;
  assessmentId?: string;
}

// ---- reading the dashboard ----------------------------------------------------------------------

type Raw = Record<string, unknown>;
const asRaw = (value: unknown): Raw => (isRecord(value) ? value : {});
/** The camelCase field, else its snake_case spelling. */
const either = (raw: Raw, camel: string, snake: string) => text(raw[camel] !== undefined ? raw[camel] : raw[snake]);

function readAdminLesson(raw: Raw): AdminLesson {
  const lesson: AdminLesson = readLesson(raw);
  const stored = raw.contentReference !== undefined ? raw.contentReference : raw.content_reference;
  if (stored !== undefined && stored !== null) lesson.storedContent = stored;
  return lesson;
}

function readGrant(raw: Raw): QualificationGrant {
  const grant: QualificationGrant = {
    id: text(raw.id),
    userId: either(raw, 'userId', 'user_id'),
    qualificationId: either(raw, 'qualificationId', 'qualification_id'),
    grantedAt: either(raw, 'grantedAt', 'granted_at'),
    origin: text(raw.origin),
    active: raw.active === true,
  };
  const revokedAt = either(raw, 'revokedAt', 'revoked_at');
  if (revokedAt) grant.revokedAt = revokedAt;
  return grant;
}

function readResource(raw: Raw): AcademyResource {
  const policy = asRaw(raw.policy);
  return {
    id: text(raw.id),
    title: text(raw.title),
    policy: {
      mode: policy.mode === 'hidden' ? 'hidden' : 'locked',
      qualificationId: text(policy.qualification_id),
      pathType: readTransmissionType(policy.path_type),
      message: text(policy.user_message),
    },
  };
}

/** The dashboard as the backend answers it: paths, lessons, assessments and qualifications read as the member's academy reads them. */
export function readAcademyAdminDashboard(answer: unknown): AcademyAdminDashboard {
  const raw = asRaw(answer);
  return {
    paths: records(raw.paths).map(readAcademyPath),
    lessons: records(raw.lessons).map(readAdminLesson),
    assessments: records(raw.assessments).map(readAssessment),
    qualifications: records(raw.qualifications).map(readQualification),
    prerequisites: records(raw.prerequisites).map((link) => ({
      pathId: either(link, 'pathId', 'path_id'),
      prerequisitePathId: either(link, 'prerequisitePathId', 'prerequisite_path_id'),
      mode: link.mode === 'required' ? 'required' : 'recommended',
    })),
    grants: records(raw.grants).map(readGrant),
    eligibilities: records(raw.eligibilities).map((entry) => ({ userId: text(entry.userId), qualificationId: text(entry.qualificationId) })),
    profiles: records(raw.profiles).map((profile) => ({ id: text(profile.id), displayName: text(profile.displayName), email: text(profile.email) })),
    groups: records(raw.groups).map((group) => ({ id: text(group.id), name: text(group.name), archived: group.archived === true })),
    resources: records(raw.resources).map(readResource),
  };
}

// ---- the calls ----------------------------------------------------------------------------------

export interface AcademyAdministration {
  loadAdminDashboard(): Promise<AcademyAdminDashboard>;
  /** Each save answers the saved id. */
  savePath(value: PathValue): Promise<string>;
  saveLesson(value: LessonValue): Promise<string>;
  saveAssessment(value: AssessmentValue): Promise<string>;
  saveQualification(value: QualificationValue): Promise<string>;
  setQualificationGrant(userId: string, qualificationId: string, enabled: boolean, origin?: string, note?: string): Promise<void>;
  setResourcePolicy(policy: ResourcePolicy): Promise<void>;
}

const orNull = (id: string | undefined) => (id ? id : null);

export function createAcademyAdministration(deps: AdminCallDependencies): AcademyAdministration {
  const admin = adminCaller(deps, academyErrorMessage);
  const save = async (name: string, value: object) => text(await admin(name, { p_value: value }));
  return {
    loadAdminDashboard: async () => readAcademyAdminDashboard(await admin('get_academy_admin_dashboard')),
    savePath: (value) => save('admin_save_academy_path', value),
    saveLesson: (value) => save('admin_save_academy_lesson', value),
    saveAssessment: (value) => save('admin_save_academy_assessment', value),
    saveQualification: (value) => save('admin_save_qualification', value),
    setQualificationGrant: async (userId, qualificationId, enabled, origin = 'manual', note = '') => {
      await admin('admin_set_qualification_grant', {
        p_user_id: userId,
        p_qualification_id: qualificationId,
        p_enabled: enabled,
        p_origin: origin,
        p_note: note,
      });
    },
    setResourcePolicy: async (policy) => {
      await admin('admin_set_academy_resource_policy', {
        p_content_id: policy.contentId,
        p_mode: policy.mode,
        p_qualification_id: orNull(policy.qualificationId),
        p_path_type: policy.pathType,
        p_message: policy.message ?? '',
        p_path_id: orNull(policy.pathId),
        p_assessment_id: orNull(policy.assessmentId),
      });
    },
  };
}
