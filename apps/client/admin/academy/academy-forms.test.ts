import { describe, expect, it } from 'vitest';
import { lessonContent } from '../../content/academy-fixtures';
import { readAcademyAdminDashboard } from '../../library/backend/academy-administration';
import {
  assessmentFormOf,
  assessmentValue,
  canSaveAssessment,
  canSavePath,
  canSaveQualification,
  conditionsNotice,
  gradedTestNote,
  isStableCode,
  keptContentNote,
  lessonFormOf,
  lessonValue,
  newAssessmentForm,
  newPathForm,
  newQualificationForm,
  pathFormOf,
  pathValue,
  qualificationFormOf,
  qualificationValue,
  withAnswerAdded,
  withAnswerLabel,
  withAssessmentPath,
  withConditionAdded,
  withConditionType,
  withPrerequisiteAdded,
  withQuestionAdded,
  withQuestionText,
  withRightAnswer,
  type AssessmentForm,
} from './academy-forms';

const dashboard = readAcademyAdminDashboard({
  paths: [
    { id: 'p1', code: 'bases', title: 'Bases', status: 'published' },
    { id: 'p2', code: 'sons', title: 'Sons', status: 'draft' },
    { id: 'p3', code: 'rites', title: 'Rites', status: 'mystery' },
  ],
  lessons: [
    { id: 'l1', pathId: 'p1', code: 'un', title: 'Un', status: 'published', contentReference: lessonContent('<p>a</p>', { sourceVersion: '4.0.3', extra: 1 }) },
    { id: 'l2', pathId: 'p2', code: 'deux', title: 'Deux', status: 'draft' },
  ],
  assessments: [
    { id: 'quiz', kind: 'practice_quiz', title: 'Quiz', pathId: 'p1' },
    { id: 'test', kind: 'assessment', title: 'Test final', pathId: 'p1' },
  ],
  qualifications: [
    { id: 'q1', name: 'Lecteur', grantMode: 'manual' },
    { id: 'q2', name: 'Officiant', grantMode: 'automatic', conditions: [{ type: 'assessment_passed', assessmentId: 'test', pathId: 'p1' }] },
  ],
  prerequisites: [
    { pathId: 'p2', prerequisitePathId: 'p1', mode: 'required' },
    { pathId: 'p3', prerequisitePathId: 'p2', mode: 'recommended' },
  ],
});

describe('path form', () => {
  it.each([
    ['parcours-1', true],
    ['Parcours-1', false],
    ['1er_parcours', true],
    ['-parcours', false],
    ['_parcours', false],
    ['parcours 1', false],
    ['pāda', false],
    ['', false],
  ])('the code %j is stable: %s', (code, stable) => {
    expect(isStableCode(code)).toBe(stable);
    expect(canSavePath({ ...newPathForm(), code, title: 'Bases' })).toBe(stable);
  });

  it('needs a title besides the code', () => {
    expect(canSavePath({ ...newPathForm(), code: 'bases', title: '  ' })).toBe(false);
  });

  it('loads an existing path with its own prerequisites from the dashboard, and sends it as is', () => {
    const form = pathFormOf(dashboard.paths[1]!, dashboard.prerequisites);
    expect(pathValue(form)).toEqual({ id: 'p2', code: 'sons', title: 'Sons', description: '', status: 'draft', sortOrder: 100, prerequisites: [{ pathId: 'p1', mode: 'required' }] });
    // A status this page does not edit reads as a draft.
    expect(pathFormOf(dashboard.paths[2]!, dashboard.prerequisites).status).toBe('draft');
  });

  it('adds each other path once, as recommended, then nothing', () => {
    let form = pathFormOf(dashboard.paths[0]!, dashboard.prerequisites);
    form = withPrerequisiteAdded(form, dashboard.paths);
    form = withPrerequisiteAdded(form, dashboard.paths);
    expect(form.prerequisites).toEqual([
      { pathId: 'p2', mode: 'recommended' },
      { pathId: 'p3', mode: 'recommended' },
    ]);
    expect(withPrerequisiteAdded(form, dashboard.paths)).toBe(form);

    let fresh = newPathForm();
    for (let turn = 0; turn < 5; turn++) fresh = withPrerequisiteAdded(fresh, dashboard.paths);
    expect(fresh.prerequisites.map((pre) => pre.pathId)).toEqual(['p1', 'p2', 'p3']);
  });
});

describe('lesson form', () => {
  it('sends the stored content back unchanged, and no content for a lesson without one', () => {
    const withContent = lessonFormOf(dashboard.lessons[0]!);
    expect(keptContentNote(withContent)).toBe('Le contenu canonique v4.0.3 sera conservé avec ces métadonnées.');
    expect(lessonValue({ ...withContent, title: 'Un, revu' })).toEqual({
      id: 'l1',
      pathId: 'p1',
      code: 'un',
      title: 'Un, revu',
      summary: '',
      status: 'published',
      sortOrder: 100,
      contentReference: lessonContent('<p>a</p>', { sourceVersion: '4.0.3', extra: 1 }),
    });
    const without = lessonFormOf(dashboard.lessons[1]!);
    expect(keptContentNote(without)).toBeNull();
    expect(lessonValue(without)).not.toHaveProperty('contentReference');
  });
});

describe('assessment form', () => {
  const oneQuestion = (): AssessmentForm => withQuestionAdded({ ...newAssessmentForm(), code: 'quiz', title: 'Quiz', pathId: 'p1' });

  it('adds a question of one point with two empty answers, the first right, and wrong answers after them', () => {
    const form = withAnswerAdded(oneQuestion(), 0);
    expect(form.questions).toEqual([{ prompt: '', explanation: '', points: 1, options: [true, false, false].map((isCorrect) => ({ label: '', isCorrect })) }]);
  });

  it('keeps exactly one right answer per question', () => {
    let form = withQuestionAdded(withAnswerAdded(oneQuestion(), 0));
    form = withRightAnswer(form, 0, 2);
    expect(form.questions[0]!.options.map((option) => option.isCorrect)).toEqual([false, false, true]);
    expect(form.questions[1]!.options.map((option) => option.isCorrect)).toEqual([true, false]);
    form = withRightAnswer(form, 0, 1);
    expect(form.questions[0]!.options.map((option) => option.isCorrect)).toEqual([false, true, false]);
  });

  it.each<[string, (form: AssessmentForm) => AssessmentForm, boolean]>([
    ['a complete quiz', (form) => form, true],
    ['no question', (form) => ({ ...form, questions: [] }), false],
    ['no path', (form) => ({ ...form, pathId: '' }), false],
    ['no code', (form) => ({ ...form, code: ' ' }), false],
    ['a threshold above 100', (form) => ({ ...form, passingPercent: 101 }), false],
    ['an empty prompt', (form) => withQuestionText(form, 0, { prompt: '' }), false],
    ['an empty answer', (form) => withAnswerLabel(form, 0, 1, ''), false],
    ['a question without a right answer', (form) => ({ ...form, questions: [{ ...form.questions[0]!, options: form.questions[0]!.options.map((o) => ({ ...o, isCorrect: false })) }] }), false],
  ])('%s can be saved: %s', (_case, change, savable) => {
    const filled = withAnswerLabel(withAnswerLabel(withQuestionText(oneQuestion(), 0, { prompt: 'Combien ?' }), 0, 0, 'Un'), 0, 1, 'Deux');
    expect(canSaveAssessment(change(filled))).toBe(savable);
  });

  it('loads an existing test without question and option ids, with its status and one right answer', () => {
    const stored = readAcademyAdminDashboard({
      assessments: [
        {
          id: 'test',
          code: 'final',
          kind: 'assessment',
          title: 'Test final',
          pathId: 'p1',
          lessonId: 'l1',
          status: 'published',
          importance: 'required_for_qualification',
          passingPercent: 80,
          questions: [{ id: 'q', prompt: 'Combien ?', explanation: 'Ainsi.', points: 2, options: [{ id: 'a', label: 'Un', isCorrect: true }, { id: 'b', label: 'Deux', is_correct: true }] }],
        },
      ],
    }).assessments[0]!;
    const form = assessmentFormOf(stored);
    expect(gradedTestNote(form)).toBe(true);
    expect(gradedTestNote({ ...form, kind: 'practice_quiz' })).toBe(false);
    expect(gradedTestNote(newAssessmentForm())).toBe(false);
    expect(assessmentValue(form)).toEqual({
      id: 'test',
      code: 'final',
      kind: 'assessment',
      title: 'Test final',
      description: '',
      pathId: 'p1',
      lessonId: 'l1',
      status: 'published',
      importance: 'required_for_qualification',
      passingPercent: 80,
      questions: [{ prompt: 'Combien ?', explanation: 'Ainsi.', points: 2, options: [{ label: 'Un', isCorrect: true }, { label: 'Deux', isCorrect: false }] }],
    });
  });

  it('starts as a draft practice quiz, and forgets a lesson of another path when the path changes', () => {
    expect(assessmentValue(newAssessmentForm())).toMatchObject({ id: '', kind: 'practice_quiz', status: 'draft', importance: 'optional', passingPercent: 70, lessonId: '', questions: [] });
    const attached = { ...newAssessmentForm(), pathId: 'p1', lessonId: 'l1' };
    expect(withAssessmentPath(attached, 'p1', dashboard.lessons).lessonId).toBe('l1');
    expect(withAssessmentPath(attached, 'p2', dashboard.lessons)).toMatchObject({ pathId: 'p2', lessonId: '' });
  });
});

describe('qualification form', () => {
  it('switching a condition from a finished path to a passed test points at the first graded test and clears the path', () => {
    const form = withConditionAdded(newQualificationForm(), dashboard);
    expect(form.conditions).toEqual([{ type: 'path_completed', pathId: 'p1', assessmentId: '', qualificationId: '', lessonId: '' }]);
    expect(withConditionType(form, 0, 'assessment_passed', dashboard).conditions).toEqual([
      { type: 'assessment_passed', pathId: '', assessmentId: 'test', qualificationId: '', lessonId: '' },
    ]);
  });

  it('offers a qualification every qualification but itself, and no target when a type has no candidate', () => {
    const own = qualificationFormOf(dashboard.qualifications[0]!);
    expect(withConditionType(withConditionAdded(own, dashboard), 0, 'qualification_held', dashboard).conditions[0]!.qualificationId).toBe('q2');
    const empty = readAcademyAdminDashboard({ paths: dashboard.paths.map((path) => ({ id: path.id })) });
    expect(withConditionType(withConditionAdded(own, empty), 0, 'lesson_completed', empty).conditions[0]).toEqual({
      type: 'lesson_completed',
      pathId: '',
      assessmentId: '',
      qualificationId: '',
      lessonId: '',
    });
  });

  it.each<[string, 'manual' | 'automatic', number, ReturnType<typeof conditionsNotice>, boolean]>([
    ['manual without condition', 'manual', 0, 'individual', true],
    ['automatic without condition', 'automatic', 0, 'condition_required', false],
    ['automatic with a condition', 'automatic', 1, null, true],
    ['manual with a condition', 'manual', 1, null, true],
  ])('%s: notice %s, savable %s', (_case, grantMode, conditions, notice, savable) => {
    let form = { ...newQualificationForm(), code: 'lecteur', name: 'Lecteur', grantMode };
    for (let n = 0; n < conditions; n++) form = withConditionAdded(form, dashboard);
    expect(conditionsNotice(form)).toBe(notice);
    expect(canSaveQualification(form)).toBe(savable);
  });

  it('sends only the target of each condition’s type, and "" for no group', () => {
    const form = qualificationFormOf(dashboard.qualifications[1]!);
    expect(qualificationValue(form)).toEqual({
      id: 'q2',
      code: '',
      name: 'Officiant',
      description: '',
      category: '',
      active: true,
      grantMode: 'automatic',
      accessGroupId: '',
      transmissionType: 'academy',
      transmissionText: '',
      transmissionPathId: '',
      transmissionAssessmentId: '',
      conditions: [{ type: 'assessment_passed', pathId: '', assessmentId: 'test', qualificationId: '', lessonId: '' }],
    });
  });
});
