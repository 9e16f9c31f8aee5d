import { CARDINALITY_CHOICES, canRemoveChoice } from '../../content/option-group-editor';
import type { Cardinality, OptionGroup } from '../../content/option-groups';
import type { OfficialPractice } from '../../library/backend/practices-administration';
import type { EditorialPage as EditorialPageStore } from './editorial-page';
import { hasPublishedDocuments, practiceCandidates, practiceNotes, PRACTICE_TEXTS, sequenceRows } from './practice-form';

type Store = EditorialPageStore;

/** A blank label is not kept: leaving the field shows the label the group or choice still has. */
const restoreIfBlank = (input: HTMLInputElement, label: string) => {
  if (input.value.trim() === '') input.value = label;
};

function OptionGroupFields({ store, group, disabled }: { store: Store; group: OptionGroup; disabled: boolean }) {
  const option = store.practices.option;
  const removable = canRemoveChoice(group);
  return (
    <fieldset class="practice-option-group" data-group-id={group.id}>
      <label>
        Libellé du groupe
        <input
          name="group-label"
          value={group.label}
          disabled={disabled}
          onInput={(e) => option.renameGroup(group.id, e.currentTarget.value)}
          onBlur={(e) => restoreIfBlank(e.currentTarget, group.label)}
        />
      </label>
      <label>
        Cardinalité
        <select name="group-cardinality" value={group.cardinality} disabled={disabled} onChange={(e) => option.setCardinality(group.id, e.currentTarget.value as Cardinality)}>
          {CARDINALITY_CHOICES.map((choice) => (
            <option key={choice.value} value={choice.value}>
              {choice.label}
            </option>
          ))}
        </select>
      </label>
      <p class="muted">ID stable : {group.id}</p>
      <ul>
        {group.choices.map((choice) => (
          <li key={choice.id} class="practice-option-choice" data-choice-id={choice.id}>
            <input
              name="choice-label"
              aria-label="Libellé du choix"
              value={choice.label}
              disabled={disabled}
              onInput={(e) => option.renameChoice(group.id, choice.id, e.currentTarget.value)}
              onBlur={(e) => restoreIfBlank(e.currentTarget, choice.label)}
            />
            <label class="editorial-check">
              <input
                type="checkbox"
                name="choice-default"
                checked={choice.default === true}
                disabled={disabled}
                onChange={(e) => option.setDefault(group.id, choice.id, e.currentTarget.checked)}
              />
              Par défaut
            </label>
            <span class="muted">ID : {choice.id}</span>
            <button type="button" disabled={disabled || !removable} onClick={() => option.removeChoice(group.id, choice.id)}>
              Supprimer
            </button>
          </li>
        ))}
      </ul>
      <div class="editorial-row-actions">
        <button type="button" disabled={disabled} onClick={() => option.addChoice(group.id)}>
          + Ajouter un choix
        </button>
        <button type="button" class="danger" disabled={disabled} onClick={() => option.removeGroup(group.id)}>
          Supprimer le groupe
        </button>
      </div>
    </fieldset>
  );
}

function PracticeEditor({ store }: { store: Store }) {
  const section = store.practices;
  const form = section.state.form.value;
  const publications = store.state.dashboard.value.publications;
  const disabled = store.state.busy.value;
  const existing = form.practiceId !== null;
  const rows = sequenceRows(form, publications);
  const candidates = practiceCandidates(form, publications);
  const notes = practiceNotes(form);
  return (
    <form class="practice-editor" onSubmit={(event) => event.preventDefault()}>
      <p class="eyebrow">GESTION DE LA PRATIQUE</p>
      <h3>{existing ? PRACTICE_TEXTS.modify : PRACTICE_TEXTS.create}</h3>
      <label>
        Titre
        <input name="practice-title" value={form.title} disabled={disabled} onInput={(e) => section.update({ title: e.currentTarget.value })} />
      </label>
      <label>
        Description
        <textarea name="practice-description" value={form.description} disabled={disabled} onInput={(e) => section.update({ description: e.currentTarget.value })} />
      </label>
      {existing && (
        <label>
          Note de mise à jour
          <textarea name="practice-update-note" value={form.updateNote} disabled={disabled} onInput={(e) => section.update({ updateNote: e.currentTarget.value })} />
        </label>
      )}
      <section class="practice-sequence">
        <h4>Déroulement</h4>
        <p class="muted">{PRACTICE_TEXTS.sequenceHint}</p>
        <ol>
          {rows.map((row, index) => (
            <li key={`${index}:${row.contentId}`} class="practice-item" data-content-id={row.contentId}>
              <span>{row.title}</span>
              <div class="editorial-row-actions">
                <button type="button" disabled={disabled} onClick={() => void section.editDocument(row)}>
                  Modifier le document
                </button>
                <button type="button" title="Monter" disabled={disabled || index === 0} onClick={() => section.moveItem(index, -1)}>
                  ↑
                </button>
                <button type="button" title="Descendre" disabled={disabled || index === rows.length - 1} onClick={() => section.moveItem(index, 1)}>
                  ↓
                </button>
                <button type="button" disabled={disabled} onClick={() => section.removeItem(index)}>
                  Retirer
                </button>
              </div>
            </li>
          ))}
        </ol>
      </section>
      <section class="practice-candidates">
        <p class="muted">{PRACTICE_TEXTS.candidatesHint}</p>
        {hasPublishedDocuments(publications) ? (
          <ul>
            {candidates.map((publication) => (
              <li key={publication.id} class="practice-candidate" data-content-id={publication.id}>
                <span>{publication.title}</span>
                <button type="button" disabled={disabled} onClick={() => section.addItem(publication)}>
                  Ajouter
                </button>
              </li>
            ))}
          </ul>
        ) : (
          <p>{PRACTICE_TEXTS.noCandidates}</p>
        )}
      </section>
      <section class="practice-options">
        <h4>Options de session ({form.optionGroups.length})</h4>
        {form.optionGroups.map((group) => (
          <OptionGroupFields key={group.id} store={store} group={group} disabled={disabled} />
        ))}
        <button type="button" disabled={disabled} onClick={section.option.addGroup}>
          + Ajouter un groupe
        </button>
      </section>
      {notes.length > 0 && (
        <ul class="editorial-notes">
          {notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
      )}
      <div class="editorial-actions">
        <button type="button" class="primary" disabled={disabled || notes.length > 0} onClick={() => void section.publish()}>
          Publier la pratique
        </button>
        {existing && (
          <button type="button" disabled={disabled} onClick={section.startNew}>
            Annuler
          </button>
        )}
      </div>
    </form>
  );
}

function PracticeCard({ store, practice }: { store: Store; practice: OfficialPractice }) {
  const disabled = store.state.busy.value;
  const archived = practice.status === 'archived';
  const count = practice.items.length;
  return (
    <li class="official-practice" data-status={practice.status}>
      <p class="eyebrow">
        {archived ? 'ARCHIVÉE' : 'PUBLIÉE'} · VERSION {practice.versionLabel}
      </p>
      <h3>{practice.title}</h3>
      {practice.description && <p>{practice.description}</p>}
      <p class="muted">
        {count} {count > 1 ? 'documents' : 'document'}
      </p>
      <div class="editorial-card-actions">
        {!archived && (
          <>
            <button type="button" disabled={disabled} onClick={() => store.practices.edit(practice)}>
              Modifier
            </button>
            <button type="button" disabled={disabled} onClick={() => void store.practices.archive(practice)}>
              Archiver
            </button>
          </>
        )}
        {archived && store.state.capabilities.value.isAdmin && (
          <button type="button" class="danger" disabled={disabled} onClick={() => void store.practices.purge(practice)}>
            Supprimer définitivement
          </button>
        )}
      </div>
    </li>
  );
}

// "PRATIQUES OFFICIELLES": the practice being composed, then every practice, published or archived.
export function PracticesSection({ store }: { store: Store }) {
  const practices = store.practices.state.practices.value;
  const loadError = store.practices.state.loadError.value;
  return (
    <section class="official-practices">
      <p class="eyebrow">PRATIQUES OFFICIELLES</p>
      {loadError && (
        <p class="practice-load-error" role="alert">
          {loadError}
        </p>
      )}
      <PracticeEditor store={store} />
      <ul>
        {practices.map((practice) => (
          <PracticeCard key={practice.id} store={store} practice={practice} />
        ))}
      </ul>
    </section>
  );
}
