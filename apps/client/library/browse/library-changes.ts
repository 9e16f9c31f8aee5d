// Changes since the member's last visit: official contents published in a version the member has
// not acknowledged, and new contents not yet seen. The most serious come first, so that an error
// correction is never buried under layout touch-ups.

import type { UpdateImportance, WorkingContentEntry } from '../../content/catalogue';
import { compareVersionLabels, type PersonalDataV1, type SeenChange } from '../account/personal-data';
import { frenchCollator } from './library-facets';
import { changesSummary, type ChangeCounts } from './library-messages';

export type Acknowledgements = Pick<PersonalDataV1, 'acknowledgedNewContentIds' | 'acknowledgedContentVersions'>;

export interface LibraryChange extends SeenChange {
  title: string;
  importance: UpdateImportance;
  badge: string;
  explanation: string;
  updateNote: string;
}

export const CHANGE_TEXTS: Readonly<Record<UpdateImportance, { badge: string; explanation: string }>> = {
  new: { badge: 'Nouveau contenu', explanation: 'Ce contenu vient d’être ajouté à la bibliothèque officielle.' },
  critical: {
    badge: 'Correction importante',
    explanation: 'L’ancienne version contient une erreur : la mise à jour est fortement recommandée.',
  },
  content: { badge: 'Contenu enrichi', explanation: 'L’ancienne version reste correcte, mais cette version est plus complète.' },
  minor: { badge: 'Mise à jour mineure', explanation: 'Cette version modifie surtout la mise en page ou corrige des détails mineurs.' },
};

const IMPORTANCE_RANK: Readonly<Record<UpdateImportance, number>> = { critical: 0, content: 1, minor: 2, new: 3 };

const timeOf = (iso: string): number => {
  const time = Date.parse(iso);
  return Number.isNaN(time) ? -Infinity : time;
};

type ChangeSource = Pick<
  WorkingContentEntry,
  'id' | 'title' | 'origin' | 'publishedVersion' | 'updateImportance' | 'updatedAt' | 'updateNote'
>;

/**
 * A content with no acknowledged version is not reported for its version: the member has not seen
 * an older one to compare with, and a first visit would otherwise list the whole library.
 */
export function changesSinceLastVisit(officialContents: readonly ChangeSource[], acknowledgements: Acknowledgements): LibraryChange[] {
  const seenNew = new Set(acknowledgements.acknowledgedNewContentIds);
  const found: { change: LibraryChange; time: number }[] = [];
  for (const content of officialContents) {
    if (content.origin === 'personal') continue;
    const seenVersion = acknowledgements.acknowledgedContentVersions[content.id];
    const isNew = content.updateImportance === 'new';
    const newer =
      seenVersion !== undefined && seenVersion !== content.publishedVersion && compareVersionLabels(content.publishedVersion, seenVersion) > 0;
    if (!newer && !(isNew && !seenNew.has(content.id))) continue;
    found.push({
      change: {
        contentId: content.id,
        publishedVersion: content.publishedVersion,
        isNew,
        title: content.title,
        importance: content.updateImportance,
        ...CHANGE_TEXTS[content.updateImportance],
        updateNote: content.updateNote.trim(),
      },
      time: timeOf(content.updatedAt),
    });
  }
  return found
    .sort(
      (a, b) =>
        IMPORTANCE_RANK[a.change.importance] - IMPORTANCE_RANK[b.change.importance] ||
        b.time - a.time ||
        frenchCollator.compare(a.change.title, b.change.title),
    )
    .map(({ change }) => change);
}

export function summariseChanges(changes: readonly Pick<LibraryChange, 'importance'>[]): string {
  const counts: ChangeCounts = { critical: 0, content: 0, minor: 0, new: 0 };
  for (const change of changes) counts[change.importance] += 1;
  return changesSummary(counts);
}
