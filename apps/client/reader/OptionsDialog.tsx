import type { OptionGroup, Selections } from '../content/option-groups';
import { changeSelection, dialogView, OPTION_DIALOG_TEXTS as TEXTS } from './model/option-dialog';
import type { Resolution } from './model/option-resolution';
import { ModalDialog } from '../ui/ModalDialog';
import './options-dialog.css';

export interface OptionsDialogProps {
  resolution: Resolution;
  /** A control changed: the owner resolves again with these selections and passes the new resolution. */
  onSelectionsChange(selections: Selections): void;
  onStart(): void;
  /** Given only while parts are displayed: then the dialog can be left without assembling. */
  onCancel?: () => void;
  /** Escape without `onCancel`: the way out of the reading itself, so the dialog is never a dead end. */
  onLeave?: () => void;
  /** While a resolution or the assembly runs. */
  busy?: boolean;
}

/** "Pratiques facultatives / variantes": one fieldset per group, "Commencer" while the reading can start. */
export function OptionsDialog({ resolution, onSelectionsChange, onStart, onCancel, onLeave, busy = false }: OptionsDialogProps) {
  const view = dialogView(resolution);
  const groupsById = new Map<string, OptionGroup>(resolution.groups.map((group) => [group.id, group]));
  const change = (groupId: string, choice: string | null, checked: boolean) => {
    const group = groupsById.get(groupId);
    if (group) onSelectionsChange(changeSelection(resolution.selections, group, choice, checked));
  };
  return (
    <ModalDialog class="reader-options" labelledBy="reader-options-title" onCancel={onCancel ?? onLeave}>
      <header>
        <p class="eyebrow">{TEXTS.eyebrow}</p>
        <h2 id="reader-options-title">{TEXTS.title}</h2>
        {onCancel && (
          <button type="button" class="reader-options-close" aria-label={TEXTS.close} onClick={onCancel}>
            ×
          </button>
        )}
      </header>
      {view.groups.map((group) => (
        <fieldset key={group.id} disabled={busy}>
          <legend>{group.label}</legend>
          {group.offersNone && (
            <label>
              <input type="radio" name={`option-${group.id}`} checked={group.noneSelected} onChange={(e) => change(group.id, null, e.currentTarget.checked)} />
              {TEXTS.none}
            </label>
          )}
          {group.choices.map((choice) => (
            <label key={choice.id} class={choice.unavailableText ? 'unavailable' : undefined}>
              <input
                type={group.control}
                name={`option-${group.id}`}
                value={choice.id}
                checked={choice.selected}
                disabled={choice.disabled}
                onChange={(e) => change(group.id, choice.id, e.currentTarget.checked)}
              />
              <span class="choice-label">{choice.label}</span>
              {choice.description && <span class="choice-description">{choice.description}</span>}
              {choice.unavailableText && <span class="choice-unavailable">{choice.unavailableText}</span>}
            </label>
          ))}
        </fieldset>
      ))}
      {view.errors.length > 0 && (
        <ul class="reader-options-errors" role="alert">
          {view.errors.map((error) => (
            <li key={error}>{error}</li>
          ))}
        </ul>
      )}
      {view.blockedText && <p class="reader-options-blocked">{view.blockedText}</p>}
      <footer>
        {onCancel && (
          <button type="button" onClick={onCancel}>
            {TEXTS.cancel}
          </button>
        )}
        <button type="button" class="primary" disabled={busy || !view.canStart} onClick={onStart}>
          {TEXTS.start}
        </button>
      </footer>
    </ModalDialog>
  );
}
