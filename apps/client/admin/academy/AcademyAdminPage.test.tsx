// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { lessonContent } from '../../content/academy-fixtures';
import { readAcademyAdminDashboard } from '../../library/backend/academy-administration';
import { ADMIN_ENTRY } from '../../library/backend/fake-admin-backend';
import { createAcademyAdminPage, type AcademyAdminPorts, type AcademyAdminService } from './academy-admin-page';
import { AcademyAdminPage } from './AcademyAdminPage';

const dashboard = readAcademyAdminDashboard({
  paths: [
    { id: 'p1', code: 'bases', title: 'Bases', status: 'published' },
    { id: 'legacy', code: 'legacy-academy-prototypes', title: 'Prototypes', status: 'archived' },
  ],
  lessons: [
    { id: 'l1', pathId: 'p1', code: 'un', title: 'Un', summary: 'Le début.', status: 'published', contentReference: lessonContent('<article><script>x()</script><p onclick="x()">Texte</p></article>') },
    { id: 'l2', pathId: 'p1', code: 'ancienne', title: 'Ancienne', status: 'archived' },
    { id: 'm1', pathId: 'legacy', code: 'legacy-sound-map', title: 'Carte des sons', status: 'archived' },
  ],
  assessments: [{ id: 'test', kind: 'assessment', title: 'Test final', pathId: 'p1', status: 'published', questions: [{ id: 'q' }] }],
  qualifications: [
    { id: 'lecteur', name: 'Lecteur', grantMode: 'manual' },
    { id: 'officiant', name: 'Officiant', grantMode: 'manual', conditions: [{ type: 'path_completed', pathId: 'p1' }] },
  ],
  profiles: [{ id: 'u1', displayName: 'Asha', email: 'asha@quillore.test' }],
});

async function mount(ports: Partial<AcademyAdminPorts> = {}) {
  const sent: unknown[][] = [];
  const opened: string[] = [];
  const service: AcademyAdminService = {
    loadAdminDashboard: async () => structuredClone(dashboard),
    savePath: async () => 'p',
    saveLesson: async () => 'l',
    saveAssessment: async () => 'a',
    saveQualification: async () => 'q',
    setQualificationGrant: async (...args) => void sent.push(args),
    setResourcePolicy: async () => undefined,
  };
  const store = createAcademyAdminPage({
    service,
    ...ADMIN_ENTRY,
    confirm: () => true,
    ...ports,
  });
  const root = document.createElement('div');
  await act(async () => {
    render(<AcademyAdminPage store={store} openLink={() => undefined} navigate={(location) => opened.push(location)} />, root);
  });
  await act(() => store.open());
  return { root, sent, opened };
}

const button = (root: Element, text: string) => [...root.querySelectorAll('button')].find((candidate) => candidate.textContent === text)!;
const click = (element: HTMLElement) =>
  act(async () => {
    element.click();
    // A save's call and reload are a few turns of promises.
    for (let turn = 0; turn < 20; turn++) await Promise.resolve();
  });

describe('« Administration de l’Académie »', () => {
  it('shows the header, the seven tabs in order, and the lessons with their previews', async () => {
    const { root } = await mount();
    expect(document.title).toBe('Quillore — Administration de l’Académie');
    expect(root.querySelector('.academy-admin h1')?.textContent).toBe('Parcours, évaluations et transmissions');
    expect([...root.querySelectorAll('.academy-admin-counts dd')].map((count) => count.textContent)).toEqual(['2', '1', '2']);
    const tabs = [...root.querySelectorAll('[role="tab"]')];
    expect(tabs.map((tab) => tab.textContent)).toEqual(['Parcours', 'Leçons', 'Anciens contenus', 'Évaluations', 'Qualifications', 'Ressources', 'Attributions']);
    expect(root.querySelector('.academy-admin-row')?.textContent).toContain('bases · published · 2 leçons');

    await click(button(root, 'Leçons'));
    expect(root.querySelectorAll('.academy-admin-row')).toHaveLength(1);
    await act(() => {
      const archived = root.querySelector<HTMLInputElement>('.academy-admin-check input')!;
      archived.checked = true;
      archived.dispatchEvent(new Event('change'));
    });
    expect(root.querySelector('.academy-admin-warning strong')?.textContent).toBe('Archive de travail.');
    expect(root.querySelectorAll('.academy-admin-row')).toHaveLength(3);
    await click(root.querySelector<HTMLButtonElement>('.academy-admin-row button')!);
    const preview = root.querySelector('.academy-admin-preview')!;
    expect(preview.querySelector('.eyebrow')?.textContent).toBe('APERÇU');
    expect(preview.querySelector('.academy-admin-preview-content')?.innerHTML).toBe('<article class="academy-source-content"><p>Texte</p></article>');
    expect(button(root, 'Fermer')).toBeDefined();

    await click(button(root, 'Anciens contenus'));
    expect(root.querySelector('.academy-admin-counter')?.textContent).toBe('2 archives');
    await click(root.querySelector<HTMLButtonElement>('[data-group="prototype-tools"] button')!);
    expect(root.querySelector('.academy-admin-preview .eyebrow')?.textContent).toBe('PROTOTYPE INTERACTIF · ARCHIVÉ');
    expect(root.querySelector('.academy-admin-preview')?.textContent).toContain('Aucun contenu canonique associé.');
    expect(root.querySelector('.academy-admin-preview')?.textContent).toContain('Prototype conservé — certaines interactions');
    render(null, root);
  });

  it('builds a question with its right answer, and grants only what the member may hold', async () => {
    const { root, sent } = await mount();
    await click(button(root, 'Évaluations'));
    const save = () => root.querySelector<HTMLButtonElement>('.academy-admin-form button[type="submit"]')!;
    expect(save().disabled).toBe(true);
    await click(button(root, 'Ajouter une question'));
    expect(root.querySelectorAll('textarea[name="prompt"]')).toHaveLength(1);
    expect([...root.querySelectorAll<HTMLInputElement>('input[type="radio"][name^="correct"]')].map((radio) => radio.checked)).toEqual([true, false]);
    await click(button(root, 'Ajouter une réponse'));
    expect(root.querySelectorAll('input[name="option-label"]')).toHaveLength(3);
    expect(save().disabled).toBe(false);

    await click(button(root, 'Attributions'));
    const rows = [...root.querySelectorAll('.academy-grant')];
    expect(rows.map((row) => row.querySelector('.academy-grant-status')?.textContent)).toEqual(['Attribuable', 'Non éligible']);
    expect(rows[1]!.querySelector('button')?.disabled).toBe(true);
    await click(rows[0]!.querySelector('button')!);
    expect(sent).toEqual([['u1', 'lecteur', true, 'manual']]);
    expect(root.querySelector('.academy-admin-success')?.textContent).toBe('Qualification attribuée.');
    render(null, root);
  });

  it('asks a visitor to sign in through the administration', async () => {
    const { root, opened } = await mount({ currentIdentity: async () => null });
    expect(root.querySelector('h1')?.textContent).toBe('Connexion requise');
    expect(root.querySelector('[role="tablist"]')).toBeNull();
    await click(button(root, 'Se connecter'));
    expect(opened).toEqual(['/admin']);
    render(null, root);
  });
});
