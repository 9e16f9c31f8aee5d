// What the academy's administration lists show: the header's counts, the lines of paths, lessons,
// assessments and qualifications, the old contents grouped by origin, the editable visibility of
// each resource, and each qualification's situation for one member with the action it allows.

import type { AcademyPath, Assessment, Qualification } from '../../content/academy-model';
import type {
  AcademyAdminDashboard,
  AcademyMember,
  AcademyResource,
  AdminLesson,
  QualificationGrant,
  ResourcePolicy,
  ResourceVisibility,
} from '../../library/backend/academy-administration';
import { isIndividual } from './academy-forms';

const plural = (n: number, one: string, many: string) => `${n} ${n > 1 ? many : one}`;

export const academyCounts = (dashboard: AcademyAdminDashboard) => ({
  paths: dashboard.paths.length,
  assessments: dashboard.assessments.length,
  qualifications: dashboard.qualifications.length,
});

// ---- rows ---------------------------------------------------------------------------------------

export function pathLine(path: AcademyPath, lessons: readonly AdminLesson[]): string {
  const count = lessons.filter((lesson) => lesson.pathId === path.id).length;
  return `${path.code} · ${path.status} · ${plural(count, 'leçon', 'leçons')}`;
}

export const isArchived = (lesson: AdminLesson) => lesson.status === 'archived';

export const listedLessons = (lessons: readonly AdminLesson[], showArchived: boolean) => (showArchived ? [...lessons] : lessons.filter((lesson) => !isArchived(lesson)));

export function lessonLine(lesson: AdminLesson, paths: readonly AcademyPath[]): string {
  const path = paths.find((candidate) => candidate.id === lesson.pathId);
  return `${path?.title ?? ''} · ${lesson.status}`;
}

export const assessmentLine = (assessment: Assessment) =>
  `${assessment.kind === 'practice_quiz' ? 'Entraînement' : 'Test'} · ${assessment.status} · ${plural(assessment.questions.length, 'question', 'questions')}`;

export const INDIVIDUAL_ATTRIBUTION = 'Attribution individuelle par un administrateur';

export function qualificationLine(qualification: Qualification): string {
  if (isIndividual(qualification)) return INDIVIDUAL_ATTRIBUTION;
  const mode = qualification.grantMode === 'manual' ? 'Attribution humaine' : 'Attribution automatique';
  return `${mode} · ${plural(qualification.conditions.length, 'condition', 'conditions')}`;
}

export const memberLabel = (member: AcademyMember) => `${member.displayName} · ${member.email}`;

// ---- old contents -------------------------------------------------------------------------------

export const LEGACY_PATH_CODE = 'legacy-academy-prototypes';
const PROTOTYPE_TOOLS = new Set(['legacy-mantra-workshop', 'legacy-sound-map']);

export type ArchiveGroupId = 'historical-lessons' | 'mantra-practice' | 'prototype-tools';

export interface ArchiveGroup {
  id: ArchiveGroupId;
  title: string;
  itemType: string;
  origin: string;
  lessons: AdminLesson[];
}

/** The archived lessons by origin: the older paths, and the prototypes kept in the legacy path. */
export function archiveGroups(dashboard: Pick<AcademyAdminDashboard, 'paths' | 'lessons'>): ArchiveGroup[] {
  const legacy = dashboard.paths.find((path) => path.code === LEGACY_PATH_CODE);
  const archived = dashboard.lessons.filter(isArchived);
  const inLegacy = (lesson: AdminLesson) => legacy !== undefined && lesson.pathId === legacy.id;
  return [
    {
      id: 'historical-lessons',
      title: 'Anciennes leçons',
      itemType: 'Ancienne leçon',
      origin: 'Parcours 1 — prototype v4.0.3',
      lessons: archived.filter((lesson) => !inLegacy(lesson)),
    },
    {
      id: 'mantra-practice',
      title: 'Pratique du mantra — prototype',
      itemType: 'Module prototype',
      origin: 'Rubrique Pratique du mantra v4.0.3',
      lessons: archived.filter((lesson) => inLegacy(lesson) && lesson.code.startsWith('legacy-mantra-') && lesson.code !== 'legacy-mantra-workshop'),
    },
    {
      id: 'prototype-tools',
      title: 'Outils / ateliers prototypes',
      itemType: 'Prototype interactif',
      origin: 'Outils autonomes v4.0.3',
      lessons: archived.filter((lesson) => inLegacy(lesson) && PROTOTYPE_TOOLS.has(lesson.code)),
    },
  ];
}

export const archiveCount = (groups: readonly ArchiveGroup[]) => plural(groups.reduce((sum, group) => sum + group.lessons.length, 0), 'archive', 'archives');

// ---- resources ----------------------------------------------------------------------------------

/** The editable copy of every resource's visibility, as the server has it. */
export const resourceEditsOf = (resources: readonly AcademyResource[]): Record<string, ResourceVisibility> =>
  Object.fromEntries(resources.map((resource) => [resource.id, { ...resource.policy }]));

/** This page names no path and no test: the policy explains the path in words. */
export const resourcePolicy = (contentId: string, visibility: ResourceVisibility): ResourcePolicy => ({ contentId, ...visibility });

export const policyQualifications = (qualifications: readonly Qualification[]) => qualifications.filter((qualification) => qualification.active);

// ---- grants -------------------------------------------------------------------------------------

export interface GrantSituation {
  text: string;
  status: 'Détenue' | 'Attribuable' | 'Éligible' | 'Non éligible';
  /** Shown as a problem. */
  problem: boolean;
  /** The button, and whether it can be pressed (busy aside); null for none. */
  action: { kind: 'grant' | 'revoke'; enabled: boolean } | null;
}

export const heldGrant = (grants: readonly QualificationGrant[], userId: string, qualificationId: string) =>
  grants.find((grant) => grant.active && grant.userId === userId && grant.qualificationId === qualificationId);

export const isEligible = (dashboard: Pick<AcademyAdminDashboard, 'eligibilities'>, userId: string, qualificationId: string) =>
  dashboard.eligibilities.some((entry) => entry.userId === userId && entry.qualificationId === qualificationId);

/** Manual, and either individual or met by the member. */
export const isGrantable = (qualification: Qualification, eligible: boolean) => qualification.grantMode === 'manual' && (isIndividual(qualification) || eligible);

/** "12/03/2025"; a date that cannot be read is shown as the backend wrote it. */
export function frenchShortDate(value: string): string {
  const date = new Date(value);
  return value && Number.isFinite(date.getTime()) ? new Intl.DateTimeFormat('fr-FR', { dateStyle: 'short' }).format(date) : value;
}

export function grantSituation(dashboard: Pick<AcademyAdminDashboard, 'grants' | 'eligibilities'>, userId: string, qualification: Qualification): GrantSituation {
  const held = heldGrant(dashboard.grants, userId, qualification.id);
  if (held) return { text: `Détenue depuis ${frenchShortDate(held.grantedAt)} · ${held.origin}`, status: 'Détenue', problem: false, action: { kind: 'revoke', enabled: true } };
  const manual = qualification.grantMode === 'manual';
  if (isIndividual(qualification)) return { text: INDIVIDUAL_ATTRIBUTION, status: 'Attribuable', problem: false, action: { kind: 'grant', enabled: true } };
  if (isEligible(dashboard, userId, qualification.id)) {
    return manual
      ? { text: 'Éligible · validation humaine attendue', status: 'Éligible', problem: false, action: { kind: 'grant', enabled: true } }
      : { text: 'Éligible à l’attribution automatique', status: 'Éligible', problem: false, action: null };
  }
  return { text: 'Conditions non remplies', status: 'Non éligible', problem: true, action: manual ? { kind: 'grant', enabled: false } : null };
}

export const revokeQuestion = (qualification: Pick<Qualification, 'name'>) => `Révoquer « ${qualification.name} » ?`;
