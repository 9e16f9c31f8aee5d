import { describe, expect, it } from 'vitest';
import type { BackendClient } from '../backend/client';
import { createAcademyService } from './academy-service';

/** A backend client that answers each function with what it is given, recording the calls. */
function fakeClient(answer: (name: string) => { data?: unknown; error?: { message: string } }) {
  const calls: Array<[string, unknown]> = [];
  const client = {
    rpc: async (name: string, params: unknown) => {
      calls.push([name, params]);
      const { data = null, error = null } = answer(name);
      return { data, error };
    },
  } as unknown as BackendClient;
  return { client, calls };
}

describe('the academy service', () => {
  it('sends the member’s writes with the academy format version and reads their answers', async () => {
    const { client, calls } = fakeClient((name) => ({
      data: name === 'get_my_academy' ? { paths: [{ id: 'p' }] } : name === 'set_my_academy_lesson_progress' ? { lessonId: 'l', completed: false } : { attemptId: 't', scorePercent: 100 },
    }));
    const service = createAcademyService(() => client);
    expect((await service.loadMine()).paths.map((path) => path.id)).toEqual(['p']);
    expect(await service.setLessonCompleted('l', false)).toEqual({ lessonId: 'l', completed: false, pathCompleted: false });
    expect(await service.submitAssessment('a', { q1: 'o1' })).toMatchObject({ attemptId: 't', scorePercent: 100 });
    expect(calls).toEqual([
      ['get_my_academy', {}],
      ['set_my_academy_lesson_progress', { p_lesson_id: 'l', p_completed: false, p_format_version: 1 }],
      ['submit_academy_assessment', { p_assessment_id: 'a', p_answers: { q1: 'o1' }, p_format_version: 1 }],
    ]);
  });

  it('fails without a backend client', async () => {
    await expect(createAcademyService(() => null).loadMine()).rejects.toThrow('Supabase n’est pas configuré pour cette compilation.');
  });

  it.each([
    ['editorial role required: admin', 'Ton compte ne possède pas le rôle administrateur.'],
    ['grant refused: user is not eligible', 'Cette personne ne remplit pas encore toutes les conditions.'],
    ['automatic qualification requires at least one condition', 'Une qualification automatique doit avoir au moins une condition.'],
    ['lesson not found', 'lesson not found'],
  ])('the refusal %j reads %j', async (raw, shown) => {
    const { client } = fakeClient(() => ({ error: { message: raw } }));
    await expect(createAcademyService(() => client).setLessonCompleted('l', true)).rejects.toThrow(shown);
  });
});
