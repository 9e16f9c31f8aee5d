import { describe, expect, it } from 'vitest';
import { readAcademyAdminDashboard, type AcademyAdminDashboard } from '../../library/backend/academy-administration';
import { ADMIN_ENTRY, writeGate } from '../../library/backend/fake-admin-backend';
import { createAcademyAdminPage, type AcademyAdminPage, type AcademyAdminService } from './academy-admin-page';
import { newAssessmentForm, newLessonForm, newPathForm, newQualificationForm } from './academy-forms';

function serverDashboard(): AcademyAdminDashboard {
  return readAcademyAdminDashboard({
    paths: [
      { id: 'p1', code: 'bases', title: 'Bases', status: 'published' },
      { id: 'p2', code: 'sons', title: 'Sons', status: 'draft' },
    ],
    lessons: [{ id: 'l1', pathId: 'p1', code: 'un', title: 'Un', status: 'published' }],
    assessments: [{ id: 'test', kind: 'assessment', title: 'Test', pathId: 'p1', status: 'published', questions: [] }],
    qualifications: [
      { id: 'lecteur', name: 'Lecteur', grantMode: 'manual' },
      { id: 'officiant', name: 'Officiant', grantMode: 'manual', conditions: [{ type: 'path_completed', pathId: 'p1' }] },
    ],
    grants: [{ id: 'g1', userId: 'u-asha', qualificationId: 'lecteur', grantedAt: '2025-03-12T12:00:00Z', origin: 'manual', active: true }],
    eligibilities: [],
    profiles: [
      { id: 'u-asha', displayName: 'Asha', email: 'asha@quillore.test' },
      { id: 'u-ravi', displayName: 'Ravi', email: 'ravi@quillore.test' },
    ],
    resources: [{ id: 'rudram', title: 'Rudram', policy: { mode: 'locked', path_type: 'academy' } }],
  });
}

/** A backend that records what is sent and answers the dashboard; writes wait while held, and refuse once when told. */
function fakeService() {
  const server = serverDashboard();
  const calls: unknown[][] = [];
  const loads: number[] = [];
  const writes = writeGate();
  let refusal = '';
  const write = async (call: unknown[]): Promise<string> => {
    calls.push(call);
    await writes.pass();
    if (refusal) throw new Error(refusal);
    return 'saved-id';
  };
  const service: AcademyAdminService = {
    loadAdminDashboard: async () => {
      loads.push(calls.length);
      return structuredClone(server);
    },
    savePath: (value) => write(['savePath', value]),
    saveLesson: (value) => write(['saveLesson', value]),
    saveAssessment: (value) => write(['saveAssessment', value]),
    saveQualification: (value) => write(['saveQualification', value]),
    setQualificationGrant: async (...args) => void (await write(['setQualificationGrant', ...args])),
    setResourcePolicy: async (policy) => void (await write(['setResourcePolicy', policy])),
  };
  return {
    service,
    server,
    calls,
    loads,
    refuse: (message: string) => (refusal = message),
    holdWrites: writes.hold,
  };
}

/** The page opened by an administrator; `confirmAnswer` answers every question the page asks. */
async function loaded(confirmAnswer = true) {
  const backend = fakeService();
  const questions: string[] = [];
  const store = createAcademyAdminPage({ service: backend.service, ...ADMIN_ENTRY, confirm: (question) => (questions.push(question), confirmAnswer) });
  await store.load();
  return { store, backend, questions };
}

const qualification = (store: AcademyAdminPage, id: string) => store.state.dashboard.value.qualifications.find((entry) => entry.id === id)!;

describe('academy administration opening', () => {
  it('gives an administrator the dashboard, each resource’s visibility to edit and the first member selected', async () => {
    const { store } = await loaded();
    expect(store.state.phase.value).toBe('admin');
    expect(store.state.dashboard.value.paths.map((path) => path.id)).toEqual(['p1', 'p2']);
    expect(store.state.resourceEdits.value).toEqual({ rudram: { mode: 'locked', qualificationId: '', pathType: 'academy', message: '' } });
    expect(store.state.memberId.value).toBe('u-asha');
  });
});

describe('academy administration saves', () => {
  it.each<[string, (store: AcademyAdminPage) => void, (store: AcademyAdminPage) => Promise<void>, unknown[], string]>([
    [
      'a new path with a prerequisite',
      (s) => {
        s.editPath({ code: 'parcours-1', title: 'Parcours 1' });
        s.addPrerequisite();
        s.editPrerequisite(0, { mode: 'required' });
      },
      (s) => s.savePath(),
      ['savePath', { ...newPathForm(), code: 'parcours-1', title: 'Parcours 1', prerequisites: [{ pathId: 'p1', mode: 'required' }] }],
      'Parcours enregistré.',
    ],
    [
      'an edited lesson',
      (s) => {
        s.loadLesson(s.state.dashboard.value.lessons[0]!);
        s.editLesson({ summary: 'Les bases.' });
      },
      (s) => s.saveLesson(),
      ['saveLesson', { id: 'l1', pathId: 'p1', code: 'un', title: 'Un', summary: 'Les bases.', status: 'published', sortOrder: 100 }],
      'Leçon enregistrée.',
    ],
    [
      'a new practice quiz, sent as a draft even when asked to be published',
      (s) => {
        s.editAssessment({ code: 'quiz', title: 'Quiz', status: 'published' });
        s.chooseAssessmentPath('p1');
        s.addQuestion();
        s.editQuestion(0, { prompt: 'Combien ?' });
        s.editAnswer(0, 0, 'Un');
        s.editAnswer(0, 1, 'Deux');
        s.chooseRightAnswer(0, 1);
      },
      (s) => s.saveAssessment(),
      [
        'saveAssessment',
        {
          ...newAssessmentForm(),
          code: 'quiz',
          title: 'Quiz',
          pathId: 'p1',
          questions: [{ prompt: 'Combien ?', explanation: '', points: 1, options: [{ label: 'Un', isCorrect: false }, { label: 'Deux', isCorrect: true }] }],
        },
      ],
      'Évaluation enregistrée.',
    ],
    [
      'a saved test archived',
      (s) => {
        s.loadAssessment(s.state.dashboard.value.assessments[0]!);
        s.addQuestion();
        s.editQuestion(0, { prompt: 'Combien ?' });
        s.editAnswer(0, 0, 'Un');
        s.editAnswer(0, 1, 'Deux');
        s.chooseRightAnswer(0, 1);
        s.editAssessment({ code: 'test', status: 'archived' });
      },
      (s) => s.saveAssessment(),
      [
        'saveAssessment',
        expect.objectContaining({ id: 'test', code: 'test', kind: 'assessment', status: 'archived' }),
      ],
      'Évaluation enregistrée.',
    ],
    [
      'a manual qualification without condition, saved as individual',
      (s) => s.editQualification({ code: 'lecteur-2', name: 'Lecteur confirmé' }),
      (s) => s.saveQualification(),
      ['saveQualification', { ...newQualificationForm(), code: 'lecteur-2', name: 'Lecteur confirmé' }],
      'Qualification enregistrée.',
    ],
    [
      'a grant of an individual qualification',
      (s) => (s.state.memberId.value = 'u-ravi'),
      (s) => s.grant(qualification(s, 'lecteur')),
      ['setQualificationGrant', 'u-ravi', 'lecteur', true, 'manual'],
      'Qualification attribuée.',
    ],
  ])('%s: sends it once, reloads, says so and empties the form', async (_case, fill, save, call, successText) => {
    const { store, backend } = await loaded();
    fill(store);
    store.state.error.value = 'une erreur passée';
    const release = backend.holdWrites();
    const saving = save(store);
    expect([store.state.busy.value, store.state.error.value]).toEqual([true, '']);
    await save(store); // one save at a time
    release();
    await saving;
    expect(backend.calls).toEqual([call]);
    expect(backend.loads).toEqual([0, 1]);
    expect([store.state.busy.value, store.state.success.value]).toEqual([false, successText]);
    expect(store.state.pathForm.value).toEqual(newPathForm());
    expect(store.state.lessonForm.value).toEqual(newLessonForm());
    expect(store.state.assessmentForm.value).toEqual(newAssessmentForm());
    expect(store.state.qualificationForm.value).toEqual(newQualificationForm());
  });

  it('keeps what was typed and shows the refusal when a save fails', async () => {
    const { store, backend } = await loaded();
    store.editQualification({ code: 'officiant', name: 'Officiant', grantMode: 'automatic' });
    store.addCondition();
    backend.refuse('Une qualification automatique doit avoir au moins une condition.');
    await store.saveQualification();
    expect(store.state.error.value).toBe('Une qualification automatique doit avoir au moins une condition.');
    expect(store.state.success.value).toBe('');
    expect(store.state.qualificationForm.value).toMatchObject({ code: 'officiant', grantMode: 'automatic', conditions: [{ type: 'path_completed', pathId: 'p1' }] });
    expect(backend.loads).toEqual([0]);
  });

  it.each<[string, (store: AcademyAdminPage) => Promise<void>]>([
    [
      'a path coded with an upper-case letter',
      (s) => {
        s.editPath({ code: 'Parcours-1', title: 'Parcours 1' });
        return s.savePath();
      },
    ],
    [
      'an automatic qualification without condition',
      (s) => {
        s.editQualification({ code: 'auto', name: 'Auto', grantMode: 'automatic' });
        return s.saveQualification();
      },
    ],
    ['an assessment without question', (s) => (s.editAssessment({ code: 'quiz', title: 'Quiz' }), s.chooseAssessmentPath('p1'), s.saveAssessment())],
    ['a manual qualification with conditions the member does not meet', (s) => s.grant(qualification(s, 'officiant'))],
  ])('sends nothing for %s', async (_case, attempt) => {
    const { store, backend } = await loaded();
    await attempt(store);
    expect(backend.calls).toEqual([]);
    expect(store.state.busy.value).toBe(false);
  });

  it('sends nothing when a revocation is cancelled, and the revocation once confirmed', async () => {
    const cancelled = await loaded(false);
    await cancelled.store.revoke(qualification(cancelled.store, 'lecteur'));
    expect(cancelled.questions).toEqual(['Révoquer « Lecteur » ?']);
    expect(cancelled.backend.calls).toEqual([]);

    const confirmed = await loaded(true);
    await confirmed.store.revoke(qualification(confirmed.store, 'lecteur'));
    expect(confirmed.backend.calls).toEqual([['setQualificationGrant', 'u-asha', 'lecteur', false, 'manual']]);
    expect(confirmed.store.state.success.value).toBe('Qualification révoquée.');
  });
});

describe('resource visibility', () => {
  it('is busy only while the dashboard reloads, then names the resource', async () => {
    const { store, backend } = await loaded();
    store.editResource('rudram', { mode: 'hidden', qualificationId: 'lecteur', message: 'Après le parcours.' });
    const release = backend.holdWrites();
    const saving = store.saveResource({ id: 'rudram', title: 'Rudram' });
    expect(store.state.busy.value).toBe(false);
    release();
    await saving;
    expect(backend.calls).toEqual([['setResourcePolicy', { contentId: 'rudram', mode: 'hidden', qualificationId: 'lecteur', pathType: 'academy', message: 'Après le parcours.' }]]);
    expect(store.state.success.value).toBe('Visibilité de « Rudram » enregistrée.');
    // The reload gives back the server's state.
    expect(store.state.resourceEdits.value.rudram?.mode).toBe('locked');
  });

  it('shows a refusal as the error and keeps the edit', async () => {
    const { store, backend } = await loaded();
    store.editResource('rudram', { mode: 'hidden' });
    backend.refuse('resource not found');
    await store.saveResource({ id: 'rudram', title: 'Rudram' });
    expect([store.state.error.value, store.state.success.value, store.state.busy.value]).toEqual(['resource not found', '', false]);
    expect(store.state.resourceEdits.value.rudram?.mode).toBe('hidden');
  });
});

describe('the member whose grants are shown', () => {
  it('stays selected across reloads while the member exists, else falls back to the first', async () => {
    const { store, backend } = await loaded();
    store.state.memberId.value = 'u-ravi';
    await store.grant(qualification(store, 'lecteur'));
    expect(store.state.memberId.value).toBe('u-ravi');
    backend.server.profiles = backend.server.profiles.filter((profile) => profile.id !== 'u-ravi');
    await store.grant(qualification(store, 'lecteur'));
    expect(store.state.memberId.value).toBe('u-asha');
  });
});
