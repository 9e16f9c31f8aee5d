import type { ComponentChildren } from 'preact';
import { signal, type ReadonlySignal } from '@preact/signals';
import { useMemo } from 'preact/hooks';
import { INITIAL_COMPATIBILITY } from '../../library/backend/compatibility';
import { OfflineDialog } from '../../library/offline/OfflineDialog';
import { locationForSection, type AdminPath, type Section } from '../../library/shell/navigation';
import type { Shell } from '../../library/shell/shell-state';
import { ShellLayout } from '../../library/shell/ShellLayout';
import { administrationReason } from '../../library/shell/status';
import type { UpdateController } from '../../library/updates/update-controller';
import { frameView, runUpdate, settledCompatibility, updatePrompt } from './admin-frame';
import './admin-frame.css';

export interface AdminFrameProps {
  shell: Shell;
  path: AdminPath;
  /** True until the compatibility check forced at opening ends. */
  checking: ReadonlySignal<boolean>;
  /** Leaves the page for another one (a full navigation). */
  open(location: string): void;
  children: ComponentChildren;
}

function UpdateOffer({ updates, reason }: { updates: UpdateController; reason: string }) {
  const prompt = updatePrompt(updates.runtime, reason, updates.state.value);
  if (!prompt) return null;
  return (
    <div class="admin-update">
      {prompt.progress && <p class="muted">{prompt.progress}</p>}
      {prompt.percent === 'indeterminate' && <progress aria-label={prompt.progress} />}
      {typeof prompt.percent === 'number' && (
        <progress aria-label={prompt.progress} max={100} value={prompt.percent}>
          {`${prompt.percent}\u202f%`}
        </progress>
      )}
      {prompt.action && (
        <button
          type="button"
          class="primary"
          onClick={() => void runUpdate(updates).catch(() => undefined)}
        >
          {prompt.action}
        </button>
      )}
    </div>
  );
}

// Every page under /admin: the shell's sidebar, and the page once administration is open to this version.
export function AdminFrame({ shell, path, checking, open, children }: AdminFrameProps) {
  const { state } = shell;
  const compatibility = useMemo(() => settledCompatibility(shell.compatibility ?? signal(INITIAL_COMPATIBILITY)), [shell]);
  const reason = administrationReason(state.online.value, compatibility.value);
  const view = frameView({
    signedIn: state.authState.value === 'authenticated',
    isAdmin: state.isAdmin.value,
    checking: checking.value,
    reason,
  });
  const signOut = () => {
    void shell.signOut().finally(() => open('/#/'));
  };

  return (
    <ShellLayout
      shell={shell}
      place={{ mode: 'admin', path }}
      rootClass="admin-frame"
      go={(section: Section) => open(locationForSection(section))}
      signOut={signOut}
    >
      {shell.offline && <OfflineDialog offline={shell.offline} />}
      <main class="content admin-content">
        {view === 'checking' && (
          <p class="muted admin-checking" role="status">
            Vérification de l’accès à l’administration…
          </p>
        )}
        {view === 'unavailable' && (
          <section class="admin-unavailable">
            <p class="eyebrow">ADMINISTRATION</p>
            <h1>Administration indisponible</h1>
            <p>{reason}</p>
            {shell.updates && <UpdateOffer updates={shell.updates} reason={reason} />}
          </section>
        )}
        {view === 'page' && children}
      </main>
    </ShellLayout>
  );
}
