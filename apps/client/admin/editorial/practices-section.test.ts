import { describe, expect, it } from 'vitest';
import type { ContentCategory } from '../../content/catalogue';
import type { PracticeToSave } from '../../library/backend/practices-administration';
import { fakePorts, fakePractices, fakeService, sampleDashboard, samplePractices } from './editorial-fakes';
import { createEditorialPage, type EditorialPagePorts } from './editorial-page';

async function opened(ports: EditorialPagePorts) {
  const page = createEditorialPage(ports);
  await page.open();
  return page;
}

const texts = (page: ReturnType<typeof createEditorialPage>) => page.state.toasts.value.map((toast) => `${toast.kind}: ${toast.text}`);

describe('official practices on the editorial page', () => {
  it('loads the practices with the dashboard, and forgets them on signing out', async () => {
    const page = await opened(fakePorts(fakeService()));
    expect(page.practices.state.practices.value.map((practice) => practice.title)).toEqual(['Pūjā du matin', 'Ancienne pratique']);
    await page.signOut();
    expect(page.practices.state.practices.value).toEqual([]);
  });

  it('shows a list that cannot be read in its section, not as a toast, and keeps the page usable', async () => {
    const practices = fakePractices({
      dashboard: async () => {
        throw new Error('Ton compte ne possède pas le rôle requis pour cette action.');
      },
    });
    const page = await opened(fakePorts(fakeService(), { practices }));
    expect([page.state.phase.value, page.practices.state.loadError.value, texts(page)]).toEqual(['editor', 'Ton compte ne possède pas le rôle requis pour cette action.', []]);
  });

  it('composes and publishes a new practice, then offers a blank form again', async () => {
    const sent: PracticeToSave[] = [];
    const practices = fakePractices({ savePractice: async (practice) => (sent.push(practice), { id: 'p9', versionNumber: 1, versionLabel: '1.0.0' }) });
    const page = await opened(fakePorts(fakeService(), { practices }));
    const section = page.practices;
    section.update({ title: ' Rudram et Chamakam ', description: 'Lecture complète' });
    section.addItem(sampleDashboard().publications[0]!);
    section.option.addGroup();
    const groupId = section.state.form.value.optionGroups[0]!.id;
    section.option.setCardinality(groupId, 'exactly_one');
    await section.publish();
    expect(sent).toEqual([
      {
        practiceId: null,
        expectedVersion: null,
        title: 'Rudram et Chamakam',
        description: 'Lecture complète',
        updateNote: '',
        contentIds: ['c1'],
        optionGroups: [{ id: groupId, label: 'Nouveau groupe', cardinality: 'exactly_one', choices: [{ id: expect.stringMatching(/^choice_[0-9a-f]{12}$/), label: 'Nouveau choix', default: true }] }],
      },
    ]);
    expect(groupId).toMatch(/^group_[0-9a-f]{12}$/);
    expect(texts(page)).toEqual(['done: La pratique « Rudram et Chamakam » est maintenant disponible dans la bibliothèque.']);
    expect(section.state.form.value.title).toBe('');
    expect(practices.calls).toEqual(['dashboard', 'savePractice', 'dashboard']);
  });

  it('refuses to publish an existing practice without update note, before any call', async () => {
    const practices = fakePractices();
    const page = await opened(fakePorts(fakeService(), { practices }));
    page.practices.edit(samplePractices()[0]!);
    await page.practices.publish();
    expect(texts(page)).toEqual(['error: Décris brièvement cette mise à jour.']);
    expect(practices.calls).toEqual(['dashboard']);
  });

  it('asks before removing a choice or a group, and keeps them when refused', async () => {
    const ports = fakePorts(fakeService(), { confirm: (question) => (ports.questions.push(question), false) });
    const page = await opened(ports);
    const { option, state } = page.practices;
    option.addGroup();
    const group = state.form.value.optionGroups[0]!;
    option.addChoice(group.id);
    option.removeChoice(group.id, group.choices[0]!.id);
    option.removeGroup(group.id);
    expect(ports.questions).toEqual([
      'Supprimer ce choix ? Vérifie d’abord ses insertions dans tous les documents de la pratique.',
      'Supprimer ce groupe ? Vérifie d’abord ses insertions dans tous les documents de la pratique.',
    ]);
    expect(state.form.value.optionGroups[0]?.choices).toHaveLength(2);
  });

  it('archives after its question, and closes the practice if it was being changed', async () => {
    const ports = fakePorts(fakeService());
    const page = await opened(ports);
    const practice = samplePractices()[0]!;
    page.practices.edit(practice);
    await page.practices.archive(practice);
    expect(ports.questions).toEqual([
      'Archiver la pratique officielle « Pūjā du matin » ? Elle disparaîtra de la bibliothèque, mais pourra encore être supprimée définitivement depuis cette page.',
    ]);
    expect(texts(page)).toEqual(['done: La pratique « Pūjā du matin » a été archivée.']);
    expect(page.practices.state.form.value.practiceId).toBeNull();
  });

  it.each([
    ['an administrator purges an archived practice', true, 1, ['purgePractice']],
    ['an editor who is not an administrator cannot', false, 1, []],
    ['nobody purges a published practice', true, 0, []],
  ])('%s', async (_case, isAdmin, index, purged) => {
    const practices = fakePractices();
    const ports = fakePorts(fakeService({ capabilities: async () => ({ canEdit: true, canPublish: true, isAdmin }) }), { practices });
    const page = await opened(ports);
    await page.practices.purge(samplePractices()[index]!);
    expect(practices.calls.filter((call) => call === 'purgePractice')).toEqual(purged);
    if (purged.length > 0) {
      expect(ports.questions).toEqual([
        'Supprimer définitivement la pratique « Ancienne pratique » ? Son déroulement et son historique seront perdus à jamais. Les documents qu’elle contient ne seront pas supprimés.',
      ]);
      expect(texts(page)).toEqual(['done: La pratique « Ancienne pratique » a été supprimée définitivement.']);
    }
  });

  it('shows a refused save in the member’s words and keeps the form', async () => {
    const practices = fakePractices({
      savePractice: async () => {
        throw new Error('Cette pratique a été modifiée ailleurs. Recharge la page avant de recommencer.');
      },
    });
    const page = await opened(fakePorts(fakeService(), { practices }));
    page.practices.edit(samplePractices()[0]!);
    page.practices.update({ updateNote: 'Ouverture' });
    await page.practices.publish();
    expect(texts(page)).toEqual(['error: Cette pratique a été modifiée ailleurs. Recharge la page avant de recommencer.']);
    expect(page.practices.state.form.value.practiceId).toBe('p1');
  });

  it('"Modifier le document" opens a known publication in the content form, and says why it cannot otherwise', async () => {
    const page = await opened(fakePorts(fakeService()));
    const row = { contentId: 'c1', title: 'Rudram', publication: sampleDashboard().publications[0]! };
    await page.practices.editDocument(row);
    expect(page.state.form.value?.contentId).toBe('c1');
    await page.practices.editDocument({ contentId: 'gone', title: 'Document indisponible', publication: null });
    expect(texts(page)).toEqual(['error: « Document indisponible » n’est pas disponible dans l’espace éditorial : il ne peut pas être ouvert ici.']);
  });
});

describe('content categories on the editorial page', () => {
  function withCategories(initial: ContentCategory[]) {
    let stored = [...initial];
    const practices = fakePractices({
      categories: async () => stored,
      saveCategory: async (category) => {
        stored = [...stored.filter((entry) => entry.id !== category.id), category];
        return category;
      },
    });
    return { practices, ports: fakePorts(fakeService(), { practices, categories: async () => stored }) };
  }

  it('adds a category, enabled, then proposes the next order and lists it', async () => {
    const { ports, practices } = withCategories([{ id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 1 }]);
    const page = await opened(ports);
    expect(await page.practices.addCategory({ id: 'Chants du soir', label: 'Chants du soir', description: '', sortOrder: 120 })).toBe(true);
    expect(texts(page)).toEqual(['done: Catégorie « Chants du soir » ajoutée.']);
    expect(page.practices.state.nextOrder.value).toBe(130);
    expect(page.state.categories.value.map((category) => [category.id, category.enabled])).toEqual([
      ['stotra', true],
      ['chants_du_soir', true],
    ]);
    expect(practices.calls).toEqual(['dashboard', 'saveCategory', 'categories']);
  });

  it('refuses a category whose identifier is used, without calling', async () => {
    const { ports, practices } = withCategories([{ id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 1 }]);
    const page = await opened(ports);
    expect(await page.practices.addCategory({ id: ' STOTRA ', label: 'Autres', description: '', sortOrder: 100 })).toBe(false);
    expect(texts(page)).toEqual(['error: La catégorie « stotra » existe déjà.']);
    expect(practices.calls).toEqual(['dashboard']);
    expect(page.practices.state.nextOrder.value).toBe(100);
  });

  it('saves a change of an existing category and lists what the backend keeps', async () => {
    const { ports } = withCategories([{ id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 1 }]);
    const page = await opened(ports);
    await page.practices.saveCategory({ id: 'stotra', label: ' Hymnes ', description: '', enabled: false, sortOrder: 5 });
    expect(texts(page)).toEqual(['done: Catégorie « Hymnes » enregistrée.']);
    expect(page.state.categories.value).toEqual([{ id: 'stotra', label: 'Hymnes', description: '', enabled: false, sortOrder: 5 }]);
  });
});
