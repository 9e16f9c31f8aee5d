// Small academies for the tests: raw backend answers, read the way the screen reads them.

import { DIGEST, lessonContent } from '../../content/academy-fixtures';
import { readAcademy, type Academy } from '../../content/academy-model';

export { lessonContent } from '../../content/academy-fixtures';

const lesson = (id: string, progress: string, html = `<article><h2>${id}</h2></article>`) => ({
  id,
  title: `Leçon ${id}`,
  summary: '',
  progress,
  contentReference: lessonContent(html),
});

const question = (id: string, right: string) => ({
  id,
  prompt: `Question ${id}`,
  explanation: `Parce que ${right}.`,
  options: [
    { id: `${id}.a`, label: `${id} A` },
    { id: `${id}.b`, label: `${id} B` },
  ],
});

export function rawAcademy(): Record<string, unknown> {
  return {
    paths: [
      {
        id: 'p1',
        title: 'Premier parcours',
        description: 'Les bases.',
        prerequisites: [],
        lessons: [lesson('l1', 'completed'), lesson('l2', 'in_progress'), lesson('l3', 'not_started')],
        assessments: [{ id: 'q', title: 'Quiz', questions: [question('q1', 'A'), question('q2', 'B'), question('q3', 'A')] }],
      },
      {
        id: 'p2',
        title: 'Second parcours',
        prerequisites: [{ pathId: 'p1', title: 'Premier parcours', mode: 'required', completed: false }],
        lessons: [lesson('m1', 'not_started')],
        assessments: [],
      },
    ],
    capsules: [
      { id: 'c1', lessonId: 'l2', pathId: 'p1', title: 'Le nāda', summary: 'Le son intérieur.', category: 'Sons', kind: 'a_voir', sourceId: 'nada', sourceSha256: DIGEST, html: '<p id="nada">Nāda</p>' },
      { id: 'c2', lessonId: 'l3', pathId: 'p1', title: 'Offrande', summary: 'Ce qu’on donne.', category: 'Rites', kind: 'le_saviez_vous', sourceId: 'x', sourceSha256: DIGEST, html: '<p>Offrande</p>' },
    ],
    qualifications: [],
    lockedResources: [{ contentId: 'k', title: 'Texte réservé', message: 'Après le parcours.' }],
  };
}

export const sampleAcademy = (): Academy => readAcademy(rawAcademy());
