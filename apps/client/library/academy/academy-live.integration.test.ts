// The demo member's academy against the local backend, through the real backend client: a
// throw-away stand-in (its own PostgreSQL cluster and gateway, seeded with the demo data), skipped
// where PostgreSQL 15 or the backend's dependencies are missing, or with VORAMELINE_BACKEND_TESTS=off.
// Alone: `npx vitest run library/academy/academy-live.integration.test.ts`.

import { createHash } from 'node:crypto';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import WebSocket from 'ws';
import { isUsableLessonContent } from '../../content/academy-lesson-html';
import { createBackendClient, type BackendClient } from '../backend/client';
import { readBackendConfiguration } from '../backend/configuration';
import { memorySessionStore } from '../backend/fake-backend-http';
import { createAcademyNavigation, parseAcademyHash } from './academy-navigation';
import { feedbackRows, quizStartLabel, resultLines } from './academy-rules';
import { createAcademyScreen } from './academy-screen';
import { createAcademyService, type AcademyService } from './academy-service';
import { standInCanRun, startStandIn, type StandIn } from '../../testing/standin';

const navigation = createAcademyNavigation();

const canRun = await standInCanRun();

describe.skipIf(!canRun)('the demo member’s academy against the local backend', () => {
  let standIn: StandIn | null = null;
  let client: BackendClient | null = null;
  let service: AcademyService;
  const scrolled: string[] = [];

  beforeAll(async () => {
    standIn = await startStandIn();
    client = createBackendClient(readBackendConfiguration(standIn.url, standIn.publishableKey, 'test'), {
      runtime: 'desktop',
      storage: memorySessionStore(),
      webSocket: WebSocket,
    });
    if (client === null) throw new Error(`the local backend's address ${standIn.url} is not a valid configuration`);
    const { error } = await client.auth.signInWithPassword({ email: 'membre@demo.vorameline.test', password: 'membre-demo' });
    if (error) throw error;
    service = createAcademyService(() => client);
  }, 120_000);

  afterAll(async () => {
    navigation.reset();
    await client?.auth.stopAutoRefresh();
    await standIn?.stop();
  }, 60_000);

  it('loads the seeded path, answers its quiz, then completes it and earns the qualification', async () => {
    const screen = createAcademyScreen(service, { setHash: () => undefined, scrollToElement: (id) => scrolled.push(id), later: (task) => task() }, navigation);
    screen.follow(parseAcademyHash('#/academy?path=initiation'));
    await screen.load();
    expect(screen.error.value).toBe('');
    const academy = screen.academy.value!;
    const path = screen.selectedPath()!;
    expect(path.id).toBe('initiation');
    expect(path.lessons.map((lesson) => [lesson.id, lesson.progress])).toEqual([
      ['initiation.souffle', 'not_started'],
      ['initiation.gayatri', 'not_started'],
    ]);
    for (const lesson of path.lessons) {
      const content = lesson.contentReference!;
      expect(content.sourceSha256).toBe(createHash('sha256').update(content.html).digest('hex'));
      expect(isUsableLessonContent(content)).toBe(true); // the seeded lessons show, not the "unavailable" line
    }
    expect(navigation.state.value).toMatchObject({
      paths: [{ id: 'initiation', completed: false, completedLessons: 0, totalLessons: 2 }],
      capsuleCount: 1,
      target: { kind: 'path', pathId: 'initiation' },
    });
    expect(academy.qualifications.map((q) => [q.id, q.held])).toEqual([['recitant', false]]);

    // The quiz: one wrong answer, then all right; the server scores, the screen only shows, and
    // the right answer of a graded test stays unnamed until it is passed.
    const quiz = path.assessments[0]!;
    expect([quiz.questions.length, quizStartLabel(quiz)]).toEqual([3, 'Commencer']);
    screen.openQuiz(quiz);
    screen.answer('initiation.quiz.q1', 'initiation.quiz.q1.a');
    screen.answer('initiation.quiz.q2', 'initiation.quiz.q2.a');
    screen.answer('initiation.quiz.q3', 'initiation.quiz.q3.a');
    await screen.submitQuiz(quiz);
    const first = screen.selection.value.result!;
    expect(resultLines(first)).toEqual(['Résultat : 66.67 %.', 'Chaque correction ci-dessous est une occasion de consolider la pratique.']);
    expect(feedbackRows(quiz, screen.selection.value.answers, first).map((row) => [row.verdict, row.chosen, row.right])).toEqual([
      ['Bonne réponse', 'Le Ṛgveda', null],
      ['Réponse à revoir', 'Gaṇeśa', null],
      ['Bonne réponse', 'Trois respirations lentes', null],
    ]);
    screen.redoQuiz();
    screen.answer('initiation.quiz.q1', 'initiation.quiz.q1.a');
    screen.answer('initiation.quiz.q2', 'initiation.quiz.q2.b');
    screen.answer('initiation.quiz.q3', 'initiation.quiz.q3.a');
    await screen.submitQuiz(quiz);
    expect(resultLines(screen.selection.value.result!)[1]).toBe('Toutes les réponses sont justes.');
    expect(quizStartLabel(screen.selectedPath()!.assessments[0]!)).toBe('Recommencer');

    // Progress: both lessons done completes the path, which grants the qualification.
    for (const lessonId of ['initiation.souffle', 'initiation.gayatri']) {
      screen.openLesson(lessonId);
      await screen.toggleLesson(screen.selectedLesson()!);
      expect(screen.error.value).toBe('');
      expect(screen.selectedLesson()!.progress).toBe('completed');
    }
    expect(screen.selectedPath()!.completed).toBe(true);
    expect(navigation.state.value.paths[0]).toMatchObject({ completed: true, completedLessons: 2 });
    expect(screen.academy.value!.qualifications[0]).toMatchObject({ id: 'recitant', held: true });

    // The capsule leads back to its lesson.
    screen.showInLesson(screen.academy.value!.capsules[0]!);
    expect(screen.selectedLesson()?.id).toBe('initiation.gayatri');
    expect(scrolled).toEqual(['initiation.gayatri.savitr']);
  }, 60_000);

  it('passes the backend’s refusal on as its message', async () => {
    await expect(service.setLessonCompleted('nothing', true)).rejects.toThrow('lesson not found');
  }, 60_000);
});
