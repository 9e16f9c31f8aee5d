// Option groups: the declared sets of choices that switch optional passages of a reading on or off.
// Declarations come from documents and practices that may have been written by any editor, so every
// operation here reads `unknown` defensively and never throws.

import { validation, type Validation } from './validation';
import { isRecord } from './json-values';

export type Cardinality = 'many' | 'zero_or_one' | 'exactly_one';

export interface OptionChoice {
  id: string;
  label: string;
  description?: string;
  default?: boolean;
}

export interface OptionGroup {
  id: string;
  label: string;
  cardinality: Cardinality;
  choices: OptionChoice[];
}

/** Group id → chosen choice ids. */
export type Selections = Record<string, string[]>;

const TECHNICAL_ID = /^[a-z][a-z0-9_-]{1,127}$/;
const CARDINALITIES: readonly string[] = ['many', 'zero_or_one', 'exactly_one'];


function isFilledText(value: unknown): value is string {
  return typeof value === 'string' && value.trim() !== '';
}

export function isTechnicalId(value: unknown): value is string {
  return typeof value === 'string' && TECHNICAL_ID.test(value);
}

/**
 * Checks a declaration. An absent value (undefined or null: JSON writers differ on how they leave a
 * field out) is valid.
 */
export function validateOptionGroups(value: unknown): Validation {
  const errors: string[] = [];
  if (value === undefined || value === null) return validation(errors);
  if (!Array.isArray(value)) {
    errors.push('Les groupes d’options doivent former une liste.');
    return validation(errors);
  }
  const groupIds = new Set<string>();
  // Choice ids of the groups already examined; a choice id may appear in one group only.
  const earlierChoiceIds = new Set<string>();
  value.forEach((group: unknown, index) => {
    const n = index + 1;
    if (!isRecord(group)) {
      errors.push(`Groupe d’options ${n} invalide.`);
      return;
    }
    if (!isTechnicalId(group.id)) {
      errors.push(`Groupe d’options ${n} : ID technique invalide.`);
    } else if (groupIds.has(group.id)) {
      errors.push(`Groupe d’options ${n} : ID « ${group.id} » dupliqué.`);
    } else {
      groupIds.add(group.id);
    }
    if (!isFilledText(group.label)) errors.push(`Groupe d’options ${n} : libellé obligatoire.`);
    const cardinality = typeof group.cardinality === 'string' && CARDINALITIES.includes(group.cardinality)
      ? group.cardinality
      : null;
    if (cardinality === null) errors.push(`Groupe d’options ${n} : cardinalité invalide.`);
    const choices = group.choices;
    if (!Array.isArray(choices) || choices.length === 0) {
      // Without choices there are no defaults to count either.
      errors.push(`Groupe d’options ${n} : au moins un choix est obligatoire.`);
      return;
    }
    const ownChoiceIds = new Set<string>();
    let defaults = 0;
    choices.forEach((choice: unknown, choiceIndex) => {
      const m = choiceIndex + 1;
      if (!isRecord(choice)) {
        errors.push(`Groupe d’options ${n}, choix ${m} invalide.`);
        return;
      }
      if (!isTechnicalId(choice.id)) {
        errors.push(`Groupe d’options ${n}, choix ${m} : ID technique invalide.`);
      } else if (ownChoiceIds.has(choice.id)) {
        errors.push(`Groupe d’options ${n} : choix « ${choice.id} » dupliqué.`);
      } else if (earlierChoiceIds.has(choice.id)) {
        errors.push(`Groupe d’options ${n} : l’ID de choix « ${choice.id} » est déjà utilisé dans un autre groupe.`);
      } else {
        ownChoiceIds.add(choice.id);
      }
      if (!isFilledText(choice.label)) errors.push(`Groupe d’options ${n}, choix ${m} : libellé obligatoire.`);
      if (choice.default === true) defaults += 1;
    });
    for (const id of ownChoiceIds) earlierChoiceIds.add(id);
    if (cardinality === 'exactly_one' && defaults !== 1) {
      errors.push(`Groupe d’options ${n} : un groupe exactement-un doit avoir un seul choix par défaut.`);
    } else if (cardinality === 'zero_or_one' && defaults > 1) {
      errors.push(`Groupe d’options ${n} : un groupe au-plus-un ne peut avoir plusieurs choix par défaut.`);
    }
  });
  return validation(errors);
}

/** The form two declarations of one group are compared on: absent texts and flags read as their neutral value. */
function canonicalGroup(group: OptionGroup): string {
  return JSON.stringify([
    group.id,
    group.label,
    group.cardinality,
    (Array.isArray(group.choices) ? group.choices : []).map((choice) => [
      choice.id,
      choice.label,
      choice.description ?? '',
      choice.default === true,
    ]),
  ]);
}

export interface MergedOptionGroups {
  groups: OptionGroup[];
  errors: string[];
}

/**
 * Unites the declarations met in one reading. The first declaration of an id wins; each id is
 * reported at most once however many later declarations disagree with it.
 */
export function mergeOptionGroupDeclarations(
  declarations: readonly (readonly OptionGroup[] | null | undefined)[],
): MergedOptionGroups {
  const groups: OptionGroup[] = [];
  const errors: string[] = [];
  const canonicalById = new Map<string, string>();
  const reported = new Set<string>();
  for (const declaration of declarations) {
    if (!Array.isArray(declaration)) continue;
    for (const group of declaration as readonly unknown[]) {
      if (!isRecord(group) || typeof group.id !== 'string') continue;
      const typed = group as unknown as OptionGroup;
      const canonical = canonicalGroup(typed);
      const first = canonicalById.get(typed.id);
      if (first === undefined) {
        canonicalById.set(typed.id, canonical);
        groups.push(typed);
      } else if (first !== canonical && !reported.has(typed.id)) {
        reported.add(typed.id);
        errors.push(`Définitions incompatibles pour le groupe d’options « ${typed.id} ».`);
      }
    }
  }
  return { groups, errors };
}

function choicesOf(group: OptionGroup): OptionChoice[] {
  return Array.isArray(group.choices) ? group.choices.filter(isRecord) : [];
}

/**
 * Starting selections. An `exactly_one` group always starts with one choice, even when its declaration
 * was never validated: its first default, else its first choice.
 */
export function defaultSelections(groups: readonly OptionGroup[]): Selections {
  const selections: Selections = {};
  for (const group of groups) {
    const choices = choicesOf(group);
    const defaults = choices.filter((choice) => choice.default === true).map((choice) => choice.id);
    switch (group.cardinality) {
      case 'exactly_one': {
        const first = defaults[0] ?? choices[0]?.id;
        selections[group.id] = first === undefined ? [] : [first];
        break;
      }
      case 'zero_or_one':
        selections[group.id] = defaults.slice(0, 1);
        break;
      default:
        selections[group.id] = defaults;
    }
  }
  return selections;
}

export interface NormalisedSelections {
  valid: boolean;
  selections: Selections;
  errors: string[];
}

/** Keeps only known, distinct choices per declared group, in the order given; ids of unknown groups are dropped. */
export function normaliseSelections(groups: readonly OptionGroup[], selections: unknown): NormalisedSelections {
  const given = isRecord(selections) ? selections : {};
  const result: Selections = {};
  const errors: string[] = [];
  for (const group of groups) {
    const known = new Set(choicesOf(group).map((choice) => choice.id));
    const raw = Object.hasOwn(given, group.id) ? given[group.id] : undefined;
    const kept: string[] = [];
    if (Array.isArray(raw)) {
      for (const id of raw) {
        if (typeof id === 'string' && known.has(id) && !kept.includes(id)) kept.push(id);
      }
    }
    result[group.id] = kept;
    if (group.cardinality === 'exactly_one' && kept.length !== 1) {
      errors.push(`Le groupe « ${group.label} » exige exactement un choix.`);
    } else if (group.cardinality === 'zero_or_one' && kept.length > 1) {
      errors.push(`Le groupe « ${group.label} » autorise au plus un choix.`);
    }
  }
  return { valid: errors.length === 0, selections: result, errors };
}
