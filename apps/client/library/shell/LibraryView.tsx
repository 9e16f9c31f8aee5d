import { useMemo, useState } from 'preact/hooks';
import type { SearchScope } from '../../content/search';
import { indexLibrary, type LibraryEntry, type TypeFilter } from './library-view';
import type { Shell } from './shell-state';
import { libraryFailurePanel } from './status';

function FavoriteButton({ shell, entry }: { shell: Shell; entry: LibraryEntry }) {
  const kind = entry.type === 'content' ? 'content' : entry.origin === 'official' ? 'official_practice' : 'personal_practice';
  const id = entry.type === 'content' ? entry.content.id : entry.practice.id;
  const title = entry.type === 'content' ? entry.content.title : entry.practice.title;
  const key = `${kind}:${id}`;
  const on = shell.state.preferences.value.favorites.some((favorite) => favorite.key === key && favorite.favorite);
  return (
    <button
      type="button"
      class={on ? 'favorite on' : 'favorite'}
      aria-pressed={on}
      aria-label={on ? `Retirer « ${title} » des favoris` : `Ajouter « ${title} » aux favoris`}
      onClick={() => void shell.toggleFavorite({ kind, id, title, origin: entry.origin }, !on)}
    >
      {on ? '★' : '☆'}
    </button>
  );
}

export function LibraryView({ shell }: { shell: Shell }) {
  const { state } = shell;
  const official = state.official.value;
  const categories = state.categories.value;
  const practices = state.personalData.value.compositions;
  const index = useMemo(() => indexLibrary(official, categories, practices), [official, categories, practices]);
  const [filter, setFilter] = useState<TypeFilter>('all');
  const [searching, setSearching] = useState(false);
  const [query, setQuery] = useState('');
  const [scope, setScope] = useState<SearchScope>('title');
  const shown = useMemo(() => index.select(filter, searching ? query : '', scope), [index, filter, searching, query, scope]);

  const officialCount = official.contents.filter((content) => content.origin !== 'personal').length;
  const failure = state.catalogueState.value === 'error' ? libraryFailurePanel(state.catalogueSource.value === 'cache') : null;

  return (
    <section class="library">
      <header class="library-header">
        <h2>Bibliothèque</h2>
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
      {state.personalDataError.value && (
        <p class="form-error" role="alert">
          {state.personalDataError.value}
        </p>
      )}
      <div class="library-tools">
        <select aria-label="Type de contenu" value={filter} onChange={(e) => setFilter(e.currentTarget.value as TypeFilter)}>
          {index.filters.map((option) => (
            <option key={option.id} value={option.id}>
              {option.label}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => setSearching(!searching)}>
          {searching ? 'Masquer la recherche' : 'Rechercher'}
        </button>
        <button type="button" disabled title="bientôt">
          Aide-moi à trouver
        </button>
      </div>
      {searching && (
        <div class="library-search">
          <input type="search" aria-label="Rechercher" value={query} onInput={(e) => setQuery(e.currentTarget.value)} autoFocus />
          <select aria-label="Portée de la recherche" value={scope} onChange={(e) => setScope(e.currentTarget.value as SearchScope)}>
            <option value="title">Titres</option>
            <option value="content">Contenus</option>
          </select>
        </div>
      )}
      <ul class="library-list">
        {shown.map((entry) => {
          const id = entry.type === 'content' ? entry.content.id : entry.practice.id;
          const title = entry.type === 'content' ? entry.content.title : entry.practice.title;
          const detail = entry.type === 'content' ? entry.content.description : entry.origin === 'official' ? entry.practice.description : '';
          return (
            <li key={`${entry.type}:${entry.origin}:${id}`} class="library-entry">
              <div>
                <strong>{title}</strong>
                {detail && <p class="muted">{detail}</p>}
              </div>
              <FavoriteButton shell={shell} entry={entry} />
            </li>
          );
        })}
      </ul>
      <p class="muted favorites-status">
        {state.favoritesStatus.value === 'synced' ? 'Synchronisés avec ton compte' : 'Enregistrés ici · synchronisation en attente'}
        {state.favoritesError.value && ' — La synchronisation reprendra automatiquement dès que la connexion sera disponible.'}
      </p>
    </section>
  );
}
