// The "Options de session" panel: the document's own option groups and the passages they control.

import { NO_VARIANTS, PASSAGE_KINDS, choiceIdLabel, groupIdLabel, type PassageKind } from '../../content/document-editor/conditional-passages';
import type { DocumentEditorSession } from './document-editor-session';

const valueOf = (form: HTMLFormElement, name: string) => (form.elements.namedItem(name) as HTMLSelectElement | null)?.value ?? '';

export function ConditionalPassages({ session }: { session: DocumentEditorSession }) {
  const groups = session.groups.value;
  const choices = groups.flatMap((group) => group.choices.map((choice) => ({ ...choice, group: group.label })));
  const targets = session.inclusionTargets;
  return (
    <details class="document-editor-passages">
      <summary>Options de session</summary>
      {groups.length === 0 && <p class="muted">{NO_VARIANTS}</p>}
      {groups.map((group) => (
        <fieldset key={group.id} data-group-id={group.id}>
          <input aria-label="Libellé du groupe" value={group.label} onChange={(e) => session.renameGroup(group.id, e.currentTarget.value)} />
          <p class="muted">{groupIdLabel(group.id)}</p>
          <ul>
            {group.choices.map((choice) => (
              <li key={choice.id}>
                <input aria-label="Libellé du choix" value={choice.label} onChange={(e) => session.renameChoice(group.id, choice.id, e.currentTarget.value)} />
                <span class="muted">{choiceIdLabel(choice.id)}</span>
                <button type="button" onClick={() => session.deleteChoice(group.id, choice.id)}>
                  Supprimer le choix
                </button>
              </li>
            ))}
          </ul>
          <button type="button" onClick={() => session.addChoice(group.id)}>
            Ajouter un choix
          </button>
          <button type="button" onClick={() => session.deleteGroup(group.id)}>
            Supprimer le groupe
          </button>
        </fieldset>
      ))}
      <button type="button" onClick={session.addGroup}>
        Ajouter un groupe
      </button>
      {choices.length > 0 && session.state.value.selection !== null && (
        <form
          class="document-editor-passage-form"
          onSubmit={(event) => {
            event.preventDefault();
            const form = event.currentTarget;
            const kind = valueOf(form, 'kind') as PassageKind;
            const target = kind === 'local' ? undefined : targets[kind].find((candidate) => candidate.id === valueOf(form, 'target'));
            session.apply({ op: 'conditional-passage', passage: { choiceId: valueOf(form, 'choice'), kind, ...(target === undefined ? {} : { target }) } });
          }}
        >
          <label>
            Afficher si
            <select name="choice">
              {choices.map((choice) => (
                <option key={choice.id} value={choice.id}>
                  {choice.group} · {choice.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Contenu
            <select name="kind">
              {PASSAGE_KINDS.map((kind) => (
                <option key={kind.value} value={kind.value}>
                  {kind.label}
                </option>
              ))}
            </select>
          </label>
          <label>
            Cible
            <select name="target">
              <option value="">—</option>
              {(['document', 'practice'] as const).flatMap((kind) =>
                targets[kind].map((target) => (
                  <option key={`${kind}:${target.id}`} value={target.id}>
                    {target.title}
                  </option>
                )),
              )}
            </select>
          </label>
          <button type="submit">Ajouter après la sélection</button>
        </form>
      )}
    </details>
  );
}
