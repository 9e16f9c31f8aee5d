// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import { readAcademy, readAssessmentResult, readLessonProgressResult } from '../../content/academy-model';
import { lessonContent, rawAcademy } from './academy-fixtures';
import { createAcademyNavigation } from './academy-navigation';
import type { AcademyService } from './academy-service';
import { AcademyView, type AcademyPorts } from './AcademyView';

const host = document.createElement('div');
document.body.append(host);
const opened: string[] = [];
const ports: AcademyPorts = { accountId: signal('m'), online: signal(true), navigation: createAcademyNavigation(), openLink: (url: string) => void opened.push(url) };

afterEach(() => {
  render(null, host);
  ports.navigation.reset();
  opened.length = 0;
});

const settle = async () => {
  for (let i = 0; i < 3; i++) await new Promise((resolve) => setTimeout(resolve, 0));
};

async function show(hash: string, raw = rawAcademy()) {
  window.location.hash = hash;
  const service: AcademyService = {
    loadMine: async () => readAcademy(raw),
    setLessonCompleted: async (lessonId, completed) => readLessonProgressResult({ lessonId, completed }),
    submitAssessment: async () => readAssessmentResult({ attemptId: 't', scorePercent: 100, feedback: [] }),
  };
  render(<AcademyView ports={ports} service={service} />, host);
  expect(host.textContent).toContain('Chargement de l’Académie…');
  await settle();
}

const button = (label: string) => [...host.querySelectorAll('button')].find((entry) => entry.textContent === label)!;
const click = async (element: HTMLElement) => {
  element.click();
  await settle();
};

describe('the academy screen', () => {
  it('shows the path with its progress, lessons, quiz and the resources still locked', async () => {
    await show('#/academy');
    const text = host.textContent!;
    for (const expected of ['Parcours d’étude', '25 %', 'Progression globale', '1 leçon terminée sur 4', 'Premier parcours', '1/3', 'Leçon actuelle']) expect(text).toContain(expected);
    expect([...host.querySelectorAll('.academy-lessons .step')].map((step) => step.textContent)).toEqual(['✓', '2', '3']);
    expect(text).toContain('3 questions · optionnel · sans effet sur les qualifications');
    expect(text).toContain('Ressources à débloquer');
    expect(host.querySelector('.academy-locked-resources')!.textContent).toContain('Accès guidé');
  });

  it('hides the lessons of a path whose required prerequisite is not done', async () => {
    await show('#/academy?path=p2');
    expect(host.textContent).toContain('Prérequis requis : Premier parcours');
    expect(host.textContent).toContain('Termine le prérequis requis avant d’ouvrir ce parcours.');
    expect(host.querySelector('.academy-lessons')).toBeNull();
  });

  it('corrects a quiz only once every question is answered, then offers to redo it', async () => {
    await show('#/academy?path=p1');
    await click(button('Commencer'));
    const correct = button('Corriger mes réponses');
    const radios = [...host.querySelectorAll<HTMLInputElement>('input[type="radio"]')];
    await click(radios[0]!);
    await click(radios[2]!);
    expect(correct.disabled).toBe(true);
    await click(radios[4]!);
    expect(correct.disabled).toBe(false);
    await click(correct);
    expect(host.textContent).toContain('Résultat : 100 %.');
    expect(host.textContent).toContain('Toutes les réponses sont justes.');
    expect(radios.every((radio) => radio.disabled)).toBe(true);
    await click(button('Refaire ce quiz'));
    expect(host.textContent).not.toContain('Résultat');
    expect(host.querySelectorAll('input:checked')).toHaveLength(0);
  });

  it('opens a lesson with its cleaned content and external links, or says the content is missing', async () => {
    const raw = rawAcademy() as { paths: Array<{ lessons: Array<Record<string, unknown>> }> };
    raw.paths[0]!.lessons[1]!.contentReference = lessonContent('<article><p onclick="x()">Texte</p><script>x()</script></article>', {
      externalLinks: [{ label: 'Source', url: 'https://exemple.org' }],
    });
    raw.paths[0]!.lessons[2]!.contentReference = lessonContent('<p>x</p>', { sourceSha256: 'f'.repeat(63) });
    await show('#/academy', raw);
    await click(host.querySelectorAll<HTMLButtonElement>('.academy-lessons button')[1]!);
    expect(host.textContent).toContain('LEÇON 2 SUR 3');
    expect(host.querySelector('.academy-lesson-content')!.innerHTML).toBe('<article class="academy-source-content"><p>Texte</p></article>');
    await click(button('Source ↗'));
    expect(opened).toEqual(['https://exemple.org']);
    expect(button('Marquer terminée').disabled).toBe(false);
    await click(button('Leçon suivante →'));
    expect(host.textContent).toContain('Le contenu de cette leçon n’est pas disponible.');
    expect(button('Leçon suivante →').disabled).toBe(true);
  });

  it('lists and filters the capsules', async () => {
    await show('#/academy?view=knowledge');
    expect(host.textContent).toContain('2 / 2');
    expect(host.querySelector('.academy-capsule')!.textContent).toContain('À voir');
    const search = host.querySelector<HTMLInputElement>('input[type="search"]')!;
    search.value = 'zzz';
    search.dispatchEvent(new Event('input'));
    await settle();
    expect(host.textContent).toContain('0 / 2');
    expect(host.textContent).toContain('Aucun « Le saviez-vous ? » ne correspond à cette recherche.');
  });
});
