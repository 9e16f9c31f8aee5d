// What every page of the window shares with the member's space: the shell's start and stop with
// the window's network and location events, and the notification line.

import { useEffect } from 'preact/hooks';
import type { Shell } from './shell-state';

export function useShellLifecycle(shell: Shell) {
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
}

export function Notification({ shell }: { shell: Shell }) {
  const shown = shell.state.notification.value;
  if (!shown) return null;
  return (
    <div class={shown.error ? 'notification error' : 'notification'} role={shown.error ? 'alert' : 'status'}>
      {shown.text}
    </div>
  );
}
