import { describe, expect, it } from 'vitest';
import { readPublication, type EditorialPublication } from '../../library/backend/editorial-records';
import { readOfficialPractice } from '../../library/backend/practices-administration';
import {
  addItem,
  moveItem,
  newPracticeForm,
  practiceCandidates,
  practiceFormOf,
  practiceNotes,
  practiceToSave,
  removeItem,
  savedPracticeText,
  sequenceRows,
  type PracticeForm,
} from './practice-form';

const publication = (id: string, title: string, status = 'published'): EditorialPublication => readPublication({ id, title, status });
const PUBLICATIONS = [publication('c1', 'Rudram'), publication('c2', 'Chamakam'), publication('c3', 'Ancien', 'archived')];

const existing = practiceFormOf(
  readOfficialPractice({
    id: 'p1',
    versionNumber: 2,
    title: 'Pūjā',
    description: 'Matin',
    updateNote: 'ancienne note',
    items: [
      { position: 1, contentId: 'c1', title: 'Rudram' },
      { position: 2, contentId: 'gone', title: '' },
      { position: 3, contentId: 'c9', title: 'Brouillon retiré' },
    ],
    optionGroups: [{ id: 'opening', label: 'Ouverture', cardinality: 'many', choices: [{ id: 'short', label: 'Courte' }] }],
  }),
);
const ids = (form: PracticeForm) => form.items.map((item) => item.contentId).join(' ');

describe('the practice’s sequence', () => {
  it('opens an existing practice with its items, groups and version, and an update note to write', () => {
    expect([existing.practiceId, existing.expectedVersion, existing.updateNote, ids(existing), existing.optionGroups.length]).toEqual(['p1', 2, '', 'c1 gone c9', 1]);
  });

  it.each<[number, -1 | 1, string]>([
    [1, -1, 'gone c1 c9'],
    [1, 1, 'c1 c9 gone'],
    [0, -1, 'c1 gone c9'],
    [2, 1, 'c1 gone c9'],
  ])('moving item %d by %d gives %s', (index, step, order) => {
    expect(ids(moveItem(existing, index, step))).toBe(order);
  });

  it('adds at the end and removes by place', () => {
    expect(ids(removeItem(addItem(existing, PUBLICATIONS[1]!), 0))).toBe('gone c9 c2');
  });

  it('offers only published documents not yet in the sequence', () => {
    expect(practiceCandidates(existing, PUBLICATIONS).map((entry) => entry.id)).toEqual(['c2']);
    expect(practiceCandidates(newPracticeForm(), PUBLICATIONS).map((entry) => entry.id)).toEqual(['c1', 'c2']);
  });

  it('shows each document under its current title, else the dashboard’s, else as unavailable', () => {
    const renamed = [publication('c1', 'Rudram complet'), ...PUBLICATIONS.slice(1)];
    expect(sequenceRows(existing, renamed).map((row) => [row.title, row.publication?.id ?? null])).toEqual([
      ['Rudram complet', 'c1'],
      ['Document indisponible', null],
      ['Brouillon retiré', null],
    ]);
  });
});

describe('the practice’s notes and what is saved', () => {
  const filled: PracticeForm = { ...newPracticeForm(), title: 'Pūjā', description: 'Matin', items: [{ contentId: 'c1', title: 'Rudram' }] };

  it.each<[string, PracticeForm, string[]]>([
    ['a complete new practice', filled, []],
    ['a blank title', { ...filled, title: '  ' }, ['Renseigne le titre et la description.']],
    ['a blank description and no document', { ...filled, description: '', items: [] }, ['Renseigne le titre et la description.', 'Ajoute au moins un document.']],
    ['an existing practice without note', { ...existing, updateNote: ' ' }, ['Décris brièvement cette mise à jour.']],
    ['an existing practice with a note', { ...existing, updateNote: 'Ouverture ajoutée' }, []],
    [
      'an exactly-one group without default',
      { ...filled, optionGroups: [{ id: 'opening', label: 'Ouverture', cardinality: 'exactly_one', choices: [{ id: 'short', label: 'Courte' }] }] },
      ['Groupe d’options 1 : un groupe exactement-un doit avoir un seul choix par défaut.'],
    ],
    ['a group label of blanks', { ...filled, optionGroups: [{ id: 'opening', label: ' ', cardinality: 'many', choices: [{ id: 'short', label: 'Courte' }] }] }, ['Groupe d’options 1 : libellé obligatoire.']],
  ])('%s', (_case, form, notes) => {
    expect(practiceNotes(form)).toEqual(notes);
  });

  it('sends the trimmed fields, the documents in order and the groups, with an empty note for a new practice', () => {
    const typed: PracticeForm = {
      ...filled,
      title: ' Pūjā ',
      description: ' Matin ',
      updateNote: 'ignorée',
      items: [{ contentId: 'c2', title: '' }, { contentId: 'c1', title: '' }],
      optionGroups: [{ id: 'opening', label: ' Ouverture ', cardinality: 'many', choices: [{ id: 'short', label: 'Courte ', default: false }] }],
    };
    expect(practiceToSave(typed)).toEqual({
      practiceId: null,
      expectedVersion: null,
      title: 'Pūjā',
      description: 'Matin',
      updateNote: '',
      contentIds: ['c2', 'c1'],
      optionGroups: [{ id: 'opening', label: 'Ouverture', cardinality: 'many', choices: [{ id: 'short', label: 'Courte' }] }],
    });
    expect(practiceToSave({ ...existing, updateNote: ' Ouverture ajoutée ' })).toMatchObject({ practiceId: 'p1', expectedVersion: 2, updateNote: 'Ouverture ajoutée' });
  });

  it('says a new practice is available, an existing one updated in its new version', () => {
    expect(savedPracticeText({ ...filled, title: ' Pūjā ' }, '1.0.0')).toBe('La pratique « Pūjā » est maintenant disponible dans la bibliothèque.');
    expect(savedPracticeText(existing, '3.0.0')).toBe('La pratique « Pūjā » a été mise à jour en version 3.0.0.');
  });
});
