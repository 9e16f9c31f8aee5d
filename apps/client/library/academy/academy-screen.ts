// The academy screen's state and actions, apart from its rendering: it loads everything at each
// visit and after each change (nothing academic is kept on the device), follows the target the
// location hash names, and runs one call at a time per lesson or quiz.

import { batch, signal } from '@preact/signals';
import type { Academy, AcademyPath, Assessment, Capsule, Lesson } from '../../content/academy-model';
import { academyHash, type AcademyNavigationStore, type AcademyTarget } from './academy-navigation';
import { EMPTY_SELECTION, pathSummaries, selectTarget, type AcademySelection } from './academy-rules';
import type { AcademyService } from './academy-service';

/** How long the lesson is given to render before its capsule's element is brought into view. */
export const CAPSULE_SCROLL_DELAY_MS = 80;

export interface AcademyScreenHost {
  setHash(hash: string): void;
  /** Brings the element with this id to the middle of the view, when it exists. */
  scrollToElement(id: string): void;
  later(task: () => void, ms: number): void;
}

const message = (error: unknown) => (error instanceof Error ? error.message : String(error));

export function createAcademyScreen(service: AcademyService, host: AcademyScreenHost, navigation: AcademyNavigationStore) {
  const academy = signal<Academy | null>(null);
  const loading = signal(false);
  const error = signal('');
  const selection = signal<AcademySelection>(EMPTY_SELECTION);
  /** Keys of the calls running: `lesson:<id>` or `quiz:<id>`. */
  const running = signal<ReadonlySet<string>>(new Set());
  const query = signal('');

  const target = () => navigation.state.value.target;
  const select = (change: Partial<AcademySelection>) => (selection.value = { ...selection.value, ...change });
  const setRunning = (key: string, on: boolean) => {
    const next = new Set(running.value);
    if (on) next.add(key);
    else next.delete(key);
    running.value = next;
  };

  async function load(): Promise<void> {
    const first = academy.value === null;
    if (first) loading.value = true;
    try {
      const loaded = await service.loadMine();
      batch(() => {
        academy.value = loaded;
        const before = target();
        navigation.setPaths(pathSummaries(loaded), loaded.capsules.length);
        const current = selection.value;
        const pathGone = current.pathId !== '' && !loaded.paths.some((path) => path.id === current.pathId);
        if (first || before !== target() || pathGone) selection.value = selectTarget(current, target(), loaded);
      });
    } catch (failure) {
      error.value = message(failure);
    } finally {
      loading.value = false;
    }
  }

  /** A target read from the hash (null: not the academy's, nothing changes). */
  function follow(next: AcademyTarget | null): void {
    if (!next) return;
    batch(() => {
      navigation.setTarget(next);
      if (academy.value) selection.value = selectTarget(selection.value, next, academy.value);
    });
  }

  function goTo(next: AcademyTarget): void {
    follow(next);
    host.setHash(academyHash(next));
  }

  async function runChange(key: string, change: () => Promise<void>): Promise<void> {
    if (running.value.has(key)) return;
    setRunning(key, true);
    error.value = '';
    try {
      await change();
    } catch (failure) {
      error.value = message(failure);
      return;
    } finally {
      setRunning(key, false);
    }
  }

  function selectedPath(): AcademyPath | undefined {
    return academy.value?.paths.find((path) => path.id === selection.value.pathId);
  }

  return {
    academy,
    loading,
    error,
    selection,
    running,
    query,
    load,
    follow,
    goTo,
    selectedPath,
    selectedLesson(): Lesson | undefined {
      return selectedPath()?.lessons.find((lesson) => lesson.id === selection.value.lessonId);
    },
    openLesson(lessonId: string) {
      select({ lessonId, quizId: '', answers: {}, result: null });
    },
    closeLesson() {
      select({ lessonId: '' });
    },
    /** Marks the lesson the other way, then reloads; a refusal leaves everything as it was. */
    toggleLesson(lesson: Lesson): Promise<void> {
      return runChange(`lesson:${lesson.id}`, async () => {
        await service.setLessonCompleted(lesson.id, lesson.progress !== 'completed');
        await load();
      });
    },
    openQuiz(assessment: Assessment) {
      select({ quizId: assessment.id, answers: {}, result: null, lessonId: '' });
    },
    closeQuiz() {
      select({ quizId: '', answers: {}, result: null });
    },
    answer(questionId: string, optionId: string) {
      if (selection.value.result) return;
      select({ answers: { ...selection.value.answers, [questionId]: optionId } });
    },
    redoQuiz() {
      select({ answers: {}, result: null });
    },
    submitQuiz(assessment: Assessment): Promise<void> {
      const answers = selection.value.answers;
      return runChange(`quiz:${assessment.id}`, async () => {
        const result = await service.submitAssessment(assessment.id, answers);
        if (selection.value.quizId === assessment.id) select({ result });
        await load();
      });
    },
    openCapsule(capsule: Capsule) {
      select({ capsuleId: capsule.id });
    },
    closeCapsule() {
      select({ capsuleId: '' });
    },
    /** Opens the capsule's lesson, then brings the passage it was taken from into view. */
    showInLesson(capsule: Capsule) {
      goTo({ kind: 'path', pathId: capsule.pathId });
      select({ lessonId: capsule.lessonId, capsuleId: '' });
      host.later(() => host.scrollToElement(capsule.sourceId), CAPSULE_SCROLL_DELAY_MS);
    },
  };
}

export type AcademyScreen = ReturnType<typeof createAcademyScreen>;

/** Loads the academy only to publish its paths to the sidebar (after sign-in, say); failures stay silent. */
export async function refreshAcademyNavigation(service: AcademyService, navigation: AcademyNavigationStore): Promise<void> {
  try {
    const loaded = await service.loadMine();
    navigation.setPaths(pathSummaries(loaded), loaded.capsules.length);
  } catch {
    // the submenu keeps what it had; the screen shows the failure when opened
  }
}
