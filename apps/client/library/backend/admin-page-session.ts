// What every administration page does alike: the loading steps that decide whether the member
// reaches the page's content (identity service, signed-in member, administrator role), and the
// page's actions, one at a time, each followed by a reload of the page's dashboard.

import { batch, signal } from '@preact/signals';

/** Where the loading steps stopped: a panel for each refusal, the content for an administrator. */
export type AdminPagePhase = 'loading' | 'unconfigured' | 'signed_out' | 'not_admin' | 'admin' | 'failed';

export interface AdminPageEntry {
  identityAvailable(): boolean;
  /** The signed-in member, or null. */
  currentIdentity(): Promise<unknown>;
  capabilities(): Promise<{ isAdmin: boolean }>;
}

export const failureText = (failure: unknown) => (failure instanceof Error ? failure.message : String(failure));

/** `reload` reads the page's dashboard again; a failure of the first one is shown as the error, on the administrator's page. */
export function createAdminPageSession(entry: AdminPageEntry, reload: () => Promise<void>) {
  const phase = signal<AdminPagePhase>('loading');
  const busy = signal(false);
  const success = signal('');
  const error = signal('');

  async function load(): Promise<void> {
    phase.value = 'loading';
    if (!entry.identityAvailable()) {
      phase.value = 'unconfigured';
      return;
    }
    try {
      if (!(await entry.currentIdentity())) {
        phase.value = 'signed_out';
        return;
      }
      if (!(await entry.capabilities()).isAdmin) {
        phase.value = 'not_admin';
        return;
      }
    } catch (failure) {
      batch(() => {
        error.value = failureText(failure);
        phase.value = 'failed';
      });
      return;
    }
    try {
      await reload();
    } catch (failure) {
      error.value = failureText(failure);
    }
    phase.value = 'admin';
  }

  let opened: Promise<void> | null = null;
  /** The first showing loads the page; showing it again keeps what it has. */
  function open(): Promise<void> {
    return (opened ??= load());
  }

  /** One action at a time: its calls, the reload, then `done` and the success text; a failure keeps the last loaded state. */
  async function act(calls: () => Promise<unknown>, successText: string, done?: () => void): Promise<void> {
    if (busy.value) return;
    batch(() => {
      busy.value = true;
      success.value = '';
      error.value = '';
    });
    try {
      await calls();
      await reload();
      done?.();
      success.value = successText;
    } catch (failure) {
      error.value = failureText(failure);
    } finally {
      busy.value = false;
    }
  }

  return { phase, busy, success, error, load, open, act };
}
