import { signal } from '@preact/signals';
import { describe, expect, it } from 'vitest';
import { emptyPersonalData, type PersonalComposition, type PersonalDataV1 } from '../account/personal-data';
import type { ReadingTarget } from '../../reader/model/reading-opening';
import { libraryContent } from '../../testing/reading-fixtures';
import { createComposer, type ComposerServices } from './composer';

const contents = [libraryContent('texte', { title: 'Texte' }), libraryContent('scan', { title: 'Scan' }, 'pdf')];
const saved: PersonalComposition = {
  id: 'p1',
  title: 'Soir',
  items: [{ id: 'part-1', contentId: 'texte' }],
  createdAt: '2026-01-01T00:00:00.000Z',
  updatedAt: '2026-01-01T00:00:00.000Z',
};

function setup(overrides: Partial<ComposerServices> = {}) {
  const log: string[] = [];
  const written: PersonalDataV1[] = [];
  const read: ReadingTarget[] = [];
  const personalData = signal<PersonalDataV1>({ ...emptyPersonalData(), compositions: [saved] });
  const services: ComposerServices = {
    personalData,
    accountId: () => 'compte',
    contents: () => contents,
    officialPractices: () => [{ id: 'o1', title: 'Officielle', description: '', version: '1', updateNote: '', items: [{ contentId: 'texte' }, { contentId: 'texte' }] }],
    libraryAvailable: () => true,
    // As the shell does: the change applies to what is stored (here, what is shown), which then shows.
    updatePersonalData: async (accountId, change) => {
      const document = change(personalData.value);
      written.push(document);
      personalData.value = document;
      return { accountId, document, written: true };
    },
    notify: (text, error) => log.push(`${error ? '!' : ''}${text}`),
    openAccount: () => log.push('#account'),
    confirm: (question) => {
      log.push(`?${question}`);
      return true;
    },
    read: (target) => read.push(target),
    ids: { now: () => new Date('2026-12-13T10:00:00.000Z'), uuid: () => 'nouveau', hex: () => '0' },
    ...overrides,
  };
  return { composer: createComposer(services), services, log, written, read };
}

describe('the composer', () => {
  it('needs an account to start, and sends the member to the account screen', () => {
    const { composer, log } = setup({ accountId: () => '' });
    composer.addContent(contents[0]!);
    expect(composer.draft.value).toBeNull();
    expect(log).toEqual(['!Connecte un compte pour composer une pratique personnelle.', '#account']);
  });

  it('opens on the first addition, adds a practice’s parts, and saves into the personal data', async () => {
    const { composer, services, log, written } = setup();
    composer.addContent(contents[0]!);
    composer.addPractice('official', 'o1');
    composer.update({ ...composer.draft.value!, title: 'Aube' });
    await composer.save();
    expect(log).toEqual([
      '« Texte » ajouté à la pratique courante.',
      '2 parties de « Officielle » ajoutées à la pratique courante.',
      'Pratique « Aube » enregistrée.',
    ]);
    expect(written).toHaveLength(1);
    expect(services.personalData.value.compositions.map((kept) => [kept.id, kept.title, kept.items.length])).toEqual([
      ['nouveau', 'Aube', 3],
      ['p1', 'Soir', 1],
    ]);
    expect(composer.draft.value?.id).toBe('nouveau');
  });

  it('keeps the personal data as they were when they cannot be written', async () => {
    const { composer, services, log } = setup({ updatePersonalData: () => Promise.reject(new Error('plein')) });
    const before = services.personalData.value;
    composer.edit(saved);
    await composer.save();
    expect(services.personalData.value).toBe(before);
    expect(log).toEqual(['!Impossible d’enregistrer les données personnelles sur cet appareil.']);
  });

  it('asks before deleting, and closes the composer on the deleted practice', async () => {
    const { composer, services, log } = setup();
    composer.edit(saved);
    await composer.remove('p1');
    expect(log).toEqual(['?Supprimer la pratique « Soir » ?', 'Pratique supprimée.']);
    expect(services.personalData.value.compositions).toEqual([]);
    expect(composer.draft.value).toBeNull();
  });

  it.each([
    [[{ id: 'a', contentId: 'texte' }], [], 'read'],
    [[{ id: 'a', contentId: 'scan' }], ['!Cette pratique contient un PDF ou une autre ressource non compatible. Retire-la avant la lecture.'], 'edit'],
    [[{ id: 'a', contentId: 'parti' }], ['!1 partie est indisponible. Sa référence reste conservée dans la pratique.'], 'edit'],
  ])('opens a saved practice of parts %j', (items, messages, outcome) => {
    const { composer, log, read } = setup();
    composer.openSaved({ ...saved, items });
    expect(log).toEqual(messages);
    expect(read).toHaveLength(outcome === 'read' ? 1 : 0);
    expect(composer.draft.value?.id ?? null).toBe(outcome === 'edit' ? 'p1' : null);
  });

  it('reads the unsaved composition under the draft’s scope once it passes its checks', () => {
    const { composer, log, read } = setup();
    composer.open();
    composer.readDraft();
    composer.addContent(contents[0]!);
    composer.readDraft();
    expect(log[0]).toBe('!La pratique courante est vide.');
    expect(read).toEqual([{ type: 'personal_practice', practice: expect.objectContaining({ id: '', items: [expect.objectContaining({ contentId: 'texte' })] }) }]);
  });
});
