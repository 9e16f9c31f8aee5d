// What every page of the window shares with the member's space: the shell's start and stop with
// the window's network and location events, and the notification line.

import { useEffect } from 'preact/hooks';
import type { Shell } from './shell-state';
import { LiveRegion } from '../../ui/LiveRegion';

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

// Two regions mounted once: a message is announced when their text changes, politely or at once for an error.
export function Notification({ shell }: { shell: Shell }) {
  const shown = shell.state.notification.value;
  return (
    <>
      <LiveRegion class="notification" text={shown && !shown.error ? shown.text : ''} />
      <LiveRegion class="notification error" alert text={shown?.error ? shown.text : ''} />
    </>
  );
}
