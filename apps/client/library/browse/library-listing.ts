// The order of the library list: what changed since the last visit comes first, so the member sees
// it without searching; contents meant to be built into a practice are set apart, as they are rarely
// opened alone.

import type { LibraryUsage, WorkingContentEntry } from '../../content/catalogue';
import type { LibraryEntry } from './library-view';

export const COMPONENTS_HEADING = '◇ Composants';

export function componentsLine(n: number): string {
  return n > 1
    ? `${n} contenus destinés principalement à être intégrés à une pratique`
    : `${n} contenu destiné principalement à être intégré à une pratique`;
}

export interface LibraryListing {
  entries: LibraryEntry[];
  components: LibraryEntry[];
}

/** Position of each changed content in the change list; built once per list of changes, not per keystroke. */
export function changeOrder(changedIds: readonly string[]): ReadonlyMap<string, number> {
  return new Map(changedIds.map((id, position) => [id, position]));
}

/**
 * `shown` is in title order (as `select` returns it); changed official contents move to the front in
 * change order, the rest keep their order. Linear in `shown`: it is redone at each keystroke.
 */
export function arrangeListing(
  shown: readonly LibraryEntry[],
  changes: ReadonlyMap<string, number>,
  usageOf: (content: WorkingContentEntry) => LibraryUsage,
): LibraryListing {
  const changed: LibraryEntry[] = [];
  const positions: number[] = [];
  const rest: LibraryEntry[] = [];
  for (const entry of shown) {
    const position = entry.type === 'content' && entry.origin === 'official' ? changes.get(entry.content.id) : undefined;
    if (position === undefined) rest.push(entry);
    else {
      changed.push(entry);
      positions.push(position);
    }
  }
  // Only the changed entries actually shown are put in change order; usually far fewer than the changes.
  const order = changed.map((_, i) => i).sort((a, b) => (positions[a] as number) - (positions[b] as number));
  const entries: LibraryEntry[] = [];
  const components: LibraryEntry[] = [];
  const place = (entry: LibraryEntry): void => {
    if (entry.type === 'content' && usageOf(entry.content) === 'component') components.push(entry);
    else entries.push(entry);
  };
  for (const i of order) place(changed[i] as LibraryEntry);
  for (const entry of rest) place(entry);
  return { entries, components };
}
