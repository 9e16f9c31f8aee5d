import { AuthFace } from '../auth/AuthFace';
import { MemberSpace } from './MemberSpace';
import { INITIAL_COMPATIBILITY } from '../backend/compatibility';
import type { Shell } from './shell-state';
import type { ThemeStore } from './theme';
import { UpdateBanner } from '../updates/UpdateBanner';
import { Notification, useShellLifecycle } from './shell-window';

// The window's three faces; which one shows is the shell's decision.
function LoadingFace() {
  return (
    <main class="face face-loading" aria-busy="true">
      <img class="brand-mark" src="/brand/quillore-mark.svg" alt="" />
      <h1>Zodozi Quillore</h1>
      <p class="muted">Chargement…</p>
    </main>
  );
}

export function App({ shell, theme }: { shell: Shell; theme: ThemeStore }) {
  useShellLifecycle(shell);

  const face = shell.face();
  return (
    <>
      {face !== 'loading' && shell.updates && <UpdateBanner controller={shell.updates} compatibility={shell.compatibility?.value ?? INITIAL_COMPATIBILITY} />}
      {face === 'loading' && <LoadingFace />}
      {face === 'auth' && <AuthFace forms={shell.forms} notice={shell.state.authMessage} />}
      {face === 'space' && <MemberSpace shell={shell} theme={theme} />}
      <Notification shell={shell} />
    </>
  );
}
