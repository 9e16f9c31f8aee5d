// The four editing forms of the academy's administration: what a new item starts from, what an
// existing one loads, the edits that keep a form coherent (prerequisites, right answers, condition
// targets), when a form may be saved, and the exact value each save sends.

import type { AcademyPath, Assessment, ConditionType, LessonContent, Qualification, TransmissionType } from '../../content/academy-model';
import type {
  AcademyAdminDashboard,
  AdminLesson,
  AssessmentValue,
  ConditionValue,
  EditorialStatus,
  LessonValue,
  PathValue,
  PrerequisiteLink,
  QualificationValue,
} from '../../library/backend/academy-administration';

export const EDITORIAL_STATUSES: readonly EditorialStatus[] = ['draft', 'published', 'archived'];
const editorialStatus = (value: string): EditorialStatus => EDITORIAL_STATUSES.find((status) => status === value) ?? 'draft';

// ---- paths --------------------------------------------------------------------------------------

/** A lower-case letter or digit, then lower-case letters, digits, "_" or "-". */
export const STABLE_CODE_PATTERN = '[a-z0-9][a-z0-9_\\-]*';
const STABLE_CODE = new RegExp(`^${STABLE_CODE_PATTERN}$`);
export const isStableCode = (code: string) => STABLE_CODE.test(code);

export type PathForm = PathValue;

export const newPathForm = (): PathForm => ({ id: '', code: '', title: '', description: '', status: 'draft', sortOrder: 100, prerequisites: [] });

export function pathFormOf(path: AcademyPath, links: readonly PrerequisiteLink[]): PathForm {
  return {
    id: path.id,
    code: path.code,
    title: path.title,
    description: path.description,
    status: editorialStatus(path.status),
    sortOrder: path.sortOrder,
    prerequisites: links.filter((link) => link.pathId === path.id).map((link) => ({ pathId: link.prerequisitePathId, mode: link.mode })),
  };
}

export const canSavePath = (form: PathForm) => isStableCode(form.code) && form.title.trim() !== '';

/** Every path but the one edited. */
export const prerequisiteChoices = (form: PathForm, paths: readonly AcademyPath[]) => paths.filter((path) => path.id !== form.id);

/** Adds the first path neither edited nor listed yet, as recommended; the same form when none is left. */
export function withPrerequisiteAdded(form: PathForm, paths: readonly AcademyPath[]): PathForm {
  const next = prerequisiteChoices(form, paths).find((path) => !form.prerequisites.some((pre) => pre.pathId === path.id));
  return next ? { ...form, prerequisites: [...form.prerequisites, { pathId: next.id, mode: 'recommended' }] } : form;
}

export const pathValue = (form: PathForm): PathValue => ({ ...form, prerequisites: form.prerequisites.map((pre) => ({ ...pre })) });

// ---- lessons ------------------------------------------------------------------------------------

export interface LessonForm extends Omit<LessonValue, 'contentReference'> {
  /** The content as this client reads it, for the note that it is kept. */
  content?: LessonContent;
  /** The content as the backend sent it, sent back unchanged. */
  storedContent?: unknown;
}

export const newLessonForm = (): LessonForm => ({ id: '', pathId: '', code: '', title: '', summary: '', status: 'draft', sortOrder: 100 });

export function lessonFormOf(lesson: AdminLesson): LessonForm {
  const form: LessonForm = {
    id: lesson.id,
    pathId: lesson.pathId ?? '',
    code: lesson.code,
    title: lesson.title,
    summary: lesson.summary,
    status: editorialStatus(lesson.status),
    sortOrder: lesson.sortOrder,
  };
  if (lesson.contentReference) form.content = lesson.contentReference;
  if (lesson.storedContent !== undefined) form.storedContent = lesson.storedContent;
  return form;
}

export const canSaveLesson = (form: LessonForm) => form.pathId !== '' && form.code.trim() !== '' && form.title.trim() !== '';

export function keptContentNote(form: LessonForm): string | null {
  return form.content ? `Le contenu canonique v${String(form.content.sourceVersion ?? '')} sera conservé avec ces métadonnées.` : null;
}

export function lessonValue(form: LessonForm): LessonValue {
  const { content: _read, storedContent, ...fields } = form;
  return storedContent === undefined ? fields : { ...fields, contentReference: storedContent };
}

// ---- assessments --------------------------------------------------------------------------------

export type AssessmentForm = AssessmentValue;
export type QuestionForm = AssessmentForm['questions'][number];

export const newAssessmentForm = (): AssessmentForm => ({
  id: '',
  code: '',
  kind: 'practice_quiz',
  title: '',
  description: '',
  pathId: '',
  lessonId: '',
  status: 'draft',
  importance: 'optional',
  passingPercent: 70,
  questions: [],
});

/** An existing assessment keeps its status; a question loaded with several right answers keeps its first. */
export function assessmentFormOf(assessment: Assessment): AssessmentForm {
  return {
    id: assessment.id,
    code: assessment.code,
    kind: assessment.kind,
    title: assessment.title,
    description: assessment.description,
    pathId: assessment.pathId,
    lessonId: assessment.lessonId ?? '',
    status: assessment.status,
    importance: assessment.importance,
    passingPercent: assessment.passingPercent,
    questions: assessment.questions.map((question) => {
      const right = question.options.findIndex((option) => option.isCorrect);
      return {
        prompt: question.prompt,
        explanation: question.explanation,
        points: question.points,
        options: question.options.map((option, index) => ({ label: option.label, isCorrect: index === right })),
      };
    }),
  };
}

/** The lessons an assessment may be attached to: those of its path. */
export const lessonChoices = (lessons: readonly AdminLesson[], pathId: string) => (pathId ? lessons.filter((lesson) => lesson.pathId === pathId) : []);

/** A lesson of another path no longer fits once the path changes. */
export function withAssessmentPath(form: AssessmentForm, pathId: string, lessons: readonly AdminLesson[]): AssessmentForm {
  const keepsLesson = lessonChoices(lessons, pathId).some((lesson) => lesson.id === form.lessonId);
  return { ...form, pathId, lessonId: keepsLesson ? form.lessonId : '' };
}

const withQuestion = (form: AssessmentForm, index: number, change: (question: QuestionForm) => QuestionForm): AssessmentForm => ({
  ...form,
  questions: form.questions.map((question, at) => (at === index ? change(question) : question)),
});

/** One point and two empty answers, the first one right. */
export const withQuestionAdded = (form: AssessmentForm): AssessmentForm => ({
  ...form,
  questions: [
    ...form.questions,
    {
      prompt: '',
      explanation: '',
      points: 1,
      options: [
        { label: '', isCorrect: true },
        { label: '', isCorrect: false },
      ],
    },
  ],
});

export const withQuestionText = (form: AssessmentForm, index: number, text: Partial<Pick<QuestionForm, 'prompt' | 'explanation'>>) =>
  withQuestion(form, index, (question) => ({ ...question, ...text }));

export const withAnswerAdded = (form: AssessmentForm, index: number) =>
  withQuestion(form, index, (question) => ({ ...question, options: [...question.options, { label: '', isCorrect: false }] }));

export const withAnswerLabel = (form: AssessmentForm, index: number, answer: number, label: string) =>
  withQuestion(form, index, (question) => ({ ...question, options: question.options.map((option, at) => (at === answer ? { ...option, label } : option)) }));

/** The chosen answer becomes the question's only right one. */
export const withRightAnswer = (form: AssessmentForm, index: number, answer: number) =>
  withQuestion(form, index, (question) => ({ ...question, options: question.options.map((option, at) => ({ ...option, isCorrect: at === answer })) }));

export const gradedTestNote = (form: AssessmentForm) => form.id !== '' && form.kind === 'assessment';

/** Every required field filled and each question with exactly one right answer. */
export function canSaveAssessment(form: AssessmentForm): boolean {
  return (
    form.questions.length > 0 &&
    form.code.trim() !== '' &&
    form.title.trim() !== '' &&
    form.pathId !== '' &&
    Number.isFinite(form.passingPercent) &&
    form.passingPercent >= 0 &&
    form.passingPercent <= 100 &&
    form.questions.every(
      (question) =>
        question.prompt.trim() !== '' &&
        question.options.every((option) => option.label.trim() !== '') &&
        question.options.filter((option) => option.isCorrect).length === 1,
    )
  );
}

export const assessmentValue = (form: AssessmentForm): AssessmentValue => ({
  ...form,
  questions: form.questions.map((question) => ({ ...question, options: question.options.map((option) => ({ ...option })) })),
});

// ---- qualifications -----------------------------------------------------------------------------

export type QualificationForm = QualificationValue;

export const newQualificationForm = (): QualificationForm => ({
  id: '',
  code: '',
  name: '',
  description: '',
  category: '',
  active: true,
  grantMode: 'manual',
  accessGroupId: '',
  transmissionType: 'academy',
  transmissionText: '',
  transmissionPathId: '',
  transmissionAssessmentId: '',
  conditions: [],
});

export const CONDITION_TYPES: ReadonlyArray<{ type: ConditionType; label: string }> = [
  { type: 'path_completed', label: 'Parcours terminé' },
  { type: 'assessment_passed', label: 'Test réussi' },
  { type: 'qualification_held', label: 'Qualification détenue' },
  { type: 'lesson_completed', label: 'Leçon terminée' },
];

export const TRANSMISSION_TYPES: ReadonlyArray<{ type: TransmissionType; label: string }> = [
  { type: 'academy', label: 'Académie' },
  { type: 'assessment', label: 'Évaluation' },
  { type: 'teacher_validation', label: 'Validation personnelle' },
  { type: 'ashram_stage', label: 'Stage à l’ashram' },
  { type: 'individual', label: 'Attribution individuelle' },
  { type: 'not_currently_offered', label: 'Non proposé actuellement' },
];

/** The field of a condition that holds its target. */
export const CONDITION_TARGET: Readonly<Record<ConditionType, 'pathId' | 'assessmentId' | 'qualificationId' | 'lessonId'>> = {
  path_completed: 'pathId',
  assessment_passed: 'assessmentId',
  qualification_held: 'qualificationId',
  lesson_completed: 'lessonId',
};

/** A condition with only the target of its type set. */
export function conditionOf(type: ConditionType, target: string): ConditionValue {
  return { type, pathId: '', assessmentId: '', qualificationId: '', lessonId: '', [CONDITION_TARGET[type]]: target };
}

export const conditionTarget = (condition: ConditionValue) => condition[CONDITION_TARGET[condition.type]];

/** What a condition of this type may point at: paths, graded tests only, the other qualifications, lessons. */
export function conditionCandidates(
  type: ConditionType,
  dashboard: Pick<AcademyAdminDashboard, 'paths' | 'assessments' | 'qualifications' | 'lessons'>,
  qualificationId: string,
): Array<{ id: string; label: string }> {
  switch (type) {
    case 'path_completed':
      return dashboard.paths.map((path) => ({ id: path.id, label: path.title }));
    case 'assessment_passed':
      return dashboard.assessments.filter((assessment) => assessment.kind === 'assessment').map((assessment) => ({ id: assessment.id, label: assessment.title }));
    case 'qualification_held':
      return dashboard.qualifications.filter((other) => other.id !== qualificationId).map((other) => ({ id: other.id, label: other.name }));
    case 'lesson_completed':
      return dashboard.lessons.map((lesson) => ({ id: lesson.id, label: lesson.title }));
  }
}

export function qualificationFormOf(qualification: Qualification): QualificationForm {
  return {
    id: qualification.id,
    code: qualification.code,
    name: qualification.name,
    description: qualification.description,
    category: qualification.category,
    active: qualification.active,
    grantMode: qualification.grantMode,
    accessGroupId: qualification.accessGroupId ?? '',
    transmissionType: qualification.transmissionType,
    transmissionText: qualification.transmissionText,
    transmissionPathId: qualification.transmissionPathId ?? '',
    transmissionAssessmentId: qualification.transmissionAssessmentId ?? '',
    conditions: qualification.conditions.map((condition) => conditionOf(condition.type, condition[CONDITION_TARGET[condition.type]] ?? '')),
  };
}

const withCondition = (form: QualificationForm, index: number, condition: ConditionValue): QualificationForm => ({
  ...form,
  conditions: form.conditions.map((current, at) => (at === index ? condition : current)),
});

/** A new type clears the old target and points at the first candidate of the new one. */
export function withConditionType(form: QualificationForm, index: number, type: ConditionType, dashboard: AcademyAdminDashboard): QualificationForm {
  return withCondition(form, index, conditionOf(type, conditionCandidates(type, dashboard, form.id)[0]?.id ?? ''));
}

export function withConditionTarget(form: QualificationForm, index: number, target: string): QualificationForm {
  const condition = form.conditions[index];
  return condition ? withCondition(form, index, conditionOf(condition.type, target)) : form;
}

export const withConditionAdded = (form: QualificationForm, dashboard: Pick<AcademyAdminDashboard, 'paths'>): QualificationForm => ({
  ...form,
  conditions: [...form.conditions, conditionOf('path_completed', dashboard.paths[0]?.id ?? '')],
});

export const withConditionRemoved = (form: QualificationForm, index: number): QualificationForm => ({
  ...form,
  conditions: form.conditions.filter((_condition, at) => at !== index),
});

/** Granted one by one by an administrator: manual, with no condition to meet. */
export const isIndividual = (qualification: Pick<Qualification, 'grantMode' | 'conditions'>) =>
  qualification.grantMode === 'manual' && qualification.conditions.length === 0;

/** What the form says below its conditions: individual attribution, or the missing condition that blocks saving. */
export function conditionsNotice(form: QualificationForm): 'individual' | 'condition_required' | null {
  if (form.conditions.length > 0) return null;
  return form.grantMode === 'manual' ? 'individual' : 'condition_required';
}

export const canSaveQualification = (form: QualificationForm) =>
  conditionsNotice(form) !== 'condition_required' && form.code.trim() !== '' && form.name.trim() !== '';

export const qualificationValue = (form: QualificationForm): QualificationValue => ({
  ...form,
  conditions: form.conditions.map((condition) => conditionOf(condition.type, conditionTarget(condition))),
});
