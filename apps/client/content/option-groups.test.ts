import { describe, expect, it } from 'vitest';
import {
  defaultSelections,
  mergeOptionGroupDeclarations,
  normaliseSelections,
  validateOptionGroups,
  type OptionGroup,
} from './option-groups';

const offerings: OptionGroup = {
  id: 'offerings',
  label: 'Offrandes',
  cardinality: 'many',
  choices: [
    { id: 'flowers', label: 'Fleurs', default: true },
    { id: 'incense', label: 'Encens' },
    { id: 'lamp', label: 'Lampe', default: true },
  ],
};
const opening: OptionGroup = {
  id: 'opening',
  label: 'Ouverture',
  cardinality: 'exactly_one',
  choices: [
    { id: 'short', label: 'Courte' },
    { id: 'long', label: 'Longue', default: true },
  ],
};
const closing: OptionGroup = {
  id: 'closing',
  label: 'Clôture',
  cardinality: 'zero_or_one',
  choices: [
    { id: 'arati', label: 'Ārati' },
    { id: 'shanti', label: 'Śānti' },
  ],
};

describe('validateOptionGroups', () => {
  it.each([undefined, null, [], [offerings, opening, closing]])('accepts %j', (value) => {
    expect(validateOptionGroups(value)).toEqual({ valid: true, errors: [] });
  });

  it.each<[string, unknown, string[]]>([
    ['not a list', { id: 'x' }, ['Les groupes d’options doivent former une liste.']],
    ['a group that is not an object', [offerings, 'x', []], ['Groupe d’options 2 invalide.', 'Groupe d’options 3 invalide.']],
    ['an id too short', [{ ...offerings, id: 'a' }], ['Groupe d’options 1 : ID technique invalide.']],
    ['an upper-case id', [{ ...offerings, id: 'Offerings' }], ['Groupe d’options 1 : ID technique invalide.']],
    [
      'a duplicated group id',
      [offerings, { ...closing, id: 'offerings' }],
      ['Groupe d’options 2 : ID « offerings » dupliqué.'],
    ],
    ['a blank label', [{ ...offerings, label: '  ' }], ['Groupe d’options 1 : libellé obligatoire.']],
    ['an unknown cardinality', [{ ...offerings, cardinality: 'one' }], ['Groupe d’options 1 : cardinalité invalide.']],
    [
      'no choices, whatever the cardinality',
      [{ ...opening, choices: [] }],
      ['Groupe d’options 1 : au moins un choix est obligatoire.'],
    ],
    [
      'a choice that is not an object',
      [{ ...offerings, choices: [...offerings.choices, 7] }],
      ['Groupe d’options 1, choix 4 invalide.'],
    ],
    [
      'choice id and label faults',
      [{ ...offerings, choices: [{ id: '1x', label: '' }, { id: 'flowers', label: 'A' }, { id: 'flowers', label: 'B' }] }],
      [
        'Groupe d’options 1, choix 1 : ID technique invalide.',
        'Groupe d’options 1, choix 1 : libellé obligatoire.',
        'Groupe d’options 1 : choix « flowers » dupliqué.',
      ],
    ],
    [
      'a choice id used in another group',
      [offerings, { ...closing, choices: [{ id: 'lamp', label: 'Lampe' }] }],
      ['Groupe d’options 2 : l’ID de choix « lamp » est déjà utilisé dans un autre groupe.'],
    ],
    [
      'exactly-one without a default',
      [{ ...opening, choices: [{ id: 'short', label: 'Courte' }] }],
      ['Groupe d’options 1 : un groupe exactement-un doit avoir un seul choix par défaut.'],
    ],
    [
      'exactly-one with two defaults',
      [{ ...opening, choices: opening.choices.map((c) => ({ ...c, default: true })) }],
      ['Groupe d’options 1 : un groupe exactement-un doit avoir un seul choix par défaut.'],
    ],
    [
      'zero-or-one with two defaults',
      [{ ...closing, choices: closing.choices.map((c) => ({ ...c, default: true })) }],
      ['Groupe d’options 1 : un groupe au-plus-un ne peut avoir plusieurs choix par défaut.'],
    ],
    [
      'every fault of one group, in order of detection',
      [{ id: 'X', label: '', cardinality: 'exactly_one', choices: [{ id: 'ok_1', label: 'A', default: 'yes' }, null] }],
      [
        'Groupe d’options 1 : ID technique invalide.',
        'Groupe d’options 1 : libellé obligatoire.',
        'Groupe d’options 1, choix 2 invalide.',
        'Groupe d’options 1 : un groupe exactement-un doit avoir un seul choix par défaut.',
      ],
    ],
  ])('refuses %s', (_name, value, errors) => {
    expect(validateOptionGroups(value)).toEqual({ valid: false, errors });
  });
});

describe('mergeOptionGroupDeclarations', () => {
  it('merges a group declared identically twice, an absent description equal to an empty one', () => {
    const again: OptionGroup = { ...offerings, choices: offerings.choices.map((c) => ({ ...c, description: '' })) };
    const merged = mergeOptionGroupDeclarations([[offerings, opening], [again, closing]]);
    expect(merged).toEqual({ groups: [offerings, opening, closing], errors: [] });
  });

  it.each<[string, OptionGroup]>([
    ['label', { ...opening, label: 'Début' }],
    ['cardinality', { ...opening, cardinality: 'many' }],
    ['choice order', { ...opening, choices: [...opening.choices].reverse() }],
    ['default flag', { ...opening, choices: opening.choices.map((c) => ({ ...c, default: c.id === 'short' })) }],
    ['description', { ...opening, choices: opening.choices.map((c) => ({ ...c, description: 'x' })) }],
  ])('keeps the first declaration and reports a different %s once', (_what, other) => {
    const merged = mergeOptionGroupDeclarations([[opening], [other], undefined, [other]]);
    expect(merged.groups).toEqual([opening]);
    expect(merged.errors).toEqual(['Définitions incompatibles pour le groupe d’options « opening ».']);
  });
});

describe('defaultSelections', () => {
  it.each<[string, OptionGroup, string[]]>([
    ['many keeps every default', offerings, ['flowers', 'lamp']],
    ['exactly-one keeps its default', opening, ['long']],
    ['exactly-one without a default starts with its first choice', { ...opening, choices: [{ id: 'a1', label: 'A' }, { id: 'b1', label: 'B' }] }, ['a1']],
    ['exactly-one with two defaults keeps the first', { ...opening, choices: [{ id: 'a1', label: 'A' }, { id: 'b1', label: 'B', default: true }, { id: 'c1', label: 'C', default: true }] }, ['b1']],
    ['zero-or-one without a default selects nothing', closing, []],
    ['zero-or-one keeps only its first default', { ...closing, choices: closing.choices.map((c) => ({ ...c, default: true })) }, ['arati']],
  ])('%s', (_name, group, expected) => {
    expect(defaultSelections([group])).toEqual({ [group.id]: expected });
  });
});

describe('normaliseSelections', () => {
  const groups = [offerings, opening, closing];

  it('drops unknown and repeated ids and unknown groups, keeping the given order', () => {
    const result = normaliseSelections(groups, {
      offerings: ['lamp', 'ghost', 'flowers', 'lamp', 3],
      opening: ['short'],
      closing: [],
      stranger: ['x'],
    });
    expect(result).toEqual({
      valid: true,
      errors: [],
      selections: { offerings: ['lamp', 'flowers'], opening: ['short'], closing: [] },
    });
  });

  it.each<[string, unknown, string[]]>([
    ['nothing for exactly-one', { opening: [] }, ['Le groupe « Ouverture » exige exactement un choix.']],
    ['only unknown ids for exactly-one', { opening: ['ghost'] }, ['Le groupe « Ouverture » exige exactement un choix.']],
    ['two for exactly-one', { opening: ['short', 'long'] }, ['Le groupe « Ouverture » exige exactement un choix.']],
    [
      'two for zero-or-one, in group order',
      { closing: ['arati', 'shanti'], opening: ['long', 'short'] },
      ['Le groupe « Ouverture » exige exactement un choix.', 'Le groupe « Clôture » autorise au plus un choix.'],
    ],
    ['not a map at all', 'x', ['Le groupe « Ouverture » exige exactement un choix.']],
  ])('reports %s', (_name, selections, errors) => {
    const result = normaliseSelections(groups, selections);
    expect(result.valid).toBe(false);
    expect(result.errors).toEqual(errors);
  });

  it('accepts the default selections of a valid declaration', () => {
    expect(normaliseSelections(groups, defaultSelections(groups)).valid).toBe(true);
  });
});
