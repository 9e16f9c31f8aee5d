import type { ComponentChildren } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import type { HtmlDocument, StructuredDocument } from '../../content/documents';
import { PORTABLE_PACKAGE_MESSAGES } from '../../content/portable-package';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import type { UploadFile } from '../../library/backend/editorial';
import type { EditorialDraft, EditorialPublication } from '../../library/backend/editorial-records';
import {
  draftEyebrow,
  draftUpdatedLine,
  frenchLongDate,
  IMPORTANCE_CHOICES,
  importanceName,
  publicationDatesLine,
  publicationEyebrow,
} from './editorial-dashboard';
import {
  DEFAULT_LINK_TITLE,
  dependencyCodes,
  dependencySummary,
  ensuredPrimary,
  formRows,
  isNewVersion,
  previewSubject,
  validationNotes,
  type CodeStatus,
  type FormRow,
} from './editorial-form';
import { CategoriesSection } from './CategoriesSection';
import { categoryChoices } from './editorial-categories';
import type { EditorialPage as EditorialPageStore, EditorOpening } from './editorial-page';
import { PracticesSection } from './PracticesSection';
import { EditorialSignInCard, PageToasts } from '../../ui/EditorialParts';
import './editorial.css';

/** What the page hands the reader to show a document as a reading would. */
export interface PreviewRequest {
  document: StructuredDocument;
  title: string;
  assets: ReadonlyMap<string, string>;
  sharedIcons: readonly SharedIcon[];
  sharedImages: readonly SharedImage[];
}

/** What the page hands the visual editor: the opened document and the reader's rendering of an edited one. */
export interface EditorRequest {
  opening: EditorOpening;
  /** `added`: the addresses of the images added in the editor, by key. */
  preview(document: HtmlDocument, added: ReadonlyMap<string, string>): ComponentChildren;
  /** The published shared icons and images, which the editing view draws as the reader does. */
  sharedIcons: readonly SharedIcon[];
  sharedImages: readonly SharedImage[];
}

export interface EditorialPageProps {
  store: EditorialPageStore;
  /** The reader's rendering of a document, handed over by the window. */
  renderPreview(request: PreviewRequest): ComponentChildren;
  /** The visual editor, handed over by the window. */
  renderEditor(request: EditorRequest): ComponentChildren;
  /** Shown when this build has no backend. */
  configurationMessage: string;
  openLink(url: string): void;
}

const filesOf = (input: HTMLInputElement): UploadFile[] => Array.from(input.files ?? []);

/** A button that opens a hidden file picker; the input keeps its name for whoever fills it. */
function FilePick({ name, label, accept, multiple, onFiles, disabled }: { name: string; label: string; accept: string; multiple?: boolean; onFiles: (files: UploadFile[]) => void; disabled: boolean }) {
  const input = useRef<HTMLInputElement>(null);
  return (
    <>
      <button type="button" disabled={disabled} onClick={() => input.current?.click()}>
        {label}
      </button>
      <input
        ref={input}
        class="editorial-file-input"
        type="file"
        name={name}
        accept={accept}
        multiple={multiple}
        onChange={(event) => {
          const files = filesOf(event.currentTarget);
          event.currentTarget.value = '';
          if (files.length > 0) onFiles(files);
        }}
      />
    </>
  );
}

function ResourceRow({ store, row, primary, disabled }: { store: EditorialPageStore; row: FormRow; primary: boolean; disabled: boolean }) {
  return (
    <li class="editorial-resource" data-key={row.key} data-primary={primary ? 'true' : undefined}>
      <div>
        <strong>{row.title}</strong>
        <span class="muted">
          {' '}
          · {row.kind}
          {row.fileName && ` · ${row.fileName}`}
          {row.url && ` · ${row.url}`}
        </span>
      </div>
      <div class="editorial-row-actions">
        <button type="button" aria-pressed={primary} disabled={disabled || row.kind === 'image'} onClick={() => store.choosePrimary(row.key)}>
          Principale
        </button>
        {!row.isLink && (
          <FilePick name={`replace-${row.key}`} label="Changer le fichier" accept="*/*" disabled={disabled} onFiles={([file]) => file && store.replaceFile(row.key, file)} />
        )}
        <button type="button" disabled={disabled} onClick={() => store.removeRow(row.key)}>
          Retirer
        </button>
      </div>
    </li>
  );
}

function DependencyLine({ statuses, kind }: { statuses: CodeStatus[]; kind: 'icon' | 'image' }) {
  if (statuses.length === 0) return null;
  const summary = dependencySummary(statuses, kind);
  return (
    <div class="editorial-dependency" data-kind={kind}>
      <strong>{summary.headline}</strong> <span>{summary.detail.join(' · ')}</span>
      <ul>
        {statuses.map((entry) => (
          <li key={entry.code} data-status={entry.status}>
            {entry.code} — {entry.status === 'available' ? 'disponible' : entry.status === 'archived' ? 'archivée' : 'absente'}
          </li>
        ))}
      </ul>
      {summary.ask && <p class="muted">{summary.ask}</p>}
    </div>
  );
}

function LinkFields({ store, disabled }: { store: EditorialPageStore; disabled: boolean }) {
  const [open, setOpen] = useState(false);
  const [url, setUrl] = useState('');
  const [title, setTitle] = useState(DEFAULT_LINK_TITLE);
  if (!open)
    return (
      <button type="button" disabled={disabled} onClick={() => setOpen(true)}>
        + Ajouter un lien vidéo
      </button>
    );
  return (
    <div class="editorial-link">
      <label>
        Adresse de la vidéo
        <input name="link-url" type="url" value={url} onInput={(e) => setUrl(e.currentTarget.value)} />
      </label>
      <label>
        Intitulé
        <input name="link-title" value={title} onInput={(e) => setTitle(e.currentTarget.value)} />
      </label>
      <button
        type="button"
        disabled={disabled}
        onClick={() => {
          if (!store.addLink(url, title)) return;
          setUrl('');
          setTitle(DEFAULT_LINK_TITLE);
          setOpen(false);
        }}
      >
        Ajouter le lien
      </button>
    </div>
  );
}

// Its own component: progress arrives many times a second during a large upload, and only the bar
// should draw again, not the whole form.
function UploadProgress({ store }: { store: EditorialPageStore }) {
  const upload = store.state.upload.value;
  if (!upload || upload.total <= 0) return null;
  return <progress class="editorial-upload" max={upload.total} value={upload.sent} aria-label="Envoi des fichiers" />;
}

function ContentForm({ store }: { store: EditorialPageStore }) {
  const form = store.state.form.value!;
  const disabled = store.state.busy.value;
  const version = isNewVersion(form);
  const categories = categoryChoices(store.state.categories.value, form.kind);
  const rows = formRows(form);
  const primary = ensuredPrimary(form);
  const dependencies = store.state.dependencies.value;
  const notes = validationNotes(form, dependencies);
  const codes = dependencyCodes(form);
  const packageInput = useRef<HTMLDivElement>(null);
  const pick = store.state.pickPackage.value;
  useEffect(() => {
    if (!pick) return;
    store.state.pickPackage.value = false;
    packageInput.current?.querySelector<HTMLInputElement>('input[name="package"]')?.click();
  }, [pick, store]);
  const explanation = IMPORTANCE_CHOICES.find((choice) => choice.value === form.importance)?.explanation ?? '';

  return (
    <form class="editorial-form" onSubmit={(event) => event.preventDefault()}>
      <p class="eyebrow">GESTION DU DOCUMENT</p>
      <label>
        Titre
        <input name="title" value={form.title} disabled={disabled} onInput={(e) => store.update({ title: e.currentTarget.value })} />
      </label>
      <label>
        Catégorie
        <select name="kind" value={form.kind} disabled={disabled} onChange={(e) => store.update({ kind: e.currentTarget.value })}>
          {!categories.some((category) => category.id === form.kind) && <option value={form.kind}>{form.kind}</option>}
          {categories.map((category) => (
            <option key={category.id} value={category.id}>
              {category.label || category.id}
            </option>
          ))}
        </select>
      </label>
      <label>
        Description
        <textarea name="description" value={form.description} disabled={disabled} onInput={(e) => store.update({ description: e.currentTarget.value })} />
      </label>
      <fieldset class="editorial-download">
        <legend>Téléchargement hors connexion</legend>
        <label>
          <input type="radio" name="download" value="allowed" checked={form.downloadAllowed} disabled={disabled} onChange={() => store.update({ downloadAllowed: true })} />
          <strong>Téléchargement accepté</strong>
          <span class="muted">L’utilisateur peut télécharger le document pour le consulter hors connexion.</span>
        </label>
        <label>
          <input type="radio" name="download" value="refused" checked={!form.downloadAllowed} disabled={disabled} onChange={() => store.update({ downloadAllowed: false })} />
          <strong>Téléchargement interdit</strong>
          <span class="muted">Le document reste disponible uniquement avec une connexion.</span>
        </label>
      </fieldset>
      {version && (
        <>
          <label>
            Importance de la mise à jour
            <select name="importance" value={form.importance} disabled={disabled} onChange={(e) => store.update({ importance: e.currentTarget.value as typeof form.importance })}>
              {IMPORTANCE_CHOICES.map((choice) => (
                <option key={choice.value} value={choice.value}>
                  {choice.label}
                </option>
              ))}
            </select>
          </label>
          {explanation && <p class="muted">{explanation}</p>}
          <label>
            Note de mise à jour
            <textarea name="update-note" value={form.updateNote} disabled={disabled} onInput={(e) => store.update({ updateNote: e.currentTarget.value })} />
          </label>
        </>
      )}
      <section class="editorial-resources">
        <h3>Contenu principal</h3>
        <p class="muted">Le fichier du reader reste le document principal. Les PDF, audios et vidéos sont des ressources complémentaires.</p>
        <p class="muted">La ressource principale est celle qui s’ouvrira lorsque l’utilisateur sélectionnera cet élément dans la bibliothèque.</p>
        <div class="editorial-adders" ref={packageInput}>
          <FilePick name="package" label="+ Ajouter un contenu pour le reader" accept=".vome,.meline,.zip" disabled={disabled} onFiles={([file]) => file && void store.importFile(file)} />
          <FilePick name="pdf" label="+ Ajouter un PDF" accept=".pdf,application/pdf" multiple disabled={disabled} onFiles={store.addPdfs} />
          <FilePick
            name="media"
            label="+ Ajouter un audio / une vidéo"
            accept="audio/*,video/*,.mp3,.m4a,.aac,.wav,.ogg,.opus,.mp4,.webm,.mov,.m4v"
            multiple
            disabled={disabled}
            onFiles={store.addMedia}
          />
          <LinkFields store={store} disabled={disabled} />
        </div>
        <p class="muted">{PORTABLE_PACKAGE_MESSAGES.formatNotice}</p>
        <ul>
          {rows.map((row) => (
            <ResourceRow key={`${row.origin}:${row.key}`} store={store} row={row} primary={row.key === primary} disabled={disabled} />
          ))}
        </ul>
      </section>
      {(codes.icons.length > 0 || codes.images.length > 0) && (
        <section class="editorial-dependencies">
          <DependencyLine statuses={dependencies.icons} kind="icon" />
          <DependencyLine statuses={dependencies.images} kind="image" />
        </section>
      )}
      {notes.length > 0 && (
        <ul class="editorial-notes">
          {notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
      )}
      <UploadProgress store={store} />
      <div class="editorial-actions">
        <button type="button" disabled={disabled} onClick={() => void store.save()}>
          Enregistrer le brouillon
        </button>
        <button type="button" class="primary" disabled={disabled || notes.length > 0} onClick={() => void store.publish()}>
          {version ? 'Publier la nouvelle version' : 'Ajouter à la bibliothèque'}
        </button>
        <button type="button" disabled={disabled} onClick={store.openPreview}>
          Prévisualiser
        </button>
        <button type="button" disabled={disabled} onClick={store.closeForm}>
          Fermer
        </button>
      </div>
    </form>
  );
}

function DraftCard({ store, draft }: { store: EditorialPageStore; draft: EditorialDraft }) {
  const disabled = store.state.busy.value;
  return (
    <li class="editorial-draft">
      <p class="eyebrow">{draftEyebrow(draft)}</p>
      <h3>{draft.title}</h3>
      {draft.description && <p>{draft.description}</p>}
      <p class="muted">{draftUpdatedLine(draft)}</p>
      <div class="editorial-card-actions">
        <button type="button" disabled={disabled} onClick={() => void store.edit({ draft })}>
          Éditer
        </button>
        <button type="button" disabled={disabled} onClick={() => void store.openDraft(draft)}>
          Publier
        </button>
        <button type="button" disabled={disabled} onClick={() => void store.discardDraft(draft)}>
          Supprimer
        </button>
      </div>
    </li>
  );
}

function PublicationCard({ store, publication }: { store: EditorialPageStore; publication: EditorialPublication }) {
  const disabled = store.state.busy.value;
  const { canPublish, isAdmin } = store.state.capabilities.value;
  const exporting = store.state.exporting.value === publication.id;
  const archived = publication.status === 'archived';
  return (
    <li class="editorial-publication" data-status={publication.status}>
      <p class="eyebrow">{publicationEyebrow(publication)}</p>
      <h3>{publication.title}</h3>
      {publication.description && <p>{publication.description}</p>}
      <p class="muted">{publicationDatesLine(publication)}</p>
      <details class="editorial-versions">
        <summary>Historique des versions</summary>
        <ol>
          {publication.versions.map((version) => (
            <li key={version.versionNumber}>
              <strong>{version.versionLabel}</strong> · {frenchLongDate(version.publishedAt)} · {importanceName(version.updateImportance)}
              {version.updateNote && <p class="muted">{version.updateNote}</p>}
            </li>
          ))}
        </ol>
      </details>
      <div class="editorial-card-actions">
        <button type="button" disabled={disabled} onClick={() => void store.edit({ publication })}>
          Éditer
        </button>
        <button type="button" disabled={disabled} onClick={() => void store.newVersion(publication)}>
          Nouvelle version
        </button>
        <button type="button" disabled={disabled} onClick={() => void store.importInto(publication)}>
          Importer un .vome
        </button>
        <button type="button" disabled={disabled || store.state.exporting.value !== ''} onClick={() => void store.exportVome(publication)}>
          {exporting ? 'Export…' : 'Exporter .vome'}
        </button>
        {canPublish && !archived && (
          <button type="button" disabled={disabled} onClick={() => void store.archive(publication)}>
            Archiver
          </button>
        )}
        {archived && isAdmin && (
          <button type="button" class="danger" disabled={disabled} onClick={() => void store.purge(publication)}>
            Supprimer définitivement
          </button>
        )}
      </div>
    </li>
  );
}

// The preview shows what members would see: archived assets are not resolved for them.
const published = <T extends { status: string }>(assets: readonly T[]): T[] => assets.filter((asset) => asset.status === 'published');

function Preview({ store, renderPreview, openLink }: Pick<EditorialPageProps, 'store' | 'renderPreview' | 'openLink'>) {
  const shown = store.state.preview.value;
  const form = store.state.form.value;
  if (!shown || !form) return null;
  const subject = previewSubject(form);
  const title = `Aperçu de ${form.title}`;
  return (
    <div class="editorial-preview" role="dialog" aria-modal="true" aria-label={title}>
      <header>
        <h2>{title}</h2>
        <button type="button" onClick={store.closePreview}>
          Fermer
        </button>
      </header>
      {subject.type === 'document' &&
        renderPreview({ document: subject.document, title: form.title, assets: shown.assets, sharedIcons: published(store.state.icons.value), sharedImages: published(store.state.images.value) })}
      {subject.type !== 'document' && <p>{subject.text}</p>}
      {subject.type === 'primary' && subject.link && (
        <button type="button" onClick={() => openLink(subject.link)}>
          Ouvrir la vidéo
        </button>
      )}
    </div>
  );
}

function Dashboard({ store }: { store: EditorialPageStore }) {
  const { drafts, publications } = store.state.dashboard.value;
  const disabled = store.state.busy.value;
  return (
    <>
      <header class="editorial-hero">
        <p class="eyebrow">ÉDITION</p>
        <h1>Contenus officiels</h1>
        <button type="button" class="primary" disabled={disabled} onClick={store.newContent}>
          Nouveau contenu
        </button>
      </header>
      {store.state.form.value && <ContentForm store={store} />}
      <section class="editorial-list">
        <h2>Brouillons</h2>
        <ul>
          {drafts.map((draft) => (
            <DraftCard key={draft.id} store={store} draft={draft} />
          ))}
        </ul>
      </section>
      <section class="editorial-list">
        <h2>Publications</h2>
        <ul>
          {publications.map((publication) => (
            <PublicationCard key={publication.id} store={store} publication={publication} />
          ))}
        </ul>
      </section>
      <PracticesSection store={store} />
      <CategoriesSection store={store} />
    </>
  );
}

// The editorial page under /admin: the store decides, this only shows it.
function Editor({ store, opening, renderPreview, renderEditor }: Pick<EditorialPageProps, 'store' | 'renderPreview' | 'renderEditor'> & { opening: EditorOpening }) {
  const sharedIcons = published(store.state.icons.value);
  const sharedImages = published(store.state.images.value);
  const preview = (document: HtmlDocument, added: ReadonlyMap<string, string>) =>
    renderPreview({ document, title: document.title || opening.title, assets: new Map([...opening.assetUrls, ...added]), sharedIcons, sharedImages });
  return <div class="editorial-editor">{renderEditor({ opening, preview, sharedIcons, sharedImages })}</div>;
}

export function EditorialPage({ store, renderPreview, renderEditor, configurationMessage, openLink }: EditorialPageProps) {
  useEffect(() => {
    void store.open();
  }, [store]);
  const phase = store.state.phase.value;
  const opening = store.state.editor.value;
  return (
    <div class={opening ? 'editorial-page editorial-page-editing' : 'editorial-page'} aria-busy={store.state.busy.value || phase === 'loading'}>
      <PageToasts class="editorial-toasts" toasts={store.state.toasts.value} dismiss={store.dismiss} />
      {phase === 'loading' && <p class="muted">Chargement de l’espace éditorial…</p>}
      {phase === 'unconfigured' && <p class="editorial-notice">{configurationMessage}</p>}
      {phase === 'signed_out' && <EditorialSignInCard class="editorial-signin" busy={store.state.busy.value} signIn={store.signIn} />}
      {phase === 'no_rights' && (
        <section class="editorial-notice">
          <p>Ce compte est connecté, mais ne possède pas de droit éditorial.</p>
          <button type="button" onClick={() => void store.signOut()}>
            Se déconnecter
          </button>
        </section>
      )}
      {phase === 'failed' && (
        <section class="editorial-notice">
          <button type="button" onClick={() => void store.load()}>
            Réessayer
          </button>
        </section>
      )}
      {phase === 'editor' && (opening ? <Editor store={store} opening={opening} renderPreview={renderPreview} renderEditor={renderEditor} /> : <Dashboard store={store} />)}
      <Preview store={store} renderPreview={renderPreview} openLink={openLink} />
    </div>
  );
}
