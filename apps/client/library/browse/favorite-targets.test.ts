import { describe, expect, it } from 'vitest';
import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import { emptyLibraryPreferences, toggleFavorite, type FavoriteKind } from '../account/library-preferences';
import type { PersonalComposition } from '../account/personal-data';
import { favoritesPanel, type FavoriteTargets } from './favorite-targets';
import type { LibraryEntry } from './library-view';

const content = (id: string, origin: 'server' | 'personal') => ({ id, title: id, origin }) as unknown as WorkingContentEntry;

const targets: FavoriteTargets = {
  contents: [content('gayatri', 'server'), content('notes', 'personal')],
  officialPractices: [{ id: 'matin', title: 'Matin' } as CompositionEntry],
  personalPractices: [{ id: 'soir', title: 'Soir', items: [], createdAt: '', updatedAt: '' } as PersonalComposition],
  sharedLibraryUnavailable: false,
};
const emptyShared: FavoriteTargets = { ...targets, contents: [content('notes', 'personal')], officialPractices: [], sharedLibraryUnavailable: true };

type Target = [FavoriteKind, string, 'official' | 'personal'];

function panelOf(favorite: Target, on: FavoriteTargets) {
  const [kind, id, origin] = favorite;
  const preferences = toggleFavorite(emptyLibraryPreferences(), { kind, id, title: `Titre ${id}`, origin }, true, new Date('2025-01-01T10:00:00Z'));
  return favoritesPanel(preferences, on);
}

describe('favourites panel labels', () => {
  it.each<[string, Target, FavoriteTargets, string, string | null]>([
    ['a personal document here', ['content', 'notes', 'personal'], targets, 'Disponible sur cet appareil', 'notes'],
    ['a personal practice here', ['personal_practice', 'soir', 'personal'], targets, 'Pratique disponible sur cet appareil', 'soir'],
    ['an official content', ['content', 'gayatri', 'official'], targets, 'Disponible', 'gayatri'],
    ['an official practice', ['official_practice', 'matin', 'official'], targets, 'Disponible', 'matin'],
    ['a personal document gone', ['content', 'perdu', 'personal'], targets, 'Document personnel non présent sur cet appareil', null],
    ['a personal practice gone', ['personal_practice', 'perdue', 'personal'], targets, 'Pratique personnelle non présente sur cet appareil', null],
    // A personal document of the same id does not stand for an official content.
    ['an official content gone', ['content', 'notes', 'official'], targets, 'Contenu actuellement indisponible', null],
    ['an official practice gone', ['official_practice', 'retirée', 'official'], targets, 'Contenu actuellement indisponible', null],
    ['an official content, shared library down', ['content', 'gayatri', 'official'], emptyShared, 'Catalogue officiel indisponible hors connexion', null],
    ['an official practice, shared library down', ['official_practice', 'matin', 'official'], emptyShared, 'Catalogue officiel indisponible hors connexion', null],
    ['a personal document, shared library down', ['content', 'notes', 'personal'], emptyShared, 'Disponible sur cet appareil', 'notes'],
    ['a personal practice gone, shared library down', ['personal_practice', 'perdue', 'personal'], emptyShared, 'Pratique personnelle non présente sur cet appareil', null],
  ])('%s', (_, favorite, on, label, opens) => {
    const opened = (entry: LibraryEntry | null) => (entry ? (entry.type === 'content' ? entry.content.id : entry.practice.id) : null);
    expect(panelOf(favorite, on).map((shown) => [shown.title, shown.label, opened(shown.entry)])).toEqual([[`Titre ${favorite[1]}`, label, opens]]);
  });

  it('lists only current favourites, most recent first', () => {
    let preferences = emptyLibraryPreferences();
    const at = (time: string) => new Date(`2025-01-01T${time}:00Z`);
    preferences = toggleFavorite(preferences, { kind: 'content', id: 'gayatri', title: 'Gāyatrī', origin: 'official' }, true, at('10:00'));
    preferences = toggleFavorite(preferences, { kind: 'personal_practice', id: 'soir', title: 'Soir', origin: 'personal' }, true, at('11:00'));
    preferences = toggleFavorite(preferences, { kind: 'official_practice', id: 'matin', title: 'Matin', origin: 'official' }, true, at('12:00'));
    preferences = toggleFavorite(preferences, { kind: 'official_practice', id: 'matin', title: 'Matin', origin: 'official' }, false, at('13:00'));
    expect(favoritesPanel(preferences, targets).map((shown) => shown.title)).toEqual(['Soir', 'Gāyatrī']);
  });
});
