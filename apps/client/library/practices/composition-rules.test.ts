import { describe, expect, it } from 'vitest';
import { emptyPersonalData, type PersonalComposition, type PersonalCompositionItem } from '../account/personal-data';
import { libraryContent } from '../../testing/reading-fixtures';
import {
  addContent,
  addPractice,
  draftReadingProblem,
  dropContent,
  emptyDraft,
  moveItem,
  moveTo,
  newCompositionId,
  newPartId,
  problemSummary,
  readDroppedEntry,
  saveDraft,
  savedPracticeProblem,
  touchDragStarted,
  type CompositionDraft,
  type IdSource,
} from './composition-rules';

function fixedIds(uuids: boolean): IdSource {
  let n = 0;
  return {
    now: () => new Date('2026-12-13T10:00:00.000Z'),
    uuid: () => (uuids ? `uuid-${++n}` : null),
    hex: () => 'beef',
  };
}

const text = libraryContent('texte', { title: 'Texte', publishedVersion: '2.1' });
const pdf = libraryContent('scan', { title: 'Scan' }, 'pdf');
const contents = [text, pdf, libraryContent('autre', { title: 'Autre' })];
const item = (contentId: string, fields: Partial<PersonalCompositionItem> = {}): PersonalCompositionItem => ({ id: `part-${contentId}`, contentId, ...fields });
const draft = (items: PersonalCompositionItem[], title = 'Soir', id: string | null = null): CompositionDraft => ({ id, title, items });

describe('ids', () => {
  it.each([
    [true, 'uuid-1', 'part-uuid-1'],
    [false, `composition-${Date.parse('2026-12-13T10:00:00.000Z')}-beef`, `part-${Date.parse('2026-12-13T10:00:00.000Z')}-beef`],
  ])('with UUIDs %s: practice %s, part %s', (uuids, practiceId, partId) => {
    expect(newCompositionId(fixedIds(uuids))).toBe(practiceId);
    expect(newPartId(fixedIds(uuids))).toBe(partId);
  });
});

describe('adding to the composition', () => {
  it('adds a structured text with its title and version as seen, and refuses anything else', () => {
    const added = addContent(emptyDraft(), text, fixedIds(true));
    expect(added).toEqual({
      ok: true,
      value: { id: null, title: '', items: [{ id: 'part-uuid-1', contentId: 'texte', titleSnapshot: 'Texte', versionSeen: '2.1' }] },
      message: '« Texte » ajouté à la pratique courante.',
    });
    expect(addContent(emptyDraft(), pdf)).toEqual({ ok: false, error: 'Seuls les contenus du reader peuvent être ajoutés à une pratique.' });
    expect(dropContent(emptyDraft(), pdf)).toEqual({ ok: false, error: 'Ce format ne peut pas être ajouté à une pratique.' });
  });

  it.each([
    [['texte'], '1 partie de « Série » ajoutée à la pratique courante.'],
    [['texte', 'autre'], '2 parties de « Série » ajoutées à la pratique courante.'],
  ])('copies the parts %j of a practice with new ids', (ids, message) => {
    const source = { title: 'Série', items: ids.map((contentId) => item(contentId, { legacyKey: 'ancien' })) };
    const added = addPractice(draft([item('x')]), source, contents, fixedIds(true));
    if (!added.ok) throw new Error(added.error);
    expect(added.message).toBe(message);
    expect(added.value.items.slice(1)).toEqual(ids.map((contentId, index) => ({
      id: `part-uuid-${index + 1}`,
      contentId,
      titleSnapshot: contentId === 'texte' ? 'Texte' : 'Autre',
      versionSeen: contentId === 'texte' ? '2.1' : '1.0.0',
      legacyKey: 'ancien',
    })));
  });

  it.each([
    [{ 'application/x-vorameline-content': 'texte' }, { kind: 'content', contentId: 'texte' }],
    [{ 'application/x-vorameline-practice': 'official:p1' }, { kind: 'practice', origin: 'official', id: 'p1' }],
    [{ 'application/x-vorameline-practice': 'personal:abc:def' }, { kind: 'practice', origin: 'personal', id: 'abc:def' }],
    [{ 'application/x-vorameline-practice': 'autre:p1' }, null],
    [{ 'text/plain': 'texte' }, null],
  ])('reads the drop %j as %j', (data: Record<string, string>, expected) => {
    expect(readDroppedEntry((type) => data[type] ?? '')).toEqual(expected);
  });
});

describe('ordering parts', () => {
  it.each([
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 9, ['a', 'c', 'b']],
    [5, 0, ['a', 'b', 'c']],
  ])('moves index %i to %i', (from, to, expected) => {
    expect(moveTo(['a', 'b', 'c'], from, to)).toEqual(expected);
  });

  it('moves a part by one and leaves the ends in place', () => {
    const parts = draft([item('a'), item('b')]);
    expect(moveItem(parts, 'part-a', 1).items.map((part) => part.contentId)).toEqual(['b', 'a']);
    expect(moveItem(parts, 'part-a', -1).items.map((part) => part.contentId)).toEqual(['a', 'b']);
  });

  it.each([
    [7, false],
    [8, true],
    [-8, true],
  ])('a touch moved %i px vertically is a drag: %s', (dy, started) => {
    expect(touchDragStarted(100, 100 + dy)).toBe(started);
  });
});

describe('saving', () => {
  it.each([
    [draft([item('texte')], '   '), 'Donne un nom à la pratique.'],
    [draft([]), 'Ajoute au moins un élément à la pratique.'],
    [draft([item('texte'), item('scan')]), 'Retire les PDF et autres ressources non compatibles avant d’enregistrer la pratique.'],
  ])('refuses %j', (refused, error) => {
    expect(saveDraft(emptyPersonalData(), refused, contents)).toEqual({ ok: false, error });
  });

  it('creates a practice, keeps the list sorted by title, and keeps the creation date on a later save', () => {
    const existing: PersonalComposition = { id: 'old', title: 'Zénith', items: [item('texte')], createdAt: '2020-01-01T00:00:00.000Z', updatedAt: '2020-01-01T00:00:00.000Z' };
    const data = { ...emptyPersonalData(), compositions: [existing] };
    const created = saveDraft(data, draft([item('texte'), item('disparu')], '  éveil '), contents, fixedIds(true));
    if (!created.ok) throw new Error(created.error);
    expect(created.message).toBe('Pratique « éveil » enregistrée.');
    expect(created.value.data.compositions.map((kept) => [kept.id, kept.title])).toEqual([
      ['uuid-1', 'éveil'],
      ['old', 'Zénith'],
    ]);
    const replaced = saveDraft(created.value.data, draft([item('autre')], 'Aube', 'old'), contents, fixedIds(true));
    if (!replaced.ok) throw new Error(replaced.error);
    expect(replaced.value.data.compositions.map((kept) => [kept.id, kept.title, kept.createdAt, kept.updatedAt])).toEqual([
      ['old', 'Aube', '2020-01-01T00:00:00.000Z', '2026-12-13T10:00:00.000Z'],
      ['uuid-1', 'éveil', '2026-12-13T10:00:00.000Z', '2026-12-13T10:00:00.000Z'],
    ]);
  });
});

describe('reading a practice', () => {
  const saved = (items: PersonalCompositionItem[]): PersonalComposition => ({ id: 'p', title: 'P', items, createdAt: '', updatedAt: '' });

  it.each([
    [[item('texte')], true, null],
    [[item('texte'), item('scan'), item('x')], true, { message: 'Cette pratique contient un PDF ou une autre ressource non compatible. Retire-la avant la lecture.', openComposer: true }],
    [[item('x')], true, { message: '1 partie est indisponible. Sa référence reste conservée dans la pratique.', openComposer: true }],
    [[item('x'), item('y')], true, { message: '2 parties sont indisponibles. Sa référence reste conservée dans la pratique.', openComposer: true }],
    [
      [item('x')],
      false,
      { message: 'La bibliothèque partagée est indisponible : impossible de vérifier cette pratique pour le moment. Réessaie le chargement du catalogue.', openComposer: false },
    ],
  ])('saved with parts %j (library available: %s)', (items, available, problem) => {
    expect(savedPracticeProblem(saved(items), contents, available)).toEqual(problem);
  });

  it.each([
    [[], true, 'La pratique courante est vide.'],
    [[item('scan')], true, 'Retire les PDF et autres ressources non compatibles avant la lecture.'],
    [[item('x')], true, 'Retire ou remplace les parties indisponibles avant la lecture.'],
    [[item('x')], false, 'La bibliothèque partagée est indisponible : impossible de vérifier cette pratique pour le moment.'],
    [[item('texte')], true, null],
  ])('unsaved with parts %j (library available: %s)', (items, available, problem) => {
    expect(draftReadingProblem(draft(items), contents, available)).toBe(problem);
  });

  it.each([
    [[item('x', { titleSnapshot: 'Ancien titre' })], '1 partie est archivée, supprimée ou inaccessible : Ancien titre'],
    [
      [item('x', { legacyKey: 'clé' }), item('y'), item('scan'), item('scan')],
      '2 parties sont archivées, supprimées ou inaccessibles : clé, y. 2 parties utilisent un format non compatible avec une pratique',
    ],
    [[item('scan')], '1 partie utilise un format non compatible avec une pratique'],
    [[item('texte', { titleSnapshot: 'Ancien' })], ''],
  ])('summarises the problems of %j', (items, summary) => {
    expect(problemSummary(items, contents)).toBe(summary);
  });
});
