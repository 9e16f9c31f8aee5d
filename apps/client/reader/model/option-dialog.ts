// The options dialog's rules: its texts, what a control does to the selections, and what it shows
// for each group and choice of a resolution. The component only renders this.

import type { OptionGroup, Selections } from '../../content/option-groups';
import { groupChoices, hasBlockedRequiredGroup, type Resolution } from './option-resolution';

export const OPTION_DIALOG_TEXTS = {
  eyebrow: 'PRÉPARER LA SESSION',
  title: 'Pratiques facultatives / variantes',
  none: 'Aucun',
  unavailable: 'Indisponible sur cet appareil : ',
  blocked: 'Cette configuration ne peut pas démarrer : aucun choix n’est disponible dans un groupe obligatoire.',
  start: 'Commencer',
  cancel: 'Annuler',
  close: 'Fermer',
  /** The reader drawer's entry that reopens the dialog. */
  reopen: 'Options',
} as const;

/**
 * The selections after a control changed: a check box adds or removes its choice; a radio of an
 * `exactly_one` group takes its choice alone; a radio of a `zero_or_one` group its choice, or nothing
 * for "Aucun" (`choice` null).
 */
export function changeSelection(selections: Selections, group: OptionGroup, choice: string | null, checked: boolean): Selections {
  const current = selections[group.id] ?? [];
  let next: string[];
  if (group.cardinality === 'many') {
    if (choice === null) return selections;
    next = checked ? (current.includes(choice) ? current : [...current, choice]) : current.filter((id) => id !== choice);
  } else if (!checked) {
    return selections;
  } else {
    next = choice === null ? [] : [choice];
  }
  return { ...selections, [group.id]: next };
}

export interface ChoiceView {
  id: string;
  label: string;
  description: string;
  selected: boolean;
  /** "Indisponible sur cet appareil : …", or empty. */
  unavailableText: string;
  disabled: boolean;
}

export interface GroupView {
  id: string;
  label: string;
  control: 'checkbox' | 'radio';
  /** Whether the group offers "Aucun", and whether it is the current answer. */
  offersNone: boolean;
  noneSelected: boolean;
  choices: ChoiceView[];
}

export interface DialogView {
  groups: GroupView[];
  errors: string[];
  blockedText: string;
  canStart: boolean;
}

export function dialogView(resolution: Resolution): DialogView {
  const groups = resolution.groups.map((group): GroupView => {
    const chosen = resolution.selections[group.id] ?? [];
    return {
      id: group.id,
      label: group.label,
      control: group.cardinality === 'many' ? 'checkbox' : 'radio',
      offersNone: group.cardinality === 'zero_or_one',
      noneSelected: chosen.length === 0,
      choices: groupChoices(group).map((choice): ChoiceView => {
        const availability = resolution.availability[choice.id] ?? { available: true, reasons: [] };
        const selected = chosen.includes(choice.id);
        return {
          id: choice.id,
          label: choice.label,
          description: choice.description ?? '',
          selected,
          unavailableText: availability.available ? '' : OPTION_DIALOG_TEXTS.unavailable + availability.reasons.join(' '),
          // A selected choice stays reachable so that the member can take it back.
          disabled: !availability.available && !selected,
        };
      }),
    };
  });
  return {
    groups,
    errors: [...resolution.groupErrors, ...resolution.validationErrors],
    blockedText: hasBlockedRequiredGroup(resolution) ? OPTION_DIALOG_TEXTS.blocked : '',
    canStart: resolution.canStart,
  };
}
