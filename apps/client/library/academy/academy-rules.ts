// What the academy screen decides by itself: progress counts, the current lesson, locked paths,
// what a target selects, quiz answering and its result display, and the capsule search. Scores,
// passing, completion and eligibility stay the backend's.

import type { Academy, AcademyPath, AssessmentResult, Assessment, Capsule, CapsuleKind, Lesson, Prerequisite } from '../../content/academy-model';
import type { AcademyPathSummary, AcademyTarget } from './academy-navigation';

const plural = (n: number, one: string, many: string) => (n > 1 ? many : one);

// ---- progress -------------------------------------------------------------------------------

const completedCount = (lessons: readonly Lesson[]) => lessons.filter((lesson) => lesson.progress === 'completed').length;

export function pathSummaries(academy: Academy): AcademyPathSummary[] {
  return academy.paths.map((path) => ({
    id: path.id,
    title: path.title,
    completed: path.completed,
    completedLessons: completedCount(path.lessons),
    totalLessons: path.lessons.length,
  }));
}

/** The header's overall progress, or null when the academy has no lesson at all. */
export function overallProgress(academy: Academy): { percent: string; barLabel: string; completed: number; total: number } | null {
  const lessons = academy.paths.flatMap((path) => path.lessons);
  if (lessons.length === 0) return null;
  const completed = completedCount(lessons);
  const total = lessons.length;
  return {
    percent: `${Math.round((completed * 100) / total)} %`,
    barLabel: `${completed} ${plural(completed, 'leçon terminée', 'leçons terminées')} sur ${total}`,
    completed,
    total,
  };
}

/** The first lesson not completed, else the last one. */
export function currentLesson(path: AcademyPath): Lesson | undefined {
  return path.lessons.find((lesson) => lesson.progress !== 'completed') ?? path.lessons.at(-1);
}

export function lessonStatus(path: AcademyPath, lesson: Lesson): 'Terminée' | 'Leçon actuelle' | 'À étudier' {
  if (lesson.progress === 'completed') return 'Terminée';
  return currentLesson(path)?.id === lesson.id ? 'Leçon actuelle' : 'À étudier';
}

export function pathStatus(path: AcademyPath): string {
  return path.completed ? 'Terminé' : `${completedCount(path.lessons)}/${path.lessons.length}`;
}

/** Only a required prerequisite not yet completed locks; recommended ones are advice. */
export function isPathLocked(path: AcademyPath): boolean {
  return path.prerequisites.some((pre) => pre.mode === 'required' && !pre.completed);
}

export function prerequisiteLine(pre: Prerequisite): { lead: string; text: string } {
  return {
    lead: pre.mode === 'required' ? 'Prérequis requis :' : 'Recommandé :',
    text: `${pre.title ?? pre.pathId}${pre.completed ? ' · terminé' : ''}`,
  };
}

export const toggleLabel = (lesson: Lesson) => (lesson.progress === 'completed' ? 'Marquer à revoir' : 'Marquer terminée');

// ---- selection ------------------------------------------------------------------------------

export interface AcademySelection {
  pathId: string;
  lessonId: string;
  capsuleId: string;
  quizId: string;
  answers: Readonly<Record<string, string>>;
  result: AssessmentResult | null;
}

export const EMPTY_SELECTION: AcademySelection = { pathId: '', lessonId: '', capsuleId: '', quizId: '', answers: {}, result: null };

/** What a new target leaves selected once the academy is loaded. */
export function selectTarget(selection: AcademySelection, target: AcademyTarget, academy: Academy): AcademySelection {
  if (target.kind === 'knowledge') return { ...selection, pathId: '', lessonId: '', quizId: '', answers: {}, result: null };
  const path = academy.paths.find((entry) => entry.id === target.pathId) ?? academy.paths[0];
  const keepsLesson = path?.lessons.some((lesson) => lesson.id === selection.lessonId) ?? false;
  return { ...EMPTY_SELECTION, pathId: path?.id ?? '', lessonId: keepsLesson ? selection.lessonId : '' };
}

// ---- quizzes --------------------------------------------------------------------------------

export function quizCountLine(assessment: Assessment): string {
  const n = assessment.questions.length;
  return `${n} ${plural(n, 'question', 'questions')} · optionnel · sans effet sur les qualifications`;
}

export const quizStartLabel = (assessment: Assessment) => (assessment.bestScore === undefined ? 'Commencer' : 'Recommencer');

/** Every question answered, no result shown yet and no call running. */
export function canSubmitQuiz(assessment: Assessment, answers: Readonly<Record<string, string>>, resultShown: boolean, running: boolean): boolean {
  if (resultShown || running) return false;
  return assessment.questions.every((question) => question.id !== undefined && answers[question.id] !== undefined);
}

export function resultLines(result: AssessmentResult): [string, string] {
  return [
    `Résultat : ${result.scorePercent} %.`,
    result.scorePercent === 100 ? 'Toutes les réponses sont justes.' : 'Chaque correction ci-dessous est une occasion de consolider la pratique.',
  ];
}

export interface FeedbackRow {
  questionId: string;
  mark: '✓' | '○';
  verdict: 'Bonne réponse' | 'Réponse à revoir';
  heading: string;
  chosen: string;
  /** The right option's label, for a wrong answer whose feedback names one of the question's options (a graded test names none until it is passed). */
  right: string | null;
  explanation: string;
}

export function feedbackRows(assessment: Assessment, answers: Readonly<Record<string, string>>, result: AssessmentResult): FeedbackRow[] {
  if (!result.attemptId) return [];
  const rows: FeedbackRow[] = [];
  assessment.questions.forEach((question, index) => {
    if (question.id === undefined) return;
    const feedback = result.feedback.find((entry) => entry.questionId === question.id);
    if (!feedback) return;
    const label = (optionId: string | undefined) => question.options.find((option) => option.id === optionId)?.label;
    rows.push({
      questionId: question.id,
      mark: feedback.correct ? '✓' : '○',
      verdict: feedback.correct ? 'Bonne réponse' : 'Réponse à revoir',
      heading: `${index + 1}. ${question.prompt}`,
      chosen: label(answers[question.id]) ?? 'Aucune réponse',
      right: feedback.correct || feedback.correctOptionId === '' ? null : (label(feedback.correctOptionId) ?? null),
      explanation: feedback.explanation,
    });
  });
  return rows;
}

// ---- capsules -------------------------------------------------------------------------------

export const capsuleKindLabel = (kind: CapsuleKind) => (kind === 'a_voir' ? 'À voir' : 'Le saviez-vous ?');

const fold = (value: string) =>
  value
    .normalize('NFD')
    .replace(/\p{M}/gu, '')
    .toLocaleLowerCase('fr');

export function filterCapsules(capsules: readonly Capsule[], query: string): Capsule[] {
  const wanted = fold(query).trim();
  if (!wanted) return [...capsules];
  return capsules.filter((capsule) => fold([capsule.title, capsule.summary, capsule.category].join(' ')).includes(wanted));
}

export function capsuleLessonTitle(academy: Academy, capsule: Capsule): string {
  for (const path of academy.paths) for (const lesson of path.lessons) if (lesson.id === capsule.lessonId) return lesson.title;
  return '';
}
