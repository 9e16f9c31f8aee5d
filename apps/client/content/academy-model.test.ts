import { describe, expect, it } from 'vitest';
import { readAcademy, readAssessmentResult, readLessonContent, readLessonProgressResult } from './academy-model';
import { lessonContent } from './academy-fixtures';

const onePath = (path: Record<string, unknown>) => readAcademy({ paths: [path] }).paths[0]!;

describe('reading the academy answer', () => {
  it('fills every default of a bare answer', () => {
    expect(readAcademy(null)).toEqual({ paths: [], capsules: [], qualifications: [], lockedResources: [] });
    const path = onePath({ id: 'p', lessons: [{ id: 'l', sortOrder: 'x' }], assessments: [{ id: 'a', questions: [{ options: [{ id: 'o' }] }] }] });
    expect(path).toMatchObject({ title: '', status: '', sortOrder: 100, completed: false, prerequisites: [] });
    expect(path.lessons[0]).toEqual({ id: 'l', code: '', title: '', summary: '', sortOrder: 100, status: '', progress: 'not_started' });
    expect(path.assessments[0]).toMatchObject({ kind: 'assessment', importance: 'optional', passingPercent: 70, version: 1, passed: false });
    expect(path.assessments[0]).not.toHaveProperty('bestScore');
    expect(path.assessments[0]!.questions[0]).toEqual({ prompt: '', explanation: '', points: 1, sortOrder: 100, options: [{ id: 'o', label: '', isCorrect: false, sortOrder: 100 }] });
  });

  it('reads the snake_case columns and folds unknown values to their fallbacks', () => {
    const academy = readAcademy({
      paths: [
        {
          id: 'p',
          sort_order: '7',
          prerequisites: [{ prerequisite_path_id: 'p0', mode: 'optional', completed: 'true' }],
          lessons: [{ id: 'l', path_id: 'p', completed_at: '2026-01-01', progress: 'done', content_reference: lessonContent('<p/>') }],
          assessments: [{ id: 'a', kind: 'practice_quiz', importance: 'mandatory', passing_percent: 80, bestScore: 0, questions: [{ options: [{ id: 'o', is_correct: true }] }] }],
        },
      ],
      capsules: [{ id: 'c', lesson_id: 'l', lesson_code: 'L', path_id: 'p', source_id: 's', source_sha256: 'd', kind: 'encadré' }],
      qualifications: [
        { id: 'q', active: false, grant_mode: 'manual', transmission_type: 'online', conditions: [{ type: 'other', required_qualification_id: 'q0', sort_order: 2 }] },
      ],
      lockedResources: [{ contentId: 'x', mode: 'hidden', pathType: 'teacher_validation' }],
    });
    const path = academy.paths[0]!;
    expect(path.sortOrder).toBe(7);
    expect(path.prerequisites).toEqual([{ pathId: 'p0', mode: 'recommended', completed: false }]);
    expect(path.lessons[0]).toMatchObject({ pathId: 'p', completedAt: '2026-01-01', progress: 'not_started', contentReference: { html: '<p/>' } });
    expect(path.assessments[0]).toMatchObject({ kind: 'practice_quiz', importance: 'optional', passingPercent: 80, bestScore: 0 });
    expect(path.assessments[0]!.questions[0]!.options[0]!.isCorrect).toBe(true);
    expect(academy.capsules[0]).toMatchObject({ lessonId: 'l', lessonCode: 'L', pathId: 'p', sourceId: 's', sourceSha256: 'd', kind: 'complement' });
    expect(academy.qualifications[0]).toMatchObject({ active: false, grantMode: 'manual', transmissionType: 'academy' });
    expect(academy.qualifications[0]!.conditions).toEqual([{ type: 'path_completed', qualificationId: 'q0', sortOrder: 2 }]);
    expect(academy.lockedResources[0]).toMatchObject({ mode: 'locked', pathType: 'teacher_validation' });
  });

  it.each([
    ['another schema', { schema: 'vorameline.document' }],
    ['a later version', { version: 2 }],
    ['no text', { html: 12 }],
  ])('drops a lesson content with %s', (_, change) => {
    expect(readLessonContent({ ...lessonContent('<p/>'), ...change })).toBeUndefined();
  });

  it('reads the results of the two writes strictly', () => {
    expect(readLessonProgressResult({ lessonId: 'l', completed: 'true', pathCompleted: true })).toEqual({ lessonId: 'l', completed: false, pathCompleted: true });
    expect(readAssessmentResult({ scorePercent: 'n/a', kind: 'exam', feedback: [{ questionId: 'q', correct: 1 }] })).toEqual({
      attemptId: '',
      scorePercent: 0,
      passed: false,
      kind: 'assessment',
      guidance: '',
      feedback: [{ questionId: 'q', correct: false, correctOptionId: '', explanation: '' }],
    });
    expect(readAssessmentResult({ scorePercent: '33.33' }).scorePercent).toBe(33.33);
  });
});
