// The member's academy over the backend's three functions. They skip the client's compatibility
// gates on purpose: only the backend can refuse an outdated client here, through the format version.

import { academyErrorMessage } from '../backend/academy-refusals';
import { rpc, type BackendClient } from '../backend/client';
import { FORMAT_VERSIONS } from '../backend/formats';
import {
  readAcademy,
  readAssessmentResult,
  readLessonProgressResult,
  type Academy,
  type AssessmentResult,
  type LessonProgressResult,
} from '../../content/academy-model';

export const ACADEMY_MESSAGES = {
  notConfigured: 'Supabase n’est pas configuré pour cette compilation.',
} as const;

export interface AcademyService {
  loadMine(): Promise<Academy>;
  setLessonCompleted(lessonId: string, completed: boolean): Promise<LessonProgressResult>;
  submitAssessment(assessmentId: string, answers: Readonly<Record<string, string>>): Promise<AssessmentResult>;
}

/** `client` is asked at each call: the page's backend client, or null in a build without one. */
export function createAcademyService(client: () => BackendClient | null): AcademyService {
  const call = async (name: string, params?: Record<string, unknown>): Promise<unknown> => {
    const backend = client();
    if (!backend) throw new Error(ACADEMY_MESSAGES.notConfigured);
    try {
      return await rpc(backend, name, params);
    } catch (error) {
      throw new Error(academyErrorMessage(error instanceof Error ? error.message : String(error)), { cause: error });
    }
  };
  const formatVersion = FORMAT_VERSIONS.academyUserState.current;
  return {
    loadMine: async () => readAcademy(await call('get_my_academy')),
    setLessonCompleted: async (lessonId, completed) =>
      readLessonProgressResult(
        await call('set_my_academy_lesson_progress', { p_lesson_id: lessonId, p_completed: completed, p_format_version: formatVersion }),
      ),
    submitAssessment: async (assessmentId, answers) =>
      readAssessmentResult(
        await call('submit_academy_assessment', { p_assessment_id: assessmentId, p_answers: { ...answers }, p_format_version: formatVersion }),
      ),
  };
}
