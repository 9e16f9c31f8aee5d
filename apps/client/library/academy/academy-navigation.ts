// Where the member is in the academy: the target read from and written to the location hash, and
// the summary of paths the sidebar's academy submenu lists. It outlives the academy screen, so the
// submenu keeps the last list of paths after the member leaves it.

import { signal } from '@preact/signals';

export type AcademyTarget = { kind: 'path'; pathId: string } | { kind: 'knowledge' };

export interface AcademyPathSummary {
  id: string;
  title: string;
  completed: boolean;
  completedLessons: number;
  totalLessons: number;
}

export interface AcademyNavigation {
  paths: readonly AcademyPathSummary[];
  capsuleCount: number;
  target: AcademyTarget;
}

export const INITIAL_ACADEMY_NAVIGATION: AcademyNavigation = { paths: [], capsuleCount: 0, target: { kind: 'path', pathId: '' } };

/** New paths; a path target that is no longer listed moves to the first path (or none). */
export function withAcademyPaths(state: AcademyNavigation, paths: readonly AcademyPathSummary[], capsuleCount: number): AcademyNavigation {
  const { target } = state;
  const lost = target.kind === 'path' && !paths.some((path) => path.id === target.pathId);
  return { paths, capsuleCount, target: lost ? { kind: 'path', pathId: paths[0]?.id ?? '' } : target };
}

export function academyHash(target: AcademyTarget): string {
  if (target.kind === 'knowledge') return '#/academy?view=knowledge';
  return target.pathId ? `#/academy?path=${encodeURIComponent(target.pathId)}` : '#/academy';
}

/** The target a hash names, or null when the hash is not the academy's. */
export function parseAcademyHash(hash: string): AcademyTarget | null {
  const bare = hash.replace(/^#/, '').replace(/^\//, '');
  const mark = bare.indexOf('?');
  const route = mark < 0 ? bare : bare.slice(0, mark);
  if (route !== 'academy') return null;
  const query = new URLSearchParams(mark < 0 ? '' : bare.slice(mark + 1));
  if (query.get('view') === 'knowledge') return { kind: 'knowledge' };
  return { kind: 'path', pathId: query.get('path') ?? '' };
}

export interface AcademyMenuEntry {
  label: string;
  href: string;
}

/** The sidebar's academy submenu: one entry per path, then the capsules when there are some. */
export function academyMenu(state: Pick<AcademyNavigation, 'paths' | 'capsuleCount'>): AcademyMenuEntry[] {
  const entries = state.paths.map((path) => ({ label: path.title, href: academyHash({ kind: 'path', pathId: path.id }) }));
  if (state.capsuleCount > 0) entries.push({ label: 'Le saviez-vous ?', href: academyHash({ kind: 'knowledge' }) });
  return entries;
}

/** The academy's navigation state, shared by the academy screen and the sidebar. */
export function createAcademyNavigation() {
  const state = signal<AcademyNavigation>(INITIAL_ACADEMY_NAVIGATION);

  function setPaths(paths: readonly AcademyPathSummary[], capsuleCount: number): void {
    state.value = withAcademyPaths(state.value, paths, capsuleCount);
  }

  function setTarget(target: AcademyTarget): void {
    state.value = { ...state.value, target };
  }

  /** Another member's paths must not stay in the sidebar: called when the member signs out. */
  function reset(): void {
    state.value = INITIAL_ACADEMY_NAVIGATION;
  }

  return { state, setPaths, setTarget, reset };
}

export type AcademyNavigationStore = ReturnType<typeof createAcademyNavigation>;
