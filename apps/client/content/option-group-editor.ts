// Changes an editor makes to a declaration of option groups: adding groups and choices, renaming
// them, switching a group's cardinality, marking defaults and removing. Each change answers a new
// list and keeps the declaration's default rules true for the group it touched; identifiers are
// made once and never follow a label.

import type { Cardinality, OptionChoice, OptionGroup } from './option-groups';

/** `length` random bytes. */
export type RandomBytes = (length: number) => Uint8Array;

export const NEW_GROUP_LABEL = 'Nouveau groupe';
export const NEW_CHOICE_LABEL = 'Nouveau choix';

export const CARDINALITY_CHOICES: ReadonlyArray<{ value: Cardinality; label: string }> = [
  { value: 'many', label: 'Plusieurs (0..n)' },
  { value: 'zero_or_one', label: 'Au plus un (0..1)' },
  { value: 'exactly_one', label: 'Exactement un (1..1)' },
];

export const REMOVAL_QUESTIONS = {
  choice: 'Supprimer ce choix ? Vérifie d’abord ses insertions dans tous les documents de la pratique.',
  group: 'Supprimer ce groupe ? Vérifie d’abord ses insertions dans tous les documents de la pratique.',
} as const;

const hex = (bytes: Uint8Array) => Array.from(bytes, (byte) => byte.toString(16).padStart(2, '0')).join('');

function idsOf(groups: readonly OptionGroup[]): Set<string> {
  return new Set(groups.flatMap((group) => [group.id, ...group.choices.map((choice) => choice.id)]));
}

/** `<prefix>_<12 hex>`, drawn again in the unlikely case the declaration already uses it. */
export function newOptionId(prefix: 'group' | 'choice', random: RandomBytes, taken: ReadonlySet<string>): string {
  for (;;) {
    const id = `${prefix}_${hex(random(6)).slice(0, 12)}`;
    if (!taken.has(id)) return id;
  }
}

/** The defaults a cardinality allows: exactly one keeps its first default (else its first choice), at most one keeps its first default. */
function withCardinalityDefaults(group: OptionGroup): OptionGroup {
  if (group.cardinality === 'many') return group;
  const first = group.choices.findIndex((choice) => choice.default === true);
  const kept = first < 0 && group.cardinality === 'exactly_one' ? 0 : first;
  return { ...group, choices: group.choices.map((choice, index) => markDefault(choice, index === kept)) };
}

function markDefault(choice: OptionChoice, on: boolean): OptionChoice {
  if (on) return { ...choice, default: true };
  const { default: _dropped, ...rest } = choice;
  return rest;
}

function changeGroup(groups: readonly OptionGroup[], groupId: string, change: (group: OptionGroup) => OptionGroup): OptionGroup[] {
  return groups.map((group) => (group.id === groupId ? change(group) : group));
}

export function addGroup(groups: readonly OptionGroup[], random: RandomBytes): OptionGroup[] {
  const taken = new Set(idsOf(groups));
  const id = newOptionId('group', random, taken);
  taken.add(id);
  return [...groups, { id, label: NEW_GROUP_LABEL, cardinality: 'many', choices: [{ id: newOptionId('choice', random, taken), label: NEW_CHOICE_LABEL }] }];
}

/** A new choice at the end of the group; it is the default of an exactly-one group that has none. */
export function addChoice(groups: readonly OptionGroup[], groupId: string, random: RandomBytes): OptionGroup[] {
  const id = newOptionId('choice', random, idsOf(groups));
  return changeGroup(groups, groupId, (group) => withCardinalityDefaults({ ...group, choices: [...group.choices, { id, label: NEW_CHOICE_LABEL }] }));
}

/** A blank label leaves the previous one, and the same list. */
export function renameGroup(groups: readonly OptionGroup[], groupId: string, label: string): readonly OptionGroup[] {
  if (label.trim() === '') return groups;
  return changeGroup(groups, groupId, (group) => ({ ...group, label }));
}

/** A blank label leaves the previous one, and the same list. */
export function renameChoice(groups: readonly OptionGroup[], groupId: string, choiceId: string, label: string): readonly OptionGroup[] {
  if (label.trim() === '') return groups;
  return changeGroup(groups, groupId, (group) => ({ ...group, choices: group.choices.map((choice) => (choice.id === choiceId ? { ...choice, label } : choice)) }));
}

export function setCardinality(groups: readonly OptionGroup[], groupId: string, cardinality: Cardinality): OptionGroup[] {
  return changeGroup(groups, groupId, (group) => withCardinalityDefaults({ ...group, cardinality }));
}

/**
 * Marks or unmarks a default. In a group that allows one, marking clears the others; the default
 * of an exactly-one group cannot be unmarked, only replaced.
 */
export function setDefault(groups: readonly OptionGroup[], groupId: string, choiceId: string, on: boolean): OptionGroup[] {
  return changeGroup(groups, groupId, (group) => {
    if (!on && group.cardinality === 'exactly_one') return group;
    const single = on && group.cardinality !== 'many';
    return {
      ...group,
      choices: group.choices.map((choice) => (choice.id === choiceId ? markDefault(choice, on) : single ? markDefault(choice, false) : choice)),
    };
  });
}

/** A group keeps at least one choice: removing its last one changes nothing. */
export function canRemoveChoice(group: OptionGroup): boolean {
  return group.choices.length > 1;
}

export function removeChoice(groups: readonly OptionGroup[], groupId: string, choiceId: string): OptionGroup[] {
  return changeGroup(groups, groupId, (group) =>
    canRemoveChoice(group) ? withCardinalityDefaults({ ...group, choices: group.choices.filter((choice) => choice.id !== choiceId) }) : group,
  );
}

export function removeGroup(groups: readonly OptionGroup[], groupId: string): OptionGroup[] {
  return groups.filter((group) => group.id !== groupId);
}

/** The declaration as it is saved: labels trimmed, a default only where it is one. */
export function savedOptionGroups(groups: readonly OptionGroup[]): OptionGroup[] {
  return groups.map((group) => ({
    id: group.id,
    label: group.label.trim(),
    cardinality: group.cardinality,
    choices: group.choices.map((choice) => ({
      id: choice.id,
      label: choice.label.trim(),
      ...(choice.description?.trim() ? { description: choice.description.trim() } : {}),
      ...(choice.default === true ? { default: true } : {}),
    })),
  }));
}
