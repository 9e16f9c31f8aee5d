import { useEffect } from 'preact/hooks';
import { AuthFace } from '../auth/AuthFace';
import { MemberSpace } from './MemberSpace';
import { INITIAL_COMPATIBILITY } from '../backend/compatibility';
import type { Shell } from './shell-state';
import type { ThemeStore } from './theme';
import { UpdateBanner } from '../updates/UpdateBanner';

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

function Notification({ shell }: { shell: Shell }) {
  const shown = shell.state.notification.value;
  if (!shown) return null;
  return (
    <div class={shown.error ? 'notification error' : 'notification'} role={shown.error ? 'alert' : 'status'}>
      {shown.text}
    </div>
  );
}

export function App({ shell, theme }: { shell: Shell; theme: ThemeStore }) {
  useEffect(() => {
    const online = () => shell.setOnline(true);
    const offline = () => shell.setOnline(false);
    const hash = () => shell.hashChanged();
    globalThis.addEventListener('online', online);
    globalThis.addEventListener('offline', offline);
    globalThis.addEventListener('hashchange', hash);
    void shell.start();
    return () => {
      globalThis.removeEventListener('online', online);
      globalThis.removeEventListener('offline', offline);
      globalThis.removeEventListener('hashchange', hash);
      shell.stop();
    };
  }, [shell]);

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
