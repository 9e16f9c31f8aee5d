import { describe, expect, it } from 'vitest';
import { lessonContent } from '../../content/academy-fixtures';
import { createAcademyAdministration, readAcademyAdminDashboard, type AcademyAdministration, type AssessmentValue } from './academy-administration';
import { fakeAdminBackend, itGatesEveryCall, type AdminCallCase, type FakeAdminBackendOptions } from './fake-admin-backend';

describe('academy administration dashboard reader', () => {
  it('reads links and grants under either spelling, and the records as the member’s academy does', () => {
    const dashboard = readAcademyAdminDashboard({
      paths: [{ id: 'p1', code: 'bases', sort_order: 3, status: 'published' }],
      lessons: [
        { id: 'l1', path_id: 'p1', status: 'archived', content_reference: lessonContent('<p>a</p>', { note: 'gardée' }) },
        { id: 'l2', pathId: 'p1', contentReference: { schema: 'autre' } },
        { id: 'l3', pathId: 'p1', contentReference: null },
      ],
      assessments: [{ id: 'a1', passing_percent: 80, lesson_id: 'l1', questions: [{ id: 'q', options: [{ id: 'o', is_correct: true }] }] }],
      qualifications: [{ id: 'q1', grant_mode: 'manual', access_group_id: 'g1', conditions: [{ type: 'lesson_completed', lesson_id: 'l1' }] }],
      prerequisites: [
        { pathId: 'p2', prerequisitePathId: 'p1', mode: 'required' },
        { path_id: 'p3', prerequisite_path_id: 'p1', mode: 'conseillé' },
      ],
      grants: [
        { id: 'g', user_id: 'u1', qualification_id: 'q1', granted_at: '2025-03-12T09:00:00Z', origin: 'manual', active: true },
        { id: 'h', userId: 'u2', qualificationId: 'q1', grantedAt: 't', origin: 'automatic', active: 'true', revoked_at: 't2' },
      ],
      eligibilities: [{ userId: 'u1', qualificationId: 'q1' }],
      profiles: [{ id: 'u1', displayName: 'Asha', email: 'asha@quillore.test' }],
      groups: [{ id: 'g1', name: 'Pilote', archived: true }, { id: 'g2', name: 'Saṅgha', archived: 'yes' }],
      resources: [
        { id: 'c1', title: 'Rudram', policy: { mode: 'hidden', qualification_id: 'q1', path_type: 'teacher_validation', user_message: 'Après le stage.' } },
        { id: 'c2', title: 'Pūjā', policy: { mode: 'public', path_type: 'online' } },
        { id: 'c3', title: 'Sans politique' },
      ],
    });
    expect(dashboard.paths[0]).toMatchObject({ id: 'p1', code: 'bases', sortOrder: 3, status: 'published' });
    expect(dashboard.lessons.map((lesson) => [lesson.pathId, lesson.status, lesson.contentReference?.sourceVersion])).toEqual([
      ['p1', 'archived', '1'],
      ['p1', '', undefined],
      ['p1', '', undefined],
    ]);
    // What the backend stored goes back untouched, even what this client does not read.
    expect(dashboard.lessons.map((lesson) => lesson.storedContent)).toEqual([lessonContent('<p>a</p>', { note: 'gardée' }), { schema: 'autre' }, undefined]);
    expect(dashboard.assessments[0]).toMatchObject({ passingPercent: 80, lessonId: 'l1' });
    expect(dashboard.assessments[0]!.questions[0]!.options[0]!.isCorrect).toBe(true);
    expect(dashboard.qualifications[0]).toMatchObject({ grantMode: 'manual', accessGroupId: 'g1', conditions: [{ type: 'lesson_completed', lessonId: 'l1' }] });
    expect(dashboard.prerequisites).toEqual([
      { pathId: 'p2', prerequisitePathId: 'p1', mode: 'required' },
      { pathId: 'p3', prerequisitePathId: 'p1', mode: 'recommended' },
    ]);
    expect(dashboard.grants).toEqual([
      { id: 'g', userId: 'u1', qualificationId: 'q1', grantedAt: '2025-03-12T09:00:00Z', origin: 'manual', active: true },
      { id: 'h', userId: 'u2', qualificationId: 'q1', grantedAt: 't', origin: 'automatic', active: false, revokedAt: 't2' },
    ]);
    expect(dashboard.eligibilities).toEqual([{ userId: 'u1', qualificationId: 'q1' }]);
    expect(dashboard.profiles).toEqual([{ id: 'u1', displayName: 'Asha', email: 'asha@quillore.test' }]);
    expect(dashboard.groups.map((group) => group.archived)).toEqual([true, false]);
    expect(dashboard.resources.map((resource) => resource.policy)).toEqual([
      { mode: 'hidden', qualificationId: 'q1', pathType: 'teacher_validation', message: 'Après le stage.' },
      { mode: 'locked', qualificationId: '', pathType: 'academy', message: '' },
      { mode: 'locked', qualificationId: '', pathType: 'academy', message: '' },
    ]);
  });

  it.each([
    ['no answer', null],
    ['not an object', 'oops'],
    ['lists of another type, and entries that are not records', { paths: {}, lessons: 'x', grants: [1, null, 'g'], profiles: [[]] }],
  ])('reads %s as an empty dashboard', (_case, answer) => {
    expect(readAcademyAdminDashboard(answer)).toEqual({
      paths: [],
      lessons: [],
      assessments: [],
      qualifications: [],
      prerequisites: [],
      grants: [],
      eligibilities: [],
      profiles: [],
      groups: [],
      resources: [],
    });
  });
});

describe('academy administration service', () => {
  function setup(options: FakeAdminBackendOptions = {}) {
    const { deps, log, sent } = fakeAdminBackend(options);
    return { service: createAcademyAdministration(deps), log, sent };
  }

  const path = { id: '', code: 'bases', title: 'Bases', description: '', status: 'draft' as const, sortOrder: 100, prerequisites: [{ pathId: 'p0', mode: 'required' as const }] };
  const lesson = { id: 'l1', pathId: 'p1', code: 'un', title: 'Un', summary: '', status: 'published' as const, sortOrder: 1, contentReference: { schema: 'x' } };
  const assessment: AssessmentValue = {
    id: '',
    code: 'quiz',
    kind: 'practice_quiz',
    title: 'Quiz',
    description: '',
    pathId: 'p1',
    lessonId: '',
    status: 'draft',
    importance: 'optional',
    passingPercent: 70,
    questions: [{ prompt: 'Q', explanation: '', points: 1, options: [{ label: 'A', isCorrect: true }] }],
  };
  const qualification = {
    id: '',
    code: 'q',
    name: 'Q',
    description: '',
    category: '',
    active: true,
    grantMode: 'manual' as const,
    accessGroupId: '',
    transmissionType: 'academy' as const,
    transmissionText: '',
    transmissionPathId: '',
    transmissionAssessmentId: '',
    conditions: [],
  };

  const calls: Array<AdminCallCase<AcademyAdministration>> = [
    ['loadAdminDashboard', (s) => s.loadAdminDashboard(), 'get_academy_admin_dashboard', {}],
    ['savePath', (s) => s.savePath(path), 'admin_save_academy_path', { p_value: path }],
    ['saveLesson', (s) => s.saveLesson(lesson), 'admin_save_academy_lesson', { p_value: lesson }],
    ['saveAssessment', (s) => s.saveAssessment(assessment), 'admin_save_academy_assessment', { p_value: assessment }],
    ['saveQualification', (s) => s.saveQualification(qualification), 'admin_save_qualification', { p_value: qualification }],
    [
      'setQualificationGrant',
      (s) => s.setQualificationGrant('u1', 'q1', true),
      'admin_set_qualification_grant',
      { p_user_id: 'u1', p_qualification_id: 'q1', p_enabled: true, p_origin: 'manual', p_note: '' },
    ],
    [
      'setResourcePolicy',
      (s) => s.setResourcePolicy({ contentId: 'c1', mode: 'locked', qualificationId: '', pathType: 'academy', message: '' }),
      'admin_set_academy_resource_policy',
      { p_content_id: 'c1', p_mode: 'locked', p_qualification_id: null, p_path_type: 'academy', p_message: '', p_path_id: null, p_assessment_id: null },
    ],
  ];

  itGatesEveryCall(createAcademyAdministration, calls);

  it.each([
    ['ERROR: editorial role required: admin', 'Ton compte ne possède pas le rôle administrateur.'],
    ['grant refused: user is not eligible', 'Cette personne ne remplit pas encore toutes les conditions.'],
    ['automatic qualification requires at least one condition', 'Une qualification automatique doit avoir au moins une condition.'],
    ['academy path code already exists', 'academy path code already exists'],
  ])('says the refusal "%s" as "%s"', async (refusal, shown) => {
    const { service } = setup({ refusal });
    await expect(service.setQualificationGrant('u1', 'q1', true)).rejects.toThrow(shown);
  });

  it('answers the saved id, sends a chosen qualification, message, path and test, and a revocation’s origin and note', async () => {
    expect(await setup({ answer: 'p9' }).service.savePath(path)).toBe('p9');
    const { service, sent } = setup();
    await service.setResourcePolicy({ contentId: 'c1', mode: 'hidden', qualificationId: 'q1', pathType: 'assessment', message: 'Après le test.', pathId: 'p1', assessmentId: 'a1' });
    await service.setQualificationGrant('u1', 'q1', false, 'manual', 'Erreur de saisie');
    expect(sent).toEqual([
      [
        'admin_set_academy_resource_policy',
        { p_content_id: 'c1', p_mode: 'hidden', p_qualification_id: 'q1', p_path_type: 'assessment', p_message: 'Après le test.', p_path_id: 'p1', p_assessment_id: 'a1' },
      ],
      ['admin_set_qualification_grant', { p_user_id: 'u1', p_qualification_id: 'q1', p_enabled: false, p_origin: 'manual', p_note: 'Erreur de saisie' }],
    ]);
  });
});
