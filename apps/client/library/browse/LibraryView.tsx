import type { ReadonlySignal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { memo } from 'preact/compat';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import type { CompositionEntry, ContentCategory, WorkingContentEntry } from '../../content/catalogue';
import type { OfficialPart } from '../../content/catalogue-build';
import type { SearchScope } from '../../content/search';
import { guidedCategories, guidedResults, type GuidedKind } from './guided-navigation';
import { changesSinceLastVisit, summariseChanges, type LibraryChange } from './library-changes';
import { changeOrder, COMPONENTS_HEADING, componentsLine } from './library-listing';
import { libraryQuery, type LibraryQuery } from './library-query';
import { entryKey, indexLibrary, titleOf, type LibraryEntry, type LibraryIndex, type TypeFilter } from './library-view';
import { attachedLinks } from '../../content/opening';
import type { PersonalComposition, PersonalDataV1, SeenChange } from '../account/personal-data';
import { PERSONAL_LIBRARY_MESSAGES, type PersonalLibrary } from '../account/personal-library';
import { CONTENT_DRAG_TYPE, PRACTICE_DRAG_TYPE } from '../../content/entry-drag';
import type { Favorites } from './favorites';
import { favoritesPanel } from './favorite-targets';
import { libraryFailurePanel, SEARCH_INDEXING } from './library-messages';
import { FOCUS_KEY_ATTRIBUTE, useFocusOnAppear, ViewHeading } from '../../ui/focus';
import { LanguageText } from '../../ui/LanguageText';
import { LiveRegion } from '../../ui/LiveRegion';
import { ModalDialog } from '../../ui/ModalDialog';
import { rowAttributes, VirtualList } from './VirtualList';

/** What the library needs from the window: the library on screen, the member's data, the ways to open and compose. */
export interface LibraryPorts {
  official: ReadonlySignal<OfficialPart>;
  categories: ReadonlySignal<ContentCategory[]>;
  catalogueState: ReadonlySignal<'idle' | 'loading' | 'ready' | 'error'>;
  catalogueSource: ReadonlySignal<'none' | 'cache' | 'live'>;
  personalData: ReadonlySignal<PersonalDataV1>;
  personalDataError: ReadonlySignal<string>;
  /** The account whose personal data is loaded; '' without one. */
  preparedAccountId: ReadonlySignal<string>;
  favorites: Favorites;
  /** Whether the shared library could not be shown at all (failed, nothing cached, nothing built). */
  sharedLibraryUnavailable(): boolean;
  personal: PersonalLibrary | null;
  composer: {
    draft: ReadonlySignal<unknown>;
    open(): void;
    addContent(content: WorkingContentEntry): void;
    addPractice(origin: 'official' | 'personal', id: string): void;
  };
  openContent(content: WorkingContentEntry): void;
  openPractice(practice: CompositionEntry): void;
  openPersonalPractice(practice: PersonalComposition): void;
  openLink(url: string): void;
  markChangesSeen(changes: readonly SeenChange[]): Promise<void>;
}

/** What other parts of the window show inside the library: an entry's offline switch, the practice composer. */
export interface LibrarySlots {
  offlineToggle?(content: WorkingContentEntry): ComponentChildren;
  composer(contents: WorkingContentEntry[]): ComponentChildren;
}

function FavoriteButton({ ports, entry }: { ports: LibraryPorts; entry: LibraryEntry }) {
  const kind = entry.type === 'content' ? 'content' : entry.origin === 'official' ? 'official_practice' : 'personal_practice';
  const id = entry.type === 'content' ? entry.content.id : entry.practice.id;
  const title = entry.type === 'content' ? entry.content.title : entry.practice.title;
  const key = `${kind}:${id}`;
  const on = ports.favorites.preferences.value.favorites.some((favorite) => favorite.key === key && favorite.favorite);
  return (
    <button
      type="button"
      class={on ? 'favorite on' : 'favorite'}
      aria-pressed={on}
      aria-label={on ? `Retirer « ${title} » des favoris` : `Ajouter « ${title} » aux favoris`}
      onClick={() => void ports.favorites.toggle({ kind, id, title, origin: entry.origin }, !on)}
    >
      {on ? '★' : '☆'}
    </button>
  );
}

function AttachedLinks({ ports, content }: { ports: LibraryPorts; content: WorkingContentEntry }) {
  const links = attachedLinks(content);
  if (links.length === 0) return null;
  return (
    <p class="attached-links">
      {links.map((link) => (
        <button key={link.url} type="button" class="link" onClick={() => ports.openLink(link.url)}>
          {link.label}
        </button>
      ))}
    </p>
  );
}

// Library entries drag into the practice composer.
function dragData(event: DragEvent, entry: LibraryEntry) {
  if (!event.dataTransfer) return;
  if (entry.type === 'content') event.dataTransfer.setData(CONTENT_DRAG_TYPE, entry.content.id);
  else event.dataTransfer.setData(PRACTICE_DRAG_TYPE, `${entry.origin}:${entry.practice.id}`);
  event.dataTransfer.effectAllowed = 'copy';
}

function addToPractice(ports: LibraryPorts, entry: LibraryEntry) {
  if (entry.type === 'content') ports.composer.addContent(entry.content);
  else ports.composer.addPractice(entry.origin, entry.practice.id);
}

const NO_CONTENTS: readonly WorkingContentEntry[] = [];

const open = (ports: LibraryPorts, entry: LibraryEntry) => {
  if (entry.type === 'content') ports.openContent(entry.content);
  else if (entry.origin === 'official') ports.openPractice(entry.practice);
  else ports.openPersonalPractice(entry.practice);
};

interface EntryItemProps {
  ports: LibraryPorts;
  slots: LibrarySlots;
  entry: LibraryEntry;
  change: LibraryChange | undefined;
  /** The row's place in its list of `setSize` rows, and its position when the list is windowed. */
  index: number;
  setSize: number;
  top: number | undefined;
}

// Rows keep their identity between renders: a keystroke redraws only the rows that appear.
const EntryItem = memo(function EntryItem({ ports, slots, entry, change, index, setSize, top }: EntryItemProps) {
  const detail = entry.type === 'content' ? entry.content.description : entry.origin === 'official' ? entry.practice.description : '';
  const composing = ports.composer.draft.value !== null;
  return (
    <li class="library-entry" draggable onDragStart={(event) => dragData(event, entry)} {...rowAttributes(index, setSize, top)}>
      <div>
        <button type="button" class="entry-open" {...{ [FOCUS_KEY_ATTRIBUTE]: entryKey(entry) }} onClick={() => open(ports, entry)}>
          <strong>
            <LanguageText text={titleOf(entry)} />
          </strong>
        </button>{' '}
        {change && <span class="badge">{change.badge}</span>}
        {detail && (
          <p class="muted">
            <LanguageText text={detail} />
          </p>
        )}
        {entry.type === 'content' && <AttachedLinks ports={ports} content={entry.content} />}
      </div>
      {entry.type === 'content' && entry.origin === 'personal' && (
        <button
          type="button"
          class="entry-remove"
          onClick={() => {
            if (globalThis.confirm(PERSONAL_LIBRARY_MESSAGES.deletion(entry.content.title))) void ports.personal?.remove(entry.content.id);
          }}
        >
          Supprimer
        </button>
      )}
      {entry.type === 'content' && entry.origin === 'official' && slots.offlineToggle?.(entry.content)}
      {composing && (
        <button type="button" class="entry-add" onClick={() => addToPractice(ports, entry)}>
          Ajouter à la pratique
        </button>
      )}
      <FavoriteButton ports={ports} entry={entry} />
    </li>
  );
});

// Memoised: a keystroke in the search re-renders the library, not this panel.
const FavoritesPanel = memo(function FavoritesPanel({ ports, contents }: { ports: LibraryPorts; contents: readonly WorkingContentEntry[] }) {
  const shown = favoritesPanel(ports.favorites.preferences.value, {
    contents,
    officialPractices: ports.official.value.compositions,
    personalPractices: ports.personalData.value.compositions,
    sharedLibraryUnavailable: ports.sharedLibraryUnavailable(),
  });
  return (
    <section class="favorites-panel" aria-label="Favoris">
      {shown.length > 0 && (
        <ul class="favorites-list">
          {shown.map((favorite) => (
            <li key={favorite.key}>
              {favorite.entry ? (
                <button
                  type="button"
                  class="entry-open"
                  {...{ [FOCUS_KEY_ATTRIBUTE]: `favorite:${favorite.key}` }}
                  onClick={() => favorite.entry && open(ports, favorite.entry)}
                >
                  <LanguageText text={favorite.title} />
                </button>
              ) : (
                <span>
                  <LanguageText text={favorite.title} />
                </span>
              )}{' '}
              <span class="muted">{favorite.label}</span>
            </li>
          ))}
        </ul>
      )}
      <p class="muted favorites-status">
        {ports.favorites.status.value === 'synced' ? 'Synchronisés avec ton compte' : 'Enregistrés ici · synchronisation en attente'}
        {ports.favorites.error.value && ' — La synchronisation reprendra automatiquement dès que la connexion sera disponible.'}
      </p>
    </section>
  );
});

// Memoised like the favourites: forty changes need not be drawn again at each keystroke.
const ChangesPanel = memo(function ChangesPanel({ ports, changes }: { ports: LibraryPorts; changes: LibraryChange[] }) {
  return (
    <section class="library-changes" aria-label="Changements depuis ta dernière visite">
      <p>
        <strong>{summariseChanges(changes)}</strong>
      </p>
      <ul>
        {changes.map((change) => (
          <li key={change.contentId} class={`library-change ${change.importance}`}>
            <span class="badge">{change.badge}</span>{' '}
            <strong>
              <LanguageText text={change.title} />
            </strong>
            <p class="muted">
              {change.explanation}
              {change.updateNote && ` ${change.updateNote}`}
            </p>
          </li>
        ))}
      </ul>
      <button type="button" onClick={() => void ports.markChangesSeen(changes)}>
        Tout marquer comme vu
      </button>
    </section>
  );
});

const GUIDED_KINDS: [GuidedKind, string][] = [
  ['practices', 'Pratiques'],
  ['documents', 'Documents'],
  ['everything', 'Tout'],
];

function GuidedDialog({ ports, index, onClose }: { ports: LibraryPorts; index: LibraryIndex; onClose: () => void }) {
  const [kind, setKind] = useState<GuidedKind>('everything');
  const [category, setCategory] = useState<string | null>(null);
  const categories = useMemo(() => guidedCategories(index, kind), [index, kind]);
  const { results, note } = useMemo(() => guidedResults(index, kind, category), [index, kind, category]);
  return (
    <ModalDialog class="library-dialog" labelledBy="guided-dialog-title" onCancel={onClose}>
        <h3 id="guided-dialog-title">Aide-moi à trouver</h3>
        <fieldset>
          {GUIDED_KINDS.map(([id, label]) => (
            <label key={id}>
              <input
                type="radio"
                name="guided-kind"
                checked={kind === id}
                onChange={() => {
                  setKind(id);
                  setCategory(null);
                }}
              />{' '}
              {label}
            </label>
          ))}
        </fieldset>
        <select aria-label="Catégorie" value={category ?? ''} onChange={(e) => setCategory(e.currentTarget.value || null)}>
          <option value="">Toutes les catégories</option>
          {categories.map((facet) => (
            <option key={facet.id} value={facet.id}>
              {`${facet.label} (${facet.count})`}
            </option>
          ))}
        </select>
        <ul class="library-list">
          {results.map((entry) => (
            <li key={entryKey(entry)} class="library-entry">
              <button
                type="button"
                class="entry-open"
                onClick={() => {
                  onClose();
                  open(ports, entry);
                }}
              >
                <LanguageText text={titleOf(entry)} />
              </button>
            </li>
          ))}
        </ul>
        {note && <p class="muted">{note}</p>}
        <button type="button" onClick={onClose}>
          Fermer
        </button>
    </ModalDialog>
  );
}

interface SearchFieldsProps {
  query: string;
  setQuery(query: string): void;
  scope: SearchScope;
  setScope(scope: SearchScope): void;
  /** Whether the results shown come from indexes still being built. */
  indexing: boolean;
}

// Shown on demand: the field takes focus each time it appears.
function SearchFields({ query, setQuery, scope, setScope, indexing }: SearchFieldsProps) {
  const searchField = useFocusOnAppear<HTMLInputElement>();
  return (
    <div class="library-search">
      <input type="search" aria-label="Rechercher" ref={searchField} value={query} onInput={(e) => setQuery(e.currentTarget.value)} />
      <select aria-label="Portée de la recherche" value={scope} onChange={(e) => setScope(e.currentTarget.value as SearchScope)}>
        <option value="title">Titres</option>
        <option value="content">Contenus</option>
      </select>
      <LiveRegion class="muted library-indexing" text={indexing ? SEARCH_INDEXING : ''} />
    </div>
  );
}

// Each slice of indexing leaves the rest of the frame to the page; partial results are redrawn at
// most this often while the member waits on them.
const SLICE_MS = 8;
const PARTIAL_RESULTS_MS = 300;

/** Runs `task` in slices between frames (or in idle time) until it says it is done. */
function sliced(task: (enough: () => boolean) => boolean, progress: (done: boolean) => void): () => void {
  let cancelled = false;
  const later = (run: () => void) => {
    if (typeof globalThis.requestIdleCallback === 'function') globalThis.requestIdleCallback(run);
    // Just after a frame is drawn, as much time as possible before the next one.
    else if (typeof globalThis.requestAnimationFrame === 'function') globalThis.requestAnimationFrame(() => globalThis.setTimeout(run, 0));
    else globalThis.setTimeout(run, 16);
  };
  let reported = performance.now();
  const step = () => {
    if (cancelled) return;
    const start = performance.now();
    const done = task(() => performance.now() - start > SLICE_MS);
    if (done || start - reported > PARTIAL_RESULTS_MS) {
      reported = start;
      progress(done);
    }
    if (!done) later(step);
  };
  later(step);
  return () => void (cancelled = true);
}

/**
 * Works out the filters' rows and builds the search indexes in slices as soon as a library is
 * shown, so that no change pays for them; `progress` is called now and then while it runs.
 */
function useIdleIndexing(index: LibraryIndex, query: LibraryQuery, progress: () => void) {
  useEffect(
    () =>
      sliced(
        (enough) => query.prepare(enough) && index.prepareSearch('title', enough) && index.prepareSearch('content', enough),
        progress,
      ),
    [index, query],
  );
}

export function LibraryView({ ports, slots }: { ports: LibraryPorts; slots: LibrarySlots }) {
  const shared = ports.official.value;
  const personalContents = ports.personal?.contents.value ?? NO_CONTENTS;
  // The member's own documents come first, then the shared library.
  const official = useMemo(
    () => (personalContents.length === 0 ? shared : { ...shared, contents: [...personalContents, ...shared.contents] }),
    [shared, personalContents],
  );
  const categories = ports.categories.value;
  const practices = ports.personalData.value.compositions;
  const index = useMemo(() => indexLibrary(official, categories, practices), [official, categories, practices]);
  const [filter, setFilter] = useState<TypeFilter>('all');
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<SearchScope>('title');
  const [guiding, setGuiding] = useState(false);
  const personalData = ports.personalData.value;
  const changes = useMemo(() => changesSinceLastVisit(official.contents, personalData), [official, personalData]);
  const changeById = useMemo(() => new Map(changes.map((change) => [change.contentId, change])), [changes]);
  const order = useMemo(() => changeOrder(changes.map((change) => change.contentId)), [changes]);
  const libraryRows = useMemo(() => libraryQuery(index, order), [index, order]);
  // Bumped while the indexes are built, for results that come from what is indexed so far.
  const [indexed, setIndexed] = useState(0);
  const listing = useMemo(
    () => libraryRows.list(filter, searching ? query : '', scope),
    [libraryRows, filter, searching, query, scope, indexed],
  );
  const partial = useRef(false);
  partial.current = !listing.complete;
  const composing = ports.composer.draft.value !== null;
  const importing = ports.personal?.importing.value ?? false;
  const picker = useRef<HTMLInputElement>(null);
  useIdleIndexing(index, libraryRows, () => {
    if (partial.current) setIndexed((n) => n + 1);
  });
  const rowOf = (setSize: number) => (entry: LibraryEntry, index: number, top: number | undefined) => (
    <EntryItem
      key={entryKey(entry)}
      ports={ports}
      slots={slots}
      entry={entry}
      change={entry.type === 'content' && entry.origin === 'official' ? changeById.get(entry.content.id) : undefined}
      index={index}
      setSize={setSize}
      top={top}
    />
  );

  const officialCount = useMemo(() => official.contents.filter((content) => content.origin !== 'personal').length, [official]);
  const failure = ports.catalogueState.value === 'error' ? libraryFailurePanel(ports.catalogueSource.value === 'cache') : null;

  return (
    <section
      class="library"
      onDragOver={(e) => {
        if (e.dataTransfer?.types.includes('Files')) e.preventDefault();
      }}
      onDrop={(e) => {
        const files = Array.from(e.dataTransfer?.files ?? []);
        if (files.length === 0) return;
        e.preventDefault();
        void ports.personal?.importFiles(files);
      }}
    >
      <header class="library-header">
        <ViewHeading>Bibliothèque</ViewHeading>
        <dl class="counts">
          <div>
            <dt>Bibliothèque Quillore</dt>
            <dd>{officialCount}</dd>
          </div>
          <div>
            <dt>Accessibles pour vous</dt>
            <dd>{official.contents.length}</dd>
          </div>
          <div>
            <dt>Documents personnels</dt>
            <dd>{official.contents.length - officialCount}</dd>
          </div>
        </dl>
      </header>
      {failure && (
        <div class="library-failure" role="alert">
          <strong>{failure.title}</strong>
          <p>{failure.text}</p>
        </div>
      )}
      {changes.length > 0 && <ChangesPanel ports={ports} changes={changes} />}
      {ports.personalDataError.value && (
        <p class="form-error" role="alert">
          {ports.personalDataError.value}
        </p>
      )}
      <div class="library-tools">
        <select aria-label="Type de contenu" value={filter} onChange={(e) => setFilter(e.currentTarget.value as TypeFilter)}>
          {index.filters.map((option) => (
            <option key={option.id} value={option.id}>
              {option.label}
            </option>
          ))}
          {index.facetFilters.length > 0 && (
            <optgroup label="Catégories">
              {index.facetFilters.map((option) => (
                <option key={option.id} value={option.id}>
                  {option.label}
                </option>
              ))}
            </optgroup>
          )}
        </select>
        <button type="button" onClick={() => setSearching(!searching)}>
          {searching ? 'Masquer la recherche' : 'Rechercher'}
        </button>
        <button type="button" onClick={() => setGuiding(true)}>
          Aide-moi à trouver
        </button>
        <button type="button" disabled={!ports.preparedAccountId.value} onClick={() => ports.composer.open()}>
          Composer ma pratique
        </button>
        <button type="button" disabled={importing} onClick={() => picker.current?.click()}>
          {importing ? 'Import en cours…' : 'Importer un document'}
        </button>
        <input
          ref={picker}
          type="file"
          hidden
          multiple
          accept=".pdf,.zip,application/pdf,application/zip"
          onChange={(e) => {
            const files = Array.from(e.currentTarget.files ?? []);
            e.currentTarget.value = '';
            if (files.length > 0) void ports.personal?.importFiles(files);
          }}
        />
      </div>
      {composing && slots.composer(official.contents)}
      {guiding && <GuidedDialog ports={ports} index={index} onClose={() => setGuiding(false)} />}
      {searching && <SearchFields query={query} setQuery={setQuery} scope={scope} setScope={setScope} indexing={!listing.complete} />}
      <VirtualList class="library-list" items={listing.entries} keyOf={entryKey} row={rowOf(listing.entries.length)} focusTarget=".entry-open" />
      {listing.components.length > 0 && (
        <section class="library-components">
          <h3>{COMPONENTS_HEADING}</h3>
          <p class="muted">{componentsLine(listing.components.length)}</p>
          <VirtualList class="library-list" items={listing.components} keyOf={entryKey} row={rowOf(listing.components.length)} focusTarget=".entry-open" />
        </section>
      )}
      <FavoritesPanel ports={ports} contents={official.contents} />
    </section>
  );
}
