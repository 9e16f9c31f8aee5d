// The academy as the backend answers it, read defensively: missing texts are empty, missing lists
// empty, numbers default, and a few fields come under their snake_case column names too.

export type PathStatus = 'published' | 'archived' | 'draft' | '';
export type LessonProgress = 'completed' | 'in_progress' | 'not_started';
export type CapsuleKind = 'a_voir' | 'le_saviez_vous' | 'complement';
export type AssessmentKind = 'practice_quiz' | 'assessment';
export type AssessmentImportance = 'recommended' | 'required_for_qualification' | 'optional';
export type TransmissionType = 'assessment' | 'teacher_validation' | 'ashram_stage' | 'individual' | 'not_currently_offered' | 'academy';
export type ConditionType = 'assessment_passed' | 'qualification_held' | 'lesson_completed' | 'path_completed';

export const LESSON_CONTENT_SCHEMA = 'vorameline.academy-lesson-html';

export interface Prerequisite {
  pathId: string;
  title?: string;
  mode: 'required' | 'recommended';
  completed: boolean;
}

export interface LessonContent {
  schema: typeof LESSON_CONTENT_SCHEMA;
  version: 1;
  sourceVersion: unknown;
  sourceId: unknown;
  sourceSha256: unknown;
  html: string;
  assets: unknown;
  externalLinks: unknown;
}

export interface Lesson {
  id: string;
  pathId?: string;
  code: string;
  title: string;
  summary: string;
  sortOrder: number;
  status: string;
  progress: LessonProgress;
  completedAt?: string;
  contentReference?: LessonContent;
}

export interface QuestionOption {
  id: string;
  label: string;
  isCorrect: boolean;
  sortOrder: number;
}

export interface Question {
  id?: string;
  prompt: string;
  explanation: string;
  points: number;
  sortOrder: number;
  options: QuestionOption[];
}

export interface Assessment {
  id: string;
  code: string;
  kind: AssessmentKind;
  title: string;
  description: string;
  pathId: string;
  lessonId?: string;
  status: string;
  importance: AssessmentImportance;
  passingPercent: number;
  version: number;
  bestScore?: number;
  passed: boolean;
  questions: Question[];
}

export interface AcademyPath {
  id: string;
  code: string;
  title: string;
  description: string;
  status: PathStatus;
  sortOrder: number;
  completed: boolean;
  prerequisites: Prerequisite[];
  lessons: Lesson[];
  assessments: Assessment[];
}

export interface Capsule {
  id: string;
  lessonId: string;
  lessonCode: string;
  pathId: string;
  title: string;
  summary: string;
  category: string;
  kind: CapsuleKind;
  sourceId: string;
  sourceSha256: string;
  html: string;
}

export interface Condition {
  id?: string;
  type: ConditionType;
  pathId?: string;
  assessmentId?: string;
  qualificationId?: string;
  lessonId?: string;
  sortOrder: number;
}

export interface Qualification {
  id: string;
  code: string;
  name: string;
  description: string;
  category: string;
  active: boolean;
  grantMode: 'manual' | 'automatic';
  accessGroupId?: string;
  eligible: boolean;
  held: boolean;
  transmissionType: TransmissionType;
  transmissionText: string;
  transmissionPathId?: string;
  transmissionAssessmentId?: string;
  conditions: Condition[];
}

export interface LockedResource {
  contentId: string;
  title: string;
  mode: 'locked';
  message: string;
  qualificationId?: string;
  qualificationName?: string;
  pathType: TransmissionType;
}

export interface Academy {
  paths: AcademyPath[];
  capsules: Capsule[];
  qualifications: Qualification[];
  lockedResources: LockedResource[];
}

export interface LessonProgressResult {
  lessonId: string;
  completed: boolean;
  pathCompleted: boolean;
}

export interface AnswerFeedback {
  questionId: string;
  correct: boolean;
  correctOptionId: string;
  explanation: string;
}

export interface AssessmentResult {
  attemptId: string;
  scorePercent: number;
  passed: boolean;
  kind: AssessmentKind;
  guidance: string;
  feedback: AnswerFeedback[];
}

type Row = Record<string, unknown>;

const SNAKE: Record<string, string> = {
  sortOrder: 'sort_order',
  pathId: 'path_id',
  lessonId: 'lesson_id',
  completedAt: 'completed_at',
  contentReference: 'content_reference',
  lessonCode: 'lesson_code',
  sourceId: 'source_id',
  sourceSha256: 'source_sha256',
  passingPercent: 'passing_percent',
  grantMode: 'grant_mode',
  accessGroupId: 'access_group_id',
  transmissionType: 'transmission_type',
  transmissionText: 'transmission_text',
  transmissionPathId: 'transmission_path_id',
  transmissionAssessmentId: 'transmission_assessment_id',
  assessmentId: 'assessment_id',
  qualificationId: 'required_qualification_id',
  isCorrect: 'is_correct',
};

const asRow = (value: unknown): Row => (value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Row) : {});
const rows = (value: unknown): Row[] => (Array.isArray(value) ? value.map(asRow) : []);
/** The camelCase field, else its snake_case column where the backend may send that one. */
const field = (row: Row, name: string): unknown => (row[name] !== undefined ? row[name] : SNAKE[name] !== undefined ? row[SNAKE[name]!] : undefined);
const text = (row: Row, name: string): string => {
  const value = field(row, name);
  return typeof value === 'string' ? value : '';
};
const optionalText = (row: Row, name: string): string | undefined => {
  const value = field(row, name);
  return typeof value === 'string' && value !== '' ? value : undefined;
};
const exactlyTrue = (row: Row, name: string): boolean => field(row, name) === true;
/** Finite after conversion, else the default (null and "" do not count as 0). */
function number(row: Row, name: string, fallback: number): number {
  const value = field(row, name);
  if (value === null || value === undefined || value === '' || typeof value === 'boolean') return fallback;
  const converted = Number(value);
  return Number.isFinite(converted) ? converted : fallback;
}
function oneOf<T extends string>(value: unknown, known: readonly T[], fallback: T): T {
  return (known as readonly unknown[]).includes(value) ? (value as T) : fallback;
}
function withOptional<T extends object>(base: T, extra: Record<string, string | number | undefined>): T {
  for (const [key, value] of Object.entries(extra)) if (value !== undefined) (base as Record<string, unknown>)[key] = value;
  return base;
}

const TRANSMISSIONS = ['assessment', 'teacher_validation', 'ashram_stage', 'individual', 'not_currently_offered'] as const;

export const readTransmissionType = (value: unknown): TransmissionType => oneOf(value, TRANSMISSIONS, 'academy');

/** A lesson content is kept only in the one format this client renders. */
export function readLessonContent(value: unknown): LessonContent | undefined {
  const row = asRow(value);
  if (row.schema !== LESSON_CONTENT_SCHEMA || row.version !== 1 || typeof row.html !== 'string') return undefined;
  return {
    schema: LESSON_CONTENT_SCHEMA,
    version: 1,
    sourceVersion: row.sourceVersion,
    sourceId: row.sourceId,
    sourceSha256: row.sourceSha256,
    html: row.html,
    assets: row.assets,
    externalLinks: row.externalLinks,
  };
}

export function readLesson(value: unknown): Lesson {
  const row = asRow(value);
  const lesson: Lesson = {
    id: text(row, 'id'),
    code: text(row, 'code'),
    title: text(row, 'title'),
    summary: text(row, 'summary'),
    sortOrder: number(row, 'sortOrder', 100),
    status: text(row, 'status'),
    progress: oneOf(row.progress, ['completed', 'in_progress'] as const, 'not_started'),
  };
  const content = readLessonContent(field(row, 'contentReference'));
  if (content) lesson.contentReference = content;
  return withOptional(lesson, { pathId: optionalText(row, 'pathId'), completedAt: optionalText(row, 'completedAt') });
}

function readQuestion(row: Row): Question {
  const question: Question = {
    prompt: text(row, 'prompt'),
    explanation: text(row, 'explanation'),
    points: number(row, 'points', 1),
    sortOrder: number(row, 'sortOrder', 100),
    options: rows(row.options).map((option) => ({
      id: text(option, 'id'),
      label: text(option, 'label'),
      isCorrect: exactlyTrue(option, 'isCorrect'),
      sortOrder: number(option, 'sortOrder', 100),
    })),
  };
  return withOptional(question, { id: optionalText(row, 'id') });
}

export function readAssessment(value: unknown): Assessment {
  const row = asRow(value);
  const assessment: Assessment = {
    id: text(row, 'id'),
    code: text(row, 'code'),
    kind: oneOf(row.kind, ['practice_quiz'] as const, 'assessment'),
    title: text(row, 'title'),
    description: text(row, 'description'),
    pathId: text(row, 'pathId'),
    status: text(row, 'status'),
    importance: oneOf(row.importance, ['recommended', 'required_for_qualification'] as const, 'optional'),
    passingPercent: number(row, 'passingPercent', 70),
    version: number(row, 'version', 1),
    passed: exactlyTrue(row, 'passed'),
    questions: rows(row.questions).map(readQuestion),
  };
  const best = field(row, 'bestScore');
  return withOptional(assessment, {
    lessonId: optionalText(row, 'lessonId'),
    bestScore: best === null || best === undefined ? undefined : number(row, 'bestScore', 0),
  });
}

export function readAcademyPath(value: unknown): AcademyPath {
  const row = asRow(value);
  return {
    id: text(row, 'id'),
    code: text(row, 'code'),
    title: text(row, 'title'),
    description: text(row, 'description'),
    status: oneOf(row.status, ['published', 'archived', 'draft'] as const, ''),
    sortOrder: number(row, 'sortOrder', 100),
    completed: exactlyTrue(row, 'completed'),
    prerequisites: rows(row.prerequisites).map((pre) =>
      withOptional<Prerequisite>(
        {
          pathId: typeof pre.pathId === 'string' ? pre.pathId : text(pre, 'prerequisite_path_id'),
          mode: pre.mode === 'required' ? 'required' : 'recommended',
          completed: exactlyTrue(pre, 'completed'),
        },
        { title: typeof pre.title === 'string' ? pre.title : undefined },
      ),
    ),
    lessons: rows(row.lessons).map(readLesson),
    assessments: rows(row.assessments).map(readAssessment),
  };
}

function readCapsule(row: Row): Capsule {
  return {
    id: text(row, 'id'),
    lessonId: text(row, 'lessonId'),
    lessonCode: text(row, 'lessonCode'),
    pathId: text(row, 'pathId'),
    title: text(row, 'title'),
    summary: text(row, 'summary'),
    category: text(row, 'category'),
    kind: oneOf(row.kind, ['a_voir', 'le_saviez_vous'] as const, 'complement'),
    sourceId: text(row, 'sourceId'),
    sourceSha256: text(row, 'sourceSha256'),
    html: text(row, 'html'),
  };
}

export function readQualification(value: unknown): Qualification {
  const row = asRow(value);
  const qualification: Qualification = {
    id: text(row, 'id'),
    code: text(row, 'code'),
    name: text(row, 'name'),
    description: text(row, 'description'),
    category: text(row, 'category'),
    active: row.active !== false,
    grantMode: field(row, 'grantMode') === 'manual' ? 'manual' : 'automatic',
    eligible: exactlyTrue(row, 'eligible'),
    held: exactlyTrue(row, 'held'),
    transmissionType: readTransmissionType(field(row, 'transmissionType')),
    transmissionText: text(row, 'transmissionText'),
    conditions: rows(row.conditions).map((condition) =>
      withOptional<Condition>(
        {
          type: oneOf(condition.type, ['assessment_passed', 'qualification_held', 'lesson_completed'] as const, 'path_completed'),
          sortOrder: number(condition, 'sortOrder', 100),
        },
        {
          id: optionalText(condition, 'id'),
          pathId: optionalText(condition, 'pathId'),
          assessmentId: optionalText(condition, 'assessmentId'),
          qualificationId: optionalText(condition, 'qualificationId'),
          lessonId: optionalText(condition, 'lessonId'),
        },
      ),
    ),
  };
  return withOptional(qualification, {
    accessGroupId: optionalText(row, 'accessGroupId'),
    transmissionPathId: optionalText(row, 'transmissionPathId'),
    transmissionAssessmentId: optionalText(row, 'transmissionAssessmentId'),
  });
}

function readLockedResource(row: Row): LockedResource {
  return withOptional<LockedResource>(
    {
      contentId: text(row, 'contentId'),
      title: text(row, 'title'),
      mode: 'locked',
      message: text(row, 'message'),
      pathType: readTransmissionType(row.pathType),
    },
    { qualificationId: optionalText(row, 'qualificationId'), qualificationName: optionalText(row, 'qualificationName') },
  );
}

export function readAcademy(value: unknown): Academy {
  const row = asRow(value);
  return {
    paths: rows(row.paths).map(readAcademyPath),
    capsules: rows(row.capsules).map(readCapsule),
    qualifications: rows(row.qualifications).map(readQualification),
    lockedResources: rows(row.lockedResources).map(readLockedResource),
  };
}

export function readLessonProgressResult(value: unknown): LessonProgressResult {
  const row = asRow(value);
  return { lessonId: text(row, 'lessonId'), completed: row.completed === true, pathCompleted: row.pathCompleted === true };
}

export function readAssessmentResult(value: unknown): AssessmentResult {
  const row = asRow(value);
  return {
    attemptId: text(row, 'attemptId'),
    scorePercent: number(row, 'scorePercent', 0),
    passed: row.passed === true,
    kind: oneOf(row.kind, ['practice_quiz'] as const, 'assessment'),
    guidance: text(row, 'guidance'),
    feedback: rows(row.feedback).map((entry) => ({
      questionId: text(entry, 'questionId'),
      correct: entry.correct === true,
      correctOptionId: text(entry, 'correctOptionId'),
      explanation: text(entry, 'explanation'),
    })),
  };
}
