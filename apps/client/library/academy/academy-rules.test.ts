import { describe, expect, it } from 'vitest';
import { readAcademy, readAssessmentResult } from '../../content/academy-model';
import { sampleAcademy } from './academy-fixtures';
import {
  canSubmitQuiz,
  currentLesson,
  EMPTY_SELECTION,
  feedbackRows,
  filterCapsules,
  isPathLocked,
  lessonStatus,
  overallProgress,
  pathSummaries,
  pathStatus,
  prerequisiteLine,
  quizCountLine,
  resultLines,
  selectTarget,
} from './academy-rules';

const academy = sampleAcademy();
const p1 = academy.paths[0]!;
const quiz = p1.assessments[0]!;

describe('progress', () => {
  it('counts completed lessons over every path, rounded', () => {
    expect(overallProgress(academy)).toEqual({ percent: '25 %', barLabel: '1 leçon terminée sur 4', completed: 1, total: 4 });
    expect(overallProgress(readAcademy({ paths: [{ id: 'p', lessons: [] }] }))).toBeNull();
    expect(pathSummaries(academy)).toEqual([
      { id: 'p1', title: 'Premier parcours', completed: false, completedLessons: 1, totalLessons: 3 },
      { id: 'p2', title: 'Second parcours', completed: false, completedLessons: 0, totalLessons: 1 },
    ]);
  });

  it('calls the first unfinished lesson current, and the last one once all are done', () => {
    expect(p1.lessons.map((lesson) => lessonStatus(p1, lesson))).toEqual(['Terminée', 'Leçon actuelle', 'À étudier']);
    const done = { ...p1, completed: true, lessons: p1.lessons.map((lesson) => ({ ...lesson, progress: 'completed' as const })) };
    expect(currentLesson(done)?.id).toBe('l3');
    expect([pathStatus(p1), pathStatus(done)]).toEqual(['1/3', 'Terminé']);
  });

  it.each([
    ['a required prerequisite not completed', [{ mode: 'required', completed: false }], true],
    ['a required prerequisite completed', [{ mode: 'required', completed: true }], false],
    ['only recommended prerequisites', [{ mode: 'recommended', completed: false }, { mode: 'souhaité', completed: false }], false],
  ])('a path with %s is locked: %s', (_, prerequisites, locked) => {
    const path = readAcademy({ paths: [{ id: 'p', prerequisites: prerequisites.map((pre) => ({ pathId: 'x', ...pre })) }] }).paths[0]!;
    expect(isPathLocked(path)).toBe(locked);
  });

  it('words prerequisites', () => {
    expect(prerequisiteLine({ pathId: 'p', title: 'Bases', mode: 'required', completed: true })).toEqual({ lead: 'Prérequis requis :', text: 'Bases · terminé' });
    expect(prerequisiteLine({ pathId: 'p', mode: 'recommended', completed: false })).toEqual({ lead: 'Recommandé :', text: 'p' });
  });
});

describe('what a target selects', () => {
  const open = { ...EMPTY_SELECTION, pathId: 'p1', lessonId: 'l2', capsuleId: 'c1', quizId: 'q', answers: { q1: 'q1.a' } };

  it('selects the first path for an unknown one and keeps a lesson only within its path', () => {
    expect(selectTarget(open, { kind: 'path', pathId: 'nothing' }, academy)).toEqual({ ...EMPTY_SELECTION, pathId: 'p1', lessonId: 'l2' });
    expect(selectTarget(open, { kind: 'path', pathId: 'p2' }, academy)).toEqual({ ...EMPTY_SELECTION, pathId: 'p2' });
  });

  it('clears path, lesson and quiz for the capsules', () => {
    expect(selectTarget(open, { kind: 'knowledge' }, academy)).toEqual({ ...EMPTY_SELECTION, capsuleId: 'c1' });
  });
});

describe('quizzes', () => {
  it.each([
    ['two of three answered', { q1: 'q1.a', q2: 'q2.a' }, false, false, false],
    ['all answered', { q1: 'q1.a', q2: 'q2.a', q3: 'q3.b' }, false, false, true],
    ['all answered, result shown', { q1: 'q1.a', q2: 'q2.a', q3: 'q3.b' }, true, false, false],
    ['all answered, call running', { q1: 'q1.a', q2: 'q2.a', q3: 'q3.b' }, false, true, false],
  ])('%s: can submit %s', (_, answers, shown, running, can) => {
    expect(canSubmitQuiz(quiz, answers, shown, running)).toBe(can);
  });

  it('words the count with its plural', () => {
    expect(quizCountLine(quiz)).toBe('3 questions · optionnel · sans effet sur les qualifications');
    expect(quizCountLine({ ...quiz, questions: quiz.questions.slice(0, 1) })).toBe('1 question · optionnel · sans effet sur les qualifications');
  });

  it.each([
    [100, 'Résultat : 100 %.', 'Toutes les réponses sont justes.'],
    [33.33, 'Résultat : 33.33 %.', 'Chaque correction ci-dessous est une occasion de consolider la pratique.'],
  ])('a score of %s reads its two lines', (scorePercent, first, second) => {
    expect(resultLines(readAssessmentResult({ scorePercent }))).toEqual([first, second]);
  });

  it('lists feedback in question order, with the right answer only for a wrong one', () => {
    const result = readAssessmentResult({
      attemptId: 't',
      feedback: [
        { questionId: 'q3', correct: false, correctOptionId: 'q3.a', explanation: 'Trois.' },
        { questionId: 'q1', correct: true, correctOptionId: 'q1.a', explanation: 'Un.' },
      ],
    });
    expect(feedbackRows(quiz, { q1: 'q1.a' }, result)).toEqual([
      { questionId: 'q1', mark: '✓', verdict: 'Bonne réponse', heading: '1. Question q1', chosen: 'q1 A', right: null, explanation: 'Un.' },
      { questionId: 'q3', mark: '○', verdict: 'Réponse à revoir', heading: '3. Question q3', chosen: 'Aucune réponse', right: 'q3 A', explanation: 'Trois.' },
    ]);
    expect(feedbackRows(quiz, {}, { ...result, attemptId: '' })).toEqual([]);
  });

  it.each([
    ['names no option (a graded test not passed yet)', undefined],
    ['names an option the question does not have', 'q1.z'],
  ])('gives a wrong answer no right answer when its feedback %s', (_case, correctOptionId) => {
    const result = readAssessmentResult({ attemptId: 't', feedback: [{ questionId: 'q1', correct: false, correctOptionId, explanation: 'Un.' }] });
    expect(feedbackRows(quiz, { q1: 'q1.b' }, result)).toEqual([
      { questionId: 'q1', mark: '○', verdict: 'Réponse à revoir', heading: '1. Question q1', chosen: 'q1 B', right: null, explanation: 'Un.' },
    ]);
  });
});

describe('capsules', () => {
  it.each([
    ['', ['c1', 'c2']],
    ['  NADA ', ['c1']],
    ['rites', ['c2']],
    ['intérieur', ['c1']],
    ['veda', []],
  ])('the search %j finds %j', (query, ids) => {
    expect(filterCapsules(academy.capsules, query).map((capsule) => capsule.id)).toEqual(ids);
  });
});
