import type { ComponentChildren } from 'preact';
import { lessonLinks, sanitiseLesson } from '../../content/academy-lesson-html';
import type { AdminLesson, EditorialStatus } from '../../library/backend/academy-administration';
import type { AcademyAdminPage } from './academy-admin-page';
import { EDITORIAL_STATUSES, keptContentNote, prerequisiteChoices, STABLE_CODE_PATTERN } from './academy-forms';
import { archiveCount, archiveGroups, isArchived, lessonLine, listedLessons, pathLine } from './academy-lists';

type Store = { store: AcademyAdminPage };
type Open = (url: string) => void;

export function TabHeading({ eyebrow, title }: { eyebrow: string; title: string }) {
  return (
    <>
      <p class="eyebrow">{eyebrow}</p>
      <h2>{title}</h2>
    </>
  );
}

export function Field({ label, children }: { label: string; children: ComponentChildren }) {
  return (
    <label class="academy-admin-field">
      <span>{label}</span>
      {children}
    </label>
  );
}

export function StatusSelect({ value, disabled, onChange }: { value: EditorialStatus; disabled: boolean; onChange(status: EditorialStatus): void }) {
  return (
    <select name="status" value={value} disabled={disabled} onChange={(e) => onChange(e.currentTarget.value as EditorialStatus)}>
      {EDITORIAL_STATUSES.map((status) => (
        <option key={status} value={status}>
          {status}
        </option>
      ))}
    </select>
  );
}

/** The paths, after "Choisir…" for none yet. */
export function PathSelect({ store, value, onChange }: { store: AcademyAdminPage; value: string; onChange(pathId: string): void }) {
  return (
    <select name="pathId" value={value} required disabled={store.state.busy.value} onChange={(e) => onChange(e.currentTarget.value)}>
      <option value="">Choisir…</option>
      {store.state.dashboard.value.paths.map((path) => (
        <option key={path.id} value={path.id}>
          {path.title}
        </option>
      ))}
    </select>
  );
}

/** A number field that ignores what does not read as a number. */
export function NumberInput({ name, value, min, max, disabled, onChange }: { name: string; value: number; min?: number; max?: number; disabled: boolean; onChange(value: number): void }) {
  return (
    <input
      type="number"
      name={name}
      value={value}
      min={min}
      max={max}
      required
      disabled={disabled}
      onInput={(e) => {
        const value = e.currentTarget.valueAsNumber;
        if (Number.isFinite(value)) onChange(value);
      }}
    />
  );
}

/** Runs the save instead of leaving the page. */
export const submitWith = (save: () => Promise<void>) => (event: Event) => {
  event.preventDefault();
  void save();
};

/** Links of the authors' HTML leave the program through the shell, like the lesson's own buttons. */
function outsideLinks(open: Open) {
  return (event: MouseEvent) => {
    const href = (event.target as Element | null)?.closest?.('a[target="_blank"]')?.getAttribute('href');
    if (!href) return;
    event.preventDefault();
    open(href);
  };
}

/** A read-only look at a lesson as members would read it. */
function LessonPreview({ lesson, eyebrow, note, open }: { lesson: AdminLesson; eyebrow: string; note?: string; open: Open }) {
  const html = sanitiseLesson(lesson.contentReference);
  return (
    <article class="academy-admin-preview">
      <p class="eyebrow">{eyebrow}</p>
      <h3>{lesson.title}</h3>
      {lesson.summary && <p>{lesson.summary}</p>}
      {note && <p class="academy-admin-note">{note}</p>}
      {html ? (
        <div class="academy-admin-preview-content" onClick={outsideLinks(open)} dangerouslySetInnerHTML={{ __html: html }} />
      ) : (
        <p class="muted">Aucun contenu canonique associé.</p>
      )}
      <div class="academy-admin-links">
        {lessonLinks(lesson.contentReference).map((link) => (
          <button key={link.url} type="button" onClick={() => open(link.url)}>
            {`${link.label} ↗`}
          </button>
        ))}
      </div>
    </article>
  );
}

export function PathsTab({ store }: Store) {
  const { dashboard, pathForm, busy } = store.state;
  const form = pathForm.value;
  const disabled = busy.value;
  const choices = prerequisiteChoices(form, dashboard.value.paths);
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="PARCOURS" title="Structure éditoriale" />
      <ul class="academy-admin-rows">
        {dashboard.value.paths.map((path) => (
          <li key={path.id} class="academy-admin-row">
            <strong>{path.title}</strong>
            <span class="muted">{pathLine(path, dashboard.value.lessons)}</span>
            <button type="button" disabled={disabled} onClick={() => store.loadPath(path)}>
              Modifier
            </button>
          </li>
        ))}
      </ul>
      <form class="academy-admin-form" onSubmit={submitWith(store.savePath)}>
        <h3>{form.id ? 'Modifier un parcours' : 'Créer un parcours'}</h3>
        <Field label="Code stable">
          <input name="code" value={form.code} required pattern={STABLE_CODE_PATTERN} disabled={disabled} onInput={(e) => store.editPath({ code: e.currentTarget.value })} />
        </Field>
        <Field label="Titre">
          <input name="title" value={form.title} required disabled={disabled} onInput={(e) => store.editPath({ title: e.currentTarget.value })} />
        </Field>
        <Field label="Description">
          <textarea name="description" value={form.description} disabled={disabled} onInput={(e) => store.editPath({ description: e.currentTarget.value })} />
        </Field>
        <Field label="Statut">
          <StatusSelect value={form.status} disabled={disabled} onChange={(status) => store.editPath({ status })} />
        </Field>
        <Field label="Ordre">
          <NumberInput name="sortOrder" value={form.sortOrder} disabled={disabled} onChange={(sortOrder) => store.editPath({ sortOrder })} />
        </Field>
        <fieldset class="academy-admin-list">
          <legend>Prérequis</legend>
          {form.prerequisites.map((pre, index) => (
            <div key={index} class="academy-admin-line">
              <select name="prerequisite" value={pre.pathId} disabled={disabled} onChange={(e) => store.editPrerequisite(index, { pathId: e.currentTarget.value })}>
                {choices.map((path) => (
                  <option key={path.id} value={path.id}>
                    {path.title}
                  </option>
                ))}
              </select>
              <select
                name="mode"
                value={pre.mode}
                disabled={disabled}
                onChange={(e) => store.editPrerequisite(index, { mode: e.currentTarget.value === 'required' ? 'required' : 'recommended' })}
              >
                <option value="recommended">Recommandé</option>
                <option value="required">Requis</option>
              </select>
              <button type="button" aria-label="Retirer" disabled={disabled} onClick={() => store.removePrerequisite(index)}>
                ×
              </button>
            </div>
          ))}
          <button type="button" disabled={disabled} onClick={store.addPrerequisite}>
            Ajouter
          </button>
        </fieldset>
        <button type="submit" class="primary" disabled={disabled}>
          Enregistrer
        </button>
      </form>
    </section>
  );
}

export function LessonsTab({ store, openLink }: Store & { openLink: Open }) {
  const { dashboard, lessonForm, busy, showArchived, lessonPreview } = store.state;
  const form = lessonForm.value;
  const disabled = busy.value;
  const note = keptContentNote(form);
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="LEÇONS" title="Leçons et archives" />
      <label class="academy-admin-check">
        <input type="checkbox" checked={showArchived.value} onChange={(e) => (showArchived.value = e.currentTarget.checked)} />
        Afficher les archivées
      </label>
      {showArchived.value && (
        <p class="academy-admin-warning">
          <strong>Archive de travail.</strong> Ces contenus appartiennent à une version antérieure de l’Académie. Ils ne font pas partie des parcours publiés.
        </p>
      )}
      <ul class="academy-admin-rows">
        {listedLessons(dashboard.value.lessons, showArchived.value).map((lesson) => (
          <li key={lesson.id} class="academy-admin-row">
            <strong>{lesson.title}</strong>
            <span class="muted">{lessonLine(lesson, dashboard.value.paths)}</span>
            <button type="button" onClick={() => store.togglePreview(lesson.id)}>
              {lessonPreview.value === lesson.id ? 'Fermer' : 'Lire'}
            </button>
            <button type="button" disabled={disabled} onClick={() => store.loadLesson(lesson)}>
              Modifier
            </button>
            {lessonPreview.value === lesson.id && <LessonPreview lesson={lesson} eyebrow={isArchived(lesson) ? 'ARCHIVE ADMIN' : 'APERÇU'} open={openLink} />}
          </li>
        ))}
      </ul>
      <form class="academy-admin-form" onSubmit={submitWith(store.saveLesson)}>
        <h3>{form.id ? 'Modifier une leçon' : 'Créer une leçon'}</h3>
        <Field label="Parcours">
          <PathSelect store={store} value={form.pathId} onChange={(pathId) => store.editLesson({ pathId })} />
        </Field>
        <Field label="Code stable">
          <input name="code" value={form.code} required disabled={disabled} onInput={(e) => store.editLesson({ code: e.currentTarget.value })} />
        </Field>
        <Field label="Titre">
          <input name="title" value={form.title} required disabled={disabled} onInput={(e) => store.editLesson({ title: e.currentTarget.value })} />
        </Field>
        <Field label="Résumé">
          <textarea name="summary" value={form.summary} disabled={disabled} onInput={(e) => store.editLesson({ summary: e.currentTarget.value })} />
        </Field>
        <Field label="Statut">
          <StatusSelect value={form.status} disabled={disabled} onChange={(status) => store.editLesson({ status })} />
        </Field>
        <Field label="Ordre">
          <NumberInput name="sortOrder" value={form.sortOrder} disabled={disabled} onChange={(sortOrder) => store.editLesson({ sortOrder })} />
        </Field>
        {note && <p class="academy-admin-note">{note}</p>}
        <button type="submit" class="primary" disabled={disabled}>
          Enregistrer
        </button>
      </form>
    </section>
  );
}

export function ArchivesTab({ store, openLink }: Store & { openLink: Open }) {
  const { dashboard, archivePreview } = store.state;
  const groups = archiveGroups(dashboard.value);
  return (
    <section class="academy-admin-tab">
      <TabHeading eyebrow="ARCHIVE ADMINISTRATIVE" title="Anciens contenus" />
      <p>Matériau de travail conservé pour consultation. Ces contenus ne sont ni publiés, ni suivis dans la progression.</p>
      <p class="academy-admin-counter">{archiveCount(groups)}</p>
      <p class="academy-admin-warning">
        <strong>Lecture seule.</strong> Les prototypes interactifs sont présentés sous une forme statique lorsque leur ancien moteur n’est pas réimplémenté.
      </p>
      {groups.map((group) => (
        <section key={group.id} class="academy-admin-archive-group" data-group={group.id}>
          <p class="eyebrow">{group.origin}</p>
          <h3>
            {group.title} <span class="muted">{group.lessons.length}</span>
          </h3>
          <ul class="academy-admin-rows">
            {group.lessons.map((lesson) => (
              <li key={lesson.id} class="academy-admin-row">
                <strong>{lesson.title}</strong>
                <span class="muted">{`${group.itemType} · Archivé`}</span>
                <button type="button" onClick={() => store.toggleArchivePreview(lesson.id)}>
                  {archivePreview.value === lesson.id ? 'Fermer' : 'Ouvrir'}
                </button>
                {archivePreview.value === lesson.id && (
                  <LessonPreview
                    lesson={lesson}
                    eyebrow={`${group.itemType.toLocaleUpperCase('fr')} · ARCHIVÉ`}
                    open={openLink}
                    {...(group.id === 'prototype-tools'
                      ? { note: 'Prototype conservé — certaines interactions de l’ancienne version ne sont pas encore réimplémentées.' }
                      : {})}
                  />
                )}
              </li>
            ))}
          </ul>
        </section>
      ))}
    </section>
  );
}
