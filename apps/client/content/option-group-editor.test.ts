import { describe, expect, it } from 'vitest';
import {
  addChoice,
  addGroup,
  newOptionId,
  removeChoice,
  removeGroup,
  renameChoice,
  renameGroup,
  savedOptionGroups,
  setCardinality,
  setDefault,
  type RandomBytes,
} from './option-group-editor';
import { validateOptionGroups, type Cardinality, type OptionGroup } from './option-groups';

/** Bytes 1, 2, 3… then 7, 8, 9…: each draw differs from the one before. */
function counting(): RandomBytes {
  let next = 0;
  return (length) => Uint8Array.from({ length }, () => ++next);
}

/** A group `g` whose choices a, b, c carry the defaults marked by their letters in `defaults`. */
function group(cardinality: Cardinality, defaults: string): OptionGroup {
  return { id: 'g', label: 'Groupe', cardinality, choices: ['a', 'b', 'c'].map((id) => ({ id, label: id.toUpperCase(), ...(defaults.includes(id) ? { default: true } : {}) })) };
}

const defaultsOf = (groups: readonly OptionGroup[]) =>
  groups[0]!.choices
    .filter((choice) => choice.default === true)
    .map((choice) => choice.id)
    .join('');

describe('option identifiers', () => {
  it('are the prefix and twelve hexadecimal digits of six random bytes', () => {
    expect(newOptionId('group', () => Uint8Array.from([0x00, 0x1f, 0xa0, 0xff, 0x10, 0x0b]), new Set())).toBe('group_001fa0ff100b');
  });

  it('are drawn again when the declaration already uses one', () => {
    const draws = [new Uint8Array(6), new Uint8Array(6).fill(1)];
    expect(newOptionId('choice', () => draws.shift()!, new Set(['choice_000000000000']))).toBe('choice_010101010101');
  });
});

describe('editing option groups', () => {
  it('adds a many-choice group with one choice, both with new ids, and the declaration stays valid', () => {
    const random = counting();
    const groups = addGroup(addGroup([], random), random);
    expect(groups[0]).toEqual({ id: 'group_010203040506', label: 'Nouveau groupe', cardinality: 'many', choices: [{ id: 'choice_0708090a0b0c', label: 'Nouveau choix' }] });
    expect(groups[1]?.id).toBe('group_0d0e0f101112');
    expect(validateOptionGroups(groups).valid).toBe(true);
  });

  it.each<[string, Cardinality, string, Cardinality, string]>([
    ['to exactly one keeps the first default', 'many', 'bc', 'exactly_one', 'b'],
    ['to exactly one without default marks the first choice', 'many', '', 'exactly_one', 'a'],
    ['to at most one keeps the first default', 'many', 'ac', 'zero_or_one', 'a'],
    ['to at most one without default marks none', 'many', '', 'zero_or_one', ''],
    ['to many keeps the defaults', 'exactly_one', 'c', 'many', 'c'],
    ['from at most one to exactly one keeps its default', 'zero_or_one', 'c', 'exactly_one', 'c'],
  ])('switching %s', (_case, from, defaults, to, kept) => {
    const groups = setCardinality([group(from, defaults)], 'g', to);
    expect([groups[0]!.cardinality, defaultsOf(groups)]).toEqual([to, kept]);
  });

  it.each<[string, Cardinality, string, string, boolean, string]>([
    ['marking in many adds a default', 'many', 'a', 'c', true, 'ac'],
    ['unmarking in many removes it', 'many', 'ac', 'a', false, 'c'],
    ['marking in at most one clears the others', 'zero_or_one', 'a', 'c', true, 'c'],
    ['unmarking in at most one leaves none', 'zero_or_one', 'a', 'a', false, ''],
    ['marking in exactly one replaces the default', 'exactly_one', 'a', 'b', true, 'b'],
    ['unmarking in exactly one is refused', 'exactly_one', 'a', 'a', false, 'a'],
  ])('%s', (_case, cardinality, defaults, choice, on, expected) => {
    expect(defaultsOf(setDefault([group(cardinality, defaults)], 'g', choice, on))).toBe(expected);
  });

  it.each<[string, Cardinality, string, string, string]>([
    ['removing the default of exactly one marks the first remaining', 'exactly_one', 'a', 'a', 'b'],
    ['removing another choice keeps the default', 'exactly_one', 'c', 'a', 'c'],
    ['removing the default of at most one leaves none', 'zero_or_one', 'b', 'b', ''],
  ])('%s', (_case, cardinality, defaults, removed, expected) => {
    const groups = removeChoice([group(cardinality, defaults)], 'g', removed);
    expect([groups[0]!.choices.length, defaultsOf(groups)]).toEqual([2, expected]);
  });

  it('keeps a group’s last choice', () => {
    const single: OptionGroup = { id: 'g', label: 'Groupe', cardinality: 'many', choices: [{ id: 'a', label: 'A' }] };
    expect(removeChoice([single], 'g', 'a')).toEqual([single]);
  });

  it('a choice added to an exactly-one group without default becomes it; elsewhere it is not one', () => {
    const emptied: OptionGroup = { id: 'g', label: 'Groupe', cardinality: 'exactly_one', choices: [] };
    expect(defaultsOf(addChoice([emptied], 'g', counting()))).toBe('choice_010203040506');
    expect(defaultsOf(addChoice([group('exactly_one', 'b')], 'g', counting()))).toBe('b');
    expect(defaultsOf(addChoice([group('many', '')], 'g', counting()))).toBe('');
  });

  it('renames without touching ids; a blank label keeps the previous one and the same list', () => {
    const start = [group('many', '')];
    const renamed = renameChoice(renameGroup(start, 'g', 'Offrandes'), 'g', 'b', 'Fleurs');
    expect([renamed[0]!.id, renamed[0]!.label, renamed[0]!.choices.map((choice) => `${choice.id}:${choice.label}`)]).toEqual(['g', 'Offrandes', ['a:A', 'b:Fleurs', 'c:C']]);
    expect(renameGroup(start, 'g', '  ')).toBe(start);
    expect(renameChoice(start, 'g', 'a', '')).toBe(start);
  });

  it('removes a group and only it', () => {
    const other: OptionGroup = { ...group('many', ''), id: 'h' };
    expect(removeGroup([group('many', ''), other], 'g')).toEqual([other]);
  });

  it('saves trimmed labels and only true defaults', () => {
    const typed: OptionGroup = { id: 'g', label: ' Ouverture ', cardinality: 'zero_or_one', choices: [{ id: 'a', label: ' Courte ', description: ' ', default: false }, { id: 'b', label: 'Longue', description: ' Avec invocation ', default: true }] };
    expect(savedOptionGroups([typed])).toEqual([
      { id: 'g', label: 'Ouverture', cardinality: 'zero_or_one', choices: [{ id: 'a', label: 'Courte' }, { id: 'b', label: 'Longue', description: 'Avec invocation', default: true }] },
    ]);
  });
});
