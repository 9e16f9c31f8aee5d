import { afterEach, describe, expect, it } from 'vitest';
import { readAcademy, readAssessmentResult, readLessonProgressResult, type Academy } from '../../content/academy-model';
import { rawAcademy } from './academy-fixtures';
import { createAcademyNavigation } from './academy-navigation';
import { createAcademyScreen } from './academy-screen';
import type { AcademyService } from './academy-service';

const navigation = createAcademyNavigation();
afterEach(navigation.reset);

/** A backend stand-in in memory: progress changes apply to the next load; `refuse` fails the writes. */
function setup() {
  const raw = rawAcademy() as { paths: Array<{ lessons: Array<{ id: string; progress: string }> }> };
  const calls: string[] = [];
  const pending: Array<() => void> = [];
  const control = { refuse: '', hold: false, loads: 0 };
  const gate = () => (control.hold ? new Promise<void>((resolve) => pending.push(resolve)) : Promise.resolve());
  const service: AcademyService = {
    loadMine: async () => {
      control.loads++;
      return readAcademy(structuredClone(raw));
    },
    setLessonCompleted: async (lessonId, completed) => {
      calls.push(`lesson ${lessonId} ${completed}`);
      await gate();
      if (control.refuse) throw new Error(control.refuse);
      for (const lesson of raw.paths.flatMap((path) => path.lessons)) if (lesson.id === lessonId) lesson.progress = completed ? 'completed' : 'in_progress';
      return readLessonProgressResult({ lessonId, completed });
    },
    submitAssessment: async (assessmentId, answers) => {
      calls.push(`quiz ${assessmentId} ${JSON.stringify(answers)}`);
      if (control.refuse) throw new Error(control.refuse);
      return readAssessmentResult({ attemptId: 't1', scorePercent: 100, feedback: [] });
    },
  };
  const host = { hashes: [] as string[], scrolled: [] as string[], delays: [] as number[] };
  const screen = createAcademyScreen(service, {
    setHash: (hash) => host.hashes.push(hash),
    scrollToElement: (id) => host.scrolled.push(id),
    later: (task, ms) => {
      host.delays.push(ms);
      task();
    },
  }, navigation);
  return { screen, calls, control, host, release: () => pending.splice(0).forEach((resolve) => resolve()) };
}

const lessonOf = (academy: Academy | null, id: string) => academy!.paths.flatMap((path) => path.lessons).find((lesson) => lesson.id === id)!;

describe('the academy screen', () => {
  it('opens the first path for an unknown one, and follows the hash to the capsules', async () => {
    const { screen } = setup();
    screen.follow({ kind: 'path', pathId: 'p9' });
    await screen.load();
    expect(screen.selection.value.pathId).toBe('p1');
    expect(navigation.state.value.target).toEqual({ kind: 'path', pathId: 'p1' });
    expect(navigation.state.value.paths.map((path) => [path.id, path.completedLessons])).toEqual([['p1', 1], ['p2', 0]]);
    expect(navigation.state.value.capsuleCount).toBe(2);
    screen.openLesson('l2');
    screen.follow({ kind: 'knowledge' });
    expect(screen.selection.value).toMatchObject({ pathId: '', lessonId: '' });
    screen.follow(null);
    expect(navigation.state.value.target).toEqual({ kind: 'knowledge' });
  });

  it('marks a lesson the other way and reloads; a refusal leaves everything as it was', async () => {
    const { screen, calls, control } = setup();
    await screen.load();
    screen.openLesson('l2');
    await screen.toggleLesson(lessonOf(screen.academy.value, 'l2'));
    expect(lessonOf(screen.academy.value, 'l2').progress).toBe('completed');
    expect(control.loads).toBe(2);

    control.refuse = 'lesson not found';
    const before = screen.academy.value;
    await screen.toggleLesson(lessonOf(before, 'l2'));
    expect(calls).toEqual(['lesson l2 true', 'lesson l2 false']);
    expect(screen.error.value).toBe('lesson not found');
    expect(screen.academy.value).toBe(before);
    expect(screen.selection.value.lessonId).toBe('l2');
    expect(screen.running.value.size).toBe(0);
  });

  it('runs one call at a time for a lesson', async () => {
    const { screen, calls, control, release } = setup();
    await screen.load();
    control.hold = true;
    const lesson = lessonOf(screen.academy.value, 'l3');
    const first = screen.toggleLesson(lesson);
    await screen.toggleLesson(lesson);
    expect(screen.running.value.has('lesson:l3')).toBe(true);
    release();
    await first;
    expect(calls).toEqual(['lesson l3 true']);
    expect(screen.running.value.size).toBe(0);
  });

  it('keeps the quiz open with its result after the reload, until it is redone', async () => {
    const { screen, calls, control } = setup();
    await screen.load();
    const quiz = screen.selectedPath()!.assessments[0]!;
    screen.openQuiz(quiz);
    for (const [question, option] of [['q1', 'q1.a'], ['q2', 'q2.b'], ['q3', 'q3.a']] as const) screen.answer(question, option);
    await screen.submitQuiz(quiz);
    expect(calls).toEqual(['quiz q {"q1":"q1.a","q2":"q2.b","q3":"q3.a"}']);
    expect(control.loads).toBe(2);
    expect(screen.selection.value).toMatchObject({ quizId: 'q', result: { attemptId: 't1', scorePercent: 100 } });
    screen.answer('q1', 'q1.b');
    expect(screen.selection.value.answers.q1).toBe('q1.a');
    screen.redoQuiz();
    expect(screen.selection.value).toMatchObject({ quizId: 'q', answers: {}, result: null });
  });

  it('shows a capsule in its lesson, then brings its passage into view', async () => {
    const { screen, host } = setup();
    screen.follow({ kind: 'knowledge' });
    await screen.load();
    const capsule = screen.academy.value!.capsules[0]!;
    screen.openCapsule(capsule);
    screen.showInLesson(capsule);
    expect(host.hashes).toEqual(['#/academy?path=p1']);
    expect(screen.selection.value).toMatchObject({ pathId: 'p1', lessonId: 'l2', capsuleId: '' });
    expect([host.delays, host.scrolled]).toEqual([[80], ['nada']]);
  });

  it('shows a load failure', async () => {
    const failing = createAcademyScreen(
      { ...({} as AcademyService), loadMine: () => Promise.reject(new Error('réseau coupé')) },
      { setHash: () => undefined, scrollToElement: () => undefined, later: () => undefined },
      navigation,
    );
    await failing.load();
    expect([failing.error.value, failing.academy.value, failing.loading.value]).toEqual(['réseau coupé', null, false]);
  });
});
