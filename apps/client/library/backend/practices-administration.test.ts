import { describe, expect, it } from 'vitest';
import { EDITORIAL_MESSAGES } from './editorial';
import { fakeAdminBackend, itGatesEveryCall, type AdminCallCase, type FakeAdminBackendOptions } from './fake-admin-backend';
import { createPracticesAdministration, readOfficialPracticeDashboard, readSavedPractice, type PracticesAdministration, type PracticeToSave } from './practices-administration';

const opening = { id: 'opening', label: 'Ouverture', cardinality: 'exactly_one', choices: [{ id: 'short', label: 'Courte', default: true }] };

describe('official practice dashboard reader', () => {
  it('reads a practice, its items in reading order', () => {
    const [practice] = readOfficialPracticeDashboard([
      {
        id: 'p1',
        status: 'archived',
        versionNumber: 3,
        versionLabel: '3.1.0',
        title: 'Pūjā',
        description: 'Matin',
        updateNote: 'Ajout',
        updatedAt: '2026-03-01T00:00:00Z',
        optionGroups: [opening],
        items: [
          { position: 2, contentId: 'c2', title: 'Deux', contentStatus: 'archived' },
          { position: 1, contentId: 'c1', title: 'Un', contentStatus: 'published' },
        ],
      },
    ]);
    expect(practice).toEqual({
      id: 'p1',
      status: 'archived',
      versionNumber: 3,
      versionLabel: '3.1.0',
      title: 'Pūjā',
      description: 'Matin',
      updateNote: 'Ajout',
      updatedAt: '2026-03-01T00:00:00Z',
      optionGroups: [opening],
      items: [
        { position: 1, contentId: 'c1', title: 'Un', contentStatus: 'published' },
        { position: 2, contentId: 'c2', title: 'Deux', contentStatus: 'archived' },
      ],
    });
  });

  it('fills what is missing with the defaults, and drops rows without id', () => {
    const practices = readOfficialPracticeDashboard([{ id: 'p1', status: 'retired', versionNumber: 0, versionLabel: ' ', items: [{ contentId: 'c1', contentStatus: 'lost' }, { title: 'sans id' }] }, { title: 'sans id' }, 'x']);
    expect(practices).toEqual([
      {
        id: 'p1',
        status: 'published',
        versionNumber: 1,
        versionLabel: '1.0.0',
        title: '',
        description: '',
        updateNote: '',
        updatedAt: '',
        optionGroups: [],
        items: [{ position: 0, contentId: 'c1', title: '', contentStatus: 'draft' }],
      },
    ]);
    expect(readOfficialPracticeDashboard({ practices: [] })).toEqual([]);
  });

  it.each([
    ['one group fails validation', [opening, { ...opening, id: 'closing', choices: [] }]],
    ['a group of an unknown cardinality', [{ ...opening, cardinality: 'some' }]],
    ['not a list', { opening }],
  ])('keeps no option group when %s', (_case, optionGroups) => {
    expect(readOfficialPracticeDashboard([{ id: 'p1', optionGroups }])[0]?.optionGroups).toEqual([]);
  });

  it('reads the saved version, with its defaults', () => {
    expect(readSavedPractice({ id: 'p1', versionNumber: 4, versionLabel: '4.0.0' })).toEqual({ id: 'p1', versionNumber: 4, versionLabel: '4.0.0' });
    expect(readSavedPractice(null)).toEqual({ id: '', versionNumber: 1, versionLabel: '1.0.0' });
  });
});

describe('practices administration service', () => {
  function setup(options: FakeAdminBackendOptions = {}) {
    const { deps, log, sent } = fakeAdminBackend(options);
    return { service: createPracticesAdministration(deps), log, sent };
  }

  const practice: PracticeToSave = {
    practiceId: 'p1',
    expectedVersion: 2,
    title: 'Pūjā',
    description: 'Matin',
    updateNote: 'Ajout de l’ouverture',
    contentIds: ['c2', 'c1'],
    optionGroups: [opening as PracticeToSave['optionGroups'][number]],
  };
  const category = { id: 'stotra', label: 'Stotras', description: 'Hymnes', enabled: false, sortOrder: 30 };

  const calls: Array<AdminCallCase<PracticesAdministration>> = [
    ['categories', (s) => s.categories(), 'get_content_categories', {}],
    ['saveCategory', (s) => s.saveCategory(category), 'save_content_category', { p_id: 'stotra', p_label: 'Stotras', p_description: 'Hymnes', p_enabled: false, p_sort_order: 30 }],
    ['dashboard', (s) => s.dashboard(), 'get_official_practice_dashboard', {}],
    [
      'savePractice',
      (s) => s.savePractice(practice),
      'save_official_practice',
      {
        p_practice_id: 'p1',
        p_expected_version: 2,
        p_title: 'Pūjā',
        p_description: 'Matin',
        p_update_note: 'Ajout de l’ouverture',
        p_content_ids: ['c2', 'c1'],
        p_option_groups: [opening],
      },
    ],
    ['archivePractice', (s) => s.archivePractice('p1', 2), 'archive_official_practice', { p_practice_id: 'p1', p_expected_version: 2 }],
    ['purgePractice', (s) => s.purgePractice('p1', 2), 'purge_archived_official_practice', { p_practice_id: 'p1', p_expected_version: 2 }],
  ];

  itGatesEveryCall(createPracticesAdministration, calls);

  it.each(calls)('%s refuses a signed-out member before the gate', async (_name, run) => {
    const { service, log } = setup({ signedIn: false });
    await expect(run(service)).rejects.toThrow(EDITORIAL_MESSAGES.signedOut);
    expect(log).toEqual([]);
  });

  it.each<[string, (s: PracticesAdministration) => Promise<unknown>, string, string]>([
    ['a stale save', (s) => s.savePractice(practice), 'stale official practice version', 'Cette pratique a été modifiée ailleurs. Recharge la page avant de recommencer.'],
    ['a save with an archived document', (s) => s.savePractice(practice), 'official practice contains unavailable content', 'Cette pratique contient un document archivé ou indisponible.'],
    ['a purge of a published practice', (s) => s.purgePractice('p1', 2), 'official practice must be archived before permanent deletion', 'Archive cette pratique avant de la supprimer définitivement.'],
    ['a purge by an editor who is not an administrator', (s) => s.purgePractice('p1', 2), 'editorial role required: admin', 'Ton compte ne possède pas le rôle requis pour cette action.'],
    ['an invalid category', (s) => s.saveCategory(category), 'invalid content category', 'La catégorie est invalide. Utilise un identifiant simple et un libellé non vide.'],
  ])('says the refusal of %s in the member’s words', async (_case, run, refusal, shown) => {
    await expect(run(setup({ refusal: `ERROR: ${refusal}` }).service)).rejects.toThrow(shown);
  });

  it('answers the saved practice, the saved category and the lists read', async () => {
    expect(await setup({ answer: { id: 'p9', versionNumber: 1, versionLabel: '1.0.0' } }).service.savePractice({ ...practice, practiceId: null, expectedVersion: null })).toEqual({
      id: 'p9',
      versionNumber: 1,
      versionLabel: '1.0.0',
    });
    expect(await setup({ answer: { id: 'stotra', label: 'Hymnes', sort_order: 40 } }).service.saveCategory(category)).toEqual({ id: 'stotra', label: 'Hymnes', description: '', enabled: true, sortOrder: 40 });
    expect(await setup({ answer: null }).service.saveCategory(category)).toEqual(category);
    expect(await setup({ answer: [{ id: 'stotra', label: 'Stotras', enabled: false }] }).service.categories()).toEqual([{ id: 'stotra', label: 'Stotras', description: '', enabled: false, sortOrder: 100 }]);
    expect((await setup({ answer: [{ id: 'p1', title: 'Pūjā' }] }).service.dashboard()).map((read) => read.title)).toEqual(['Pūjā']);
  });
});
