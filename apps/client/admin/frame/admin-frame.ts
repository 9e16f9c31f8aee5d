// What the administration frame shows around a page: the wait for the opening compatibility check,
// the panel that replaces the page while administration is closed to this version, and the update
// that panel offers on the desktop.

import { computed, signal, type ReadonlySignal } from '@preact/signals';
import type { Runtime } from '../../host/runtime';
import type { CompatibilityState } from '../../library/backend/compatibility';
import { downloadPercentage, type UpdateController, type UpdateState } from '../../library/updates/update-controller';

export type FrameView = 'checking' | 'unavailable' | 'page';

export interface FrameFacts {
  signedIn: boolean;
  isAdmin: boolean;
  /** The check forced at opening has not ended. */
  checking: boolean;
  /** Why administration is closed, '' when it is open. */
  reason: string;
}

// Only a signed-in administrator waits or is stopped here: anybody else sees the page, which
// explains what they lack.
export function frameView(facts: FrameFacts): FrameView {
  if (!facts.signedIn || !facts.isAdmin) return 'page';
  if (facts.checking) return 'checking';
  return facts.reason ? 'unavailable' : 'page';
}

export interface UpdatePrompt {
  progress: string;
  /** While downloading: the percentage, or indeterminate without a known size. */
  percent: number | 'indeterminate' | null;
  action: 'Mettre à jour' | 'Installer et redémarrer' | null;
}

const PROGRESS: Partial<Record<UpdateState['status'], string>> = {
  preparing: 'Préparation de la mise à jour…',
  downloading: 'Téléchargement de la mise à jour…',
  verifying: 'Vérification de la mise à jour…',
};
const UNDER_WAY: ReadonlySet<UpdateState['status']> = new Set(['preparing', 'downloading', 'verifying', 'installing', 'restarting']);

/** The update offered beside a reason that asks for one, on the desktop only; null otherwise. */
export function updatePrompt(runtime: Runtime, reason: string, update: UpdateState): UpdatePrompt | null {
  if (runtime !== 'desktop' || !reason.includes('jour')) return null;
  return {
    progress: PROGRESS[update.status] ?? '',
    percent: update.status === 'downloading' ? (downloadPercentage(update) ?? 'indeterminate') : null,
    action: UNDER_WAY.has(update.status) ? null : update.status === 'ready_to_install' ? 'Installer et redémarrer' : 'Mettre à jour',
  };
}

/** "Mettre à jour": installs a ready update; otherwise looks for one when none is known, then downloads it. */
export async function runUpdate(controller: Pick<UpdateController, 'state' | 'check' | 'download' | 'install'>): Promise<void> {
  let state = controller.state.value;
  if (state.status === 'ready_to_install') {
    await controller.install();
    return;
  }
  if (!state.availableVersion) state = await controller.check();
  if (state.availableVersion) await controller.download();
}

/** The compatibility check forced at opening; `checking` holds until it ends, whatever its outcome. */
export function openingCheck(check: () => Promise<unknown>): { checking: ReadonlySignal<boolean>; done: Promise<void> } {
  const checking = signal(true);
  const done = check()
    .catch(() => undefined)
    .then(() => {
      checking.value = false;
    });
  return { checking, done };
}

/**
 * The compatibility as the frame judges it: the last state that is not a check under way. Every
 * administration call forces a check, and the page must not give way to the wait each time; the
 * check at opening has its own wait.
 */
export function settledCompatibility(source: ReadonlySignal<CompatibilityState>): ReadonlySignal<CompatibilityState> {
  let settled = source.peek();
  return computed(() => {
    const current = source.value;
    if (current.status !== 'checking') settled = current;
    return settled;
  });
}
