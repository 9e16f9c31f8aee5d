// The page where administrators build the academy: its loading steps, the dashboard, the tab shown,
// the four editing forms, each resource's editable visibility, the member whose grants are shown,
// and the saves. Every save reloads the dashboard; the backend decides progress and eligibility.

import { batch, signal } from '@preact/signals';
import type { AcademyPath, Assessment, ConditionType, Qualification } from '../../content/academy-model';
import {
  readAcademyAdminDashboard,
  type AcademyAdminDashboard,
  type AcademyAdministration,
  type AcademyResource,
  type AdminLesson,
  type ResourceVisibility,
} from '../../library/backend/academy-administration';
import { createAdminPageSession, failureText, type AdminPageEntry } from '../../library/backend/admin-page-session';
import {
  assessmentFormOf,
  assessmentValue,
  canSaveAssessment,
  canSaveLesson,
  canSavePath,
  canSaveQualification,
  lessonFormOf,
  lessonValue,
  newAssessmentForm,
  newLessonForm,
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
  withConditionRemoved,
  withConditionTarget,
  withConditionType,
  withPrerequisiteAdded,
  withQuestionAdded,
  withQuestionText,
  withRightAnswer,
  type AssessmentForm,
  type LessonForm,
  type PathForm,
  type QualificationForm,
  type QuestionForm,
} from './academy-forms';
import { isEligible, isGrantable, resourceEditsOf, resourcePolicy, revokeQuestion } from './academy-lists';

export type AcademyAdminService = AcademyAdministration;

export interface AcademyAdminPorts extends AdminPageEntry {
  service: AcademyAdminService;
  /** Asks the member; true to go on. */
  confirm(question: string): boolean;
}

export const ACADEMY_TABS = [
  { id: 'paths', label: 'Parcours' },
  { id: 'lessons', label: 'Leçons' },
  { id: 'archives', label: 'Anciens contenus' },
  { id: 'assessments', label: 'Évaluations' },
  { id: 'qualifications', label: 'Qualifications' },
  { id: 'resources', label: 'Ressources' },
  { id: 'grants', label: 'Attributions' },
] as const;
export type AcademyTab = (typeof ACADEMY_TABS)[number]['id'];

export const EMPTY_ACADEMY_DASHBOARD = readAcademyAdminDashboard(null);

export function createAcademyAdminPage(ports: AcademyAdminPorts) {
  const dashboard = signal<AcademyAdminDashboard>(EMPTY_ACADEMY_DASHBOARD);
  const tab = signal<AcademyTab>('paths');
  const pathForm = signal<PathForm>(newPathForm());
  const lessonForm = signal<LessonForm>(newLessonForm());
  const assessmentForm = signal<AssessmentForm>(newAssessmentForm());
  const qualificationForm = signal<QualificationForm>(newQualificationForm());
  const resourceEdits = signal<Record<string, ResourceVisibility>>({});
  const memberId = signal('');
  const showArchived = signal(false);
  /** The lesson whose preview is open in the lessons tab, and in the archives tab; '' for none. */
  const lessonPreview = signal('');
  const archivePreview = signal('');

  async function reload(): Promise<void> {
    const next = await ports.service.loadAdminDashboard();
    batch(() => {
      dashboard.value = next;
      resourceEdits.value = resourceEditsOf(next.resources);
      if (!next.profiles.some((profile) => profile.id === memberId.value)) memberId.value = next.profiles[0]?.id ?? '';
    });
  }
  const { phase, busy, success, error, load, open, act } = createAdminPageSession(ports, reload);

  // ---- paths --------------------------------------------------------------------------------------
  const editPath = (change: Partial<PathForm>) => (pathForm.value = { ...pathForm.value, ...change });
  const loadPath = (path: AcademyPath) => (pathForm.value = pathFormOf(path, dashboard.value.prerequisites));
  const addPrerequisite = () => (pathForm.value = withPrerequisiteAdded(pathForm.value, dashboard.value.paths));
  const editPrerequisite = (index: number, change: Partial<PathForm['prerequisites'][number]>) =>
    editPath({ prerequisites: pathForm.value.prerequisites.map((pre, at) => (at === index ? { ...pre, ...change } : pre)) });
  const removePrerequisite = (index: number) => editPath({ prerequisites: pathForm.value.prerequisites.filter((_pre, at) => at !== index) });
  function savePath(): Promise<void> {
    const form = pathForm.value;
    if (!canSavePath(form)) return Promise.resolve();
    return act(() => ports.service.savePath(pathValue(form)), 'Parcours enregistré.', () => (pathForm.value = newPathForm()));
  }

  // ---- lessons ------------------------------------------------------------------------------------
  const editLesson = (change: Partial<Omit<LessonForm, 'content' | 'storedContent'>>) => (lessonForm.value = { ...lessonForm.value, ...change });
  const loadLesson = (lesson: AdminLesson) => (lessonForm.value = lessonFormOf(lesson));
  const togglePreview = (lessonId: string) => (lessonPreview.value = lessonPreview.value === lessonId ? '' : lessonId);
  const toggleArchivePreview = (lessonId: string) => (archivePreview.value = archivePreview.value === lessonId ? '' : lessonId);
  function saveLesson(): Promise<void> {
    const form = lessonForm.value;
    if (!canSaveLesson(form)) return Promise.resolve();
    return act(() => ports.service.saveLesson(lessonValue(form)), 'Leçon enregistrée.', () => (lessonForm.value = newLessonForm()));
  }

  // ---- assessments --------------------------------------------------------------------------------
  const changeAssessment = (change: (form: AssessmentForm) => AssessmentForm) => (assessmentForm.value = change(assessmentForm.value));
  // A new assessment is saved as a draft whatever is asked; a saved one takes the status chosen.
  const editAssessment = (change: Partial<Omit<AssessmentForm, 'pathId' | 'questions'>>) =>
    changeAssessment((form) => ({ ...form, ...change, ...(form.id === '' ? { status: 'draft' } : {}) }));
  const loadAssessment = (assessment: Assessment) => (assessmentForm.value = assessmentFormOf(assessment));
  const chooseAssessmentPath = (pathId: string) => changeAssessment((form) => withAssessmentPath(form, pathId, dashboard.value.lessons));
  const addQuestion = () => changeAssessment(withQuestionAdded);
  const editQuestion = (index: number, text: Partial<Pick<QuestionForm, 'prompt' | 'explanation'>>) => changeAssessment((form) => withQuestionText(form, index, text));
  const addAnswer = (index: number) => changeAssessment((form) => withAnswerAdded(form, index));
  const editAnswer = (index: number, answer: number, label: string) => changeAssessment((form) => withAnswerLabel(form, index, answer, label));
  const chooseRightAnswer = (index: number, answer: number) => changeAssessment((form) => withRightAnswer(form, index, answer));
  function saveAssessment(): Promise<void> {
    const form = assessmentForm.value;
    if (!canSaveAssessment(form)) return Promise.resolve();
    return act(() => ports.service.saveAssessment(assessmentValue(form)), 'Évaluation enregistrée.', () => (assessmentForm.value = newAssessmentForm()));
  }

  // ---- qualifications -----------------------------------------------------------------------------
  const changeQualification = (change: (form: QualificationForm) => QualificationForm) => (qualificationForm.value = change(qualificationForm.value));
  const editQualification = (change: Partial<Omit<QualificationForm, 'conditions'>>) => changeQualification((form) => ({ ...form, ...change }));
  const loadQualification = (qualification: Qualification) => (qualificationForm.value = qualificationFormOf(qualification));
  const addCondition = () => changeQualification((form) => withConditionAdded(form, dashboard.value));
  const changeConditionType = (index: number, type: ConditionType) => changeQualification((form) => withConditionType(form, index, type, dashboard.value));
  const chooseConditionTarget = (index: number, target: string) => changeQualification((form) => withConditionTarget(form, index, target));
  const removeCondition = (index: number) => changeQualification((form) => withConditionRemoved(form, index));
  function saveQualification(): Promise<void> {
    const form = qualificationForm.value;
    if (!canSaveQualification(form)) return Promise.resolve();
    return act(() => ports.service.saveQualification(qualificationValue(form)), 'Qualification enregistrée.', () => (qualificationForm.value = newQualificationForm()));
  }

  // ---- resources ----------------------------------------------------------------------------------
  function editResource(contentId: string, change: Partial<ResourceVisibility>) {
    const current = resourceEdits.value[contentId];
    if (current) resourceEdits.value = { ...resourceEdits.value, [contentId]: { ...current, ...change } };
  }
  // Only the reload that follows marks the page busy.
  async function saveResource(resource: Pick<AcademyResource, 'id' | 'title'>): Promise<void> {
    const edit = resourceEdits.value[resource.id];
    if (!edit || busy.value) return;
    batch(() => {
      success.value = '';
      error.value = '';
    });
    try {
      await ports.service.setResourcePolicy(resourcePolicy(resource.id, edit));
      busy.value = true;
      await reload();
      success.value = `Visibilité de « ${resource.title} » enregistrée.`;
    } catch (failure) {
      error.value = failureText(failure);
    } finally {
      busy.value = false;
    }
  }

  // ---- grants -------------------------------------------------------------------------------------
  function grant(qualification: Qualification): Promise<void> {
    const userId = memberId.value;
    if (!userId || !isGrantable(qualification, isEligible(dashboard.value, userId, qualification.id))) return Promise.resolve();
    return act(() => ports.service.setQualificationGrant(userId, qualification.id, true, 'manual'), 'Qualification attribuée.');
  }
  function revoke(qualification: Qualification): Promise<void> {
    const userId = memberId.value;
    if (!userId || busy.value || !ports.confirm(revokeQuestion(qualification))) return Promise.resolve();
    return act(() => ports.service.setQualificationGrant(userId, qualification.id, false, 'manual'), 'Qualification révoquée.');
  }

  return {
    state: {
      phase,
      dashboard,
      tab,
      busy,
      success,
      error,
      pathForm,
      lessonForm,
      assessmentForm,
      qualificationForm,
      resourceEdits,
      memberId,
      showArchived,
      lessonPreview,
      archivePreview,
    },
    open,
    load,
    editPath,
    loadPath,
    addPrerequisite,
    editPrerequisite,
    removePrerequisite,
    savePath,
    editLesson,
    loadLesson,
    togglePreview,
    toggleArchivePreview,
    saveLesson,
    editAssessment,
    loadAssessment,
    chooseAssessmentPath,
    addQuestion,
    editQuestion,
    addAnswer,
    editAnswer,
    chooseRightAnswer,
    saveAssessment,
    editQualification,
    loadQualification,
    addCondition,
    changeConditionType,
    chooseConditionTarget,
    removeCondition,
    saveQualification,
    editResource,
    saveResource,
    grant,
    revoke,
  };
}

export type AcademyAdminPage = ReturnType<typeof createAcademyAdminPage>;
