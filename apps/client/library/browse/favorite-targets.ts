// The favourites panel's list: each current favourite with what it points to on this device, and
// the label saying whether it can be opened here. Pure, so the panel only renders what comes out.

import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import { shownFavorites, type LibraryPreferencesV1 } from '../account/library-preferences';
import type { PersonalComposition } from '../account/personal-data';
import type { LibraryEntry } from './library-view';

export const FAVORITE_TARGET_LABELS = {
  personalDocument: 'Disponible sur cet appareil',
  personalPractice: 'Pratique disponible sur cet appareil',
  official: 'Disponible',
  personalDocumentMissing: 'Document personnel non présent sur cet appareil',
  personalPracticeMissing: 'Pratique personnelle non présente sur cet appareil',
  sharedLibraryUnavailable: 'Catalogue officiel indisponible hors connexion',
  missing: 'Contenu actuellement indisponible',
} as const;

/** What the favourites may point to on this device. */
export interface FavoriteTargets {
  /** Shared and personal contents together, told apart by their origin. */
  contents: readonly WorkingContentEntry[];
  officialPractices: readonly CompositionEntry[];
  personalPractices: readonly PersonalComposition[];
  /** True when the shared library could not be shown at all (failed, nothing cached). */
  sharedLibraryUnavailable: boolean;
}

export interface ShownFavorite {
  key: string;
  title: string;
  label: string;
  /** What opens it; null when the target is not on this device. */
  entry: LibraryEntry | null;
}

const byId = <T extends { id: string }>(entries: readonly T[]): Map<string, T> => {
  const found = new Map<string, T>();
  for (const entry of entries) if (!found.has(entry.id)) found.set(entry.id, entry);
  return found;
};

export function favoritesPanel(preferences: LibraryPreferencesV1, targets: FavoriteTargets): ShownFavorite[] {
  // One pass over each list, not one per favourite: the library may hold 10,000 contents.
  const personalPractices = byId(targets.personalPractices);
  const officialPractices = byId(targets.officialPractices);
  const personalContents = byId(targets.contents.filter((content) => content.origin === 'personal'));
  const officialContents = byId(targets.contents.filter((content) => content.origin !== 'personal'));
  return shownFavorites(preferences).map((favorite) => {
    const { key, titleSnapshot: title, kind, id, origin } = favorite;
    if (kind === 'personal_practice') {
      const practice = personalPractices.get(id);
      return practice
        ? { key, title, label: FAVORITE_TARGET_LABELS.personalPractice, entry: { type: 'practice', origin: 'personal', practice } }
        : { key, title, label: FAVORITE_TARGET_LABELS.personalPracticeMissing, entry: null };
    }
    if (kind === 'content') {
      const contentOrigin = origin === 'personal' ? 'personal' : 'official';
      const content = (contentOrigin === 'personal' ? personalContents : officialContents).get(id);
      if (content)
        return {
          key,
          title,
          label: contentOrigin === 'personal' ? FAVORITE_TARGET_LABELS.personalDocument : FAVORITE_TARGET_LABELS.official,
          entry: { type: 'content', origin: contentOrigin, content },
        };
      if (contentOrigin === 'personal') return { key, title, label: FAVORITE_TARGET_LABELS.personalDocumentMissing, entry: null };
    } else {
      const practice = officialPractices.get(id);
      if (practice) return { key, title, label: FAVORITE_TARGET_LABELS.official, entry: { type: 'practice', origin: 'official', practice } };
    }
    const label = targets.sharedLibraryUnavailable ? FAVORITE_TARGET_LABELS.sharedLibraryUnavailable : FAVORITE_TARGET_LABELS.missing;
    return { key, title, label, entry: null };
  });
}
