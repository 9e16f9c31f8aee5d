import { describe, expect, it } from 'vitest';
import type { Qualification } from '../../content/academy-model';
import { readAcademyAdminDashboard } from '../../library/backend/academy-administration';
import {
  archiveCount,
  archiveGroups,
  assessmentLine,
  frenchShortDate,
  grantSituation,
  isGrantable,
  lessonLine,
  listedLessons,
  pathLine,
  qualificationLine,
  resourcePolicy,
} from './academy-lists';

const lesson = (id: string, pathId: string, code: string, status = 'archived') => ({ id, pathId, code, title: `Leçon ${id}`, status });

const dashboard = readAcademyAdminDashboard({
  paths: [
    { id: 'p1', code: 'bases', title: 'Bases', status: 'published' },
    { id: 'legacy', code: 'legacy-academy-prototypes', title: 'Prototypes', status: 'archived' },
  ],
  lessons: [
    lesson('l1', 'p1', 'un', 'published'),
    lesson('l2', 'p1', 'ancienne'),
    lesson('m1', 'legacy', 'legacy-mantra-japa'),
    lesson('m2', 'legacy', 'legacy-mantra-workshop'),
    lesson('m3', 'legacy', 'legacy-sound-map'),
    lesson('m4', 'legacy', 'legacy-other'),
    lesson('m5', 'legacy', 'legacy-mantra-draft', 'draft'),
  ],
  assessments: [
    { id: 'quiz', kind: 'practice_quiz', status: 'published', questions: [{}] },
    { id: 'test', kind: 'assessment', status: 'draft', questions: [{}, {}] },
  ],
  qualifications: [
    { id: 'individual', name: 'Lecteur', grantMode: 'manual' },
    { id: 'manual', name: 'Officiant', grantMode: 'manual', conditions: [{ type: 'path_completed', pathId: 'p1' }] },
    { id: 'automatic', name: 'Pratiquant', grantMode: 'automatic', conditions: [{ type: 'path_completed', pathId: 'p1' }, { type: 'lesson_completed', lessonId: 'l1' }] },
  ],
  grants: [
    { id: 'g1', userId: 'u1', qualificationId: 'individual', grantedAt: '2025-03-12T12:00:00Z', origin: 'manual', active: true },
    { id: 'g2', userId: 'u2', qualificationId: 'individual', grantedAt: '2025-01-02T12:00:00Z', origin: 'manual', active: false, revokedAt: '2025-02-01' },
  ],
  eligibilities: [
    { userId: 'u1', qualificationId: 'manual' },
    { userId: 'u1', qualificationId: 'automatic' },
  ],
});
const [individual, manual, automatic] = dashboard.qualifications as [Qualification, Qualification, Qualification];

describe('rows', () => {
  it('counts a path’s lessons of every status, and names a lesson’s path', () => {
    expect(pathLine(dashboard.paths[0]!, dashboard.lessons)).toBe('bases · published · 2 leçons');
    expect(lessonLine(dashboard.lessons[0]!, dashboard.paths)).toBe('Bases · published');
  });

  it('tells practice quizzes from graded tests', () => {
    expect(dashboard.assessments.map(assessmentLine)).toEqual(['Entraînement · published · 1 question', 'Test · draft · 2 questions']);
  });

  it('says how each qualification is granted', () => {
    expect(dashboard.qualifications.map(qualificationLine)).toEqual([
      'Attribution individuelle par un administrateur',
      'Attribution humaine · 1 condition',
      'Attribution automatique · 2 conditions',
    ]);
  });

  it('lists archived lessons only when asked to', () => {
    expect(listedLessons(dashboard.lessons, false).map((entry) => entry.id)).toEqual(['l1', 'm5']);
    expect(listedLessons(dashboard.lessons, true)).toHaveLength(7);
  });
});

describe('old contents', () => {
  it('groups archived lessons by origin, the prototypes by their codes in the legacy path', () => {
    const groups = archiveGroups(dashboard);
    expect(groups.map((group) => [group.id, group.title, group.itemType, group.origin, group.lessons.map((entry) => entry.id)])).toEqual([
      ['historical-lessons', 'Anciennes leçons', 'Ancienne leçon', 'Parcours 1 — prototype v4.0.3', ['l2']],
      ['mantra-practice', 'Pratique du mantra — prototype', 'Module prototype', 'Rubrique Pratique du mantra v4.0.3', ['m1']],
      ['prototype-tools', 'Outils / ateliers prototypes', 'Prototype interactif', 'Outils autonomes v4.0.3', ['m2', 'm3']],
    ]);
    expect(archiveCount(groups)).toBe('4 archives');
  });

  it('counts every archived lesson as an old lesson when there is no legacy path', () => {
    const groups = archiveGroups({ paths: [], lessons: dashboard.lessons });
    expect(groups.map((group) => group.lessons.length)).toEqual([5, 0, 0]);
  });
});

describe('grants', () => {
  it.each([
    ['held', 'u1', individual, { text: 'Détenue depuis 12/03/2025 · manual', status: 'Détenue', problem: false, action: { kind: 'revoke', enabled: true } }],
    ['individual, its grant revoked', 'u2', individual, { text: 'Attribution individuelle par un administrateur', status: 'Attribuable', problem: false, action: { kind: 'grant', enabled: true } }],
    ['eligible, manual', 'u1', manual, { text: 'Éligible · validation humaine attendue', status: 'Éligible', problem: false, action: { kind: 'grant', enabled: true } }],
    ['eligible, automatic', 'u1', automatic, { text: 'Éligible à l’attribution automatique', status: 'Éligible', problem: false, action: null }],
    ['not eligible, manual', 'u2', manual, { text: 'Conditions non remplies', status: 'Non éligible', problem: true, action: { kind: 'grant', enabled: false } }],
    ['not eligible, automatic', 'u2', automatic, { text: 'Conditions non remplies', status: 'Non éligible', problem: true, action: null }],
  ])('%s', (_case, userId, qualification, situation) => {
    expect(grantSituation(dashboard, userId, qualification)).toEqual(situation);
  });

  it('grants a manual qualification to an eligible member or an individual one to anybody, never an automatic one', () => {
    expect([isGrantable(individual, false), isGrantable(manual, false), isGrantable(manual, true), isGrantable(automatic, true)]).toEqual([true, false, true, false]);
  });

  it('shows a date it cannot read as the backend wrote it', () => {
    expect(frenchShortDate('2025-12-01T12:00:00Z')).toBe('01/12/2025');
    expect(frenchShortDate('hier')).toBe('hier');
  });
});

describe('resources', () => {
  it('names no path and no test in a policy', () => {
    expect(resourcePolicy('c1', { mode: 'hidden', qualificationId: '', pathType: 'academy', message: '' })).toEqual({
      contentId: 'c1',
      mode: 'hidden',
      qualificationId: '',
      pathType: 'academy',
      message: '',
    });
  });
});
