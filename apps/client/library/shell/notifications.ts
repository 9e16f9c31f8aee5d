// The one notification shown at a time; a newer one replaces it, and each fades after a while.

import { signal } from '@preact/signals';
import type { Clock } from './clock';

export const NOTIFICATION_MS = 5_500;

export function createNotifications(clock: Clock) {
  const notification = signal<{ text: string; error: boolean } | null>(null);
  let timer: unknown = null;

  function notify(text: string, error = false) {
    if (timer !== null) clock.clearTimeout(timer);
    const shown = { text, error };
    notification.value = shown;
    timer = clock.setTimeout(() => {
      if (notification.value === shown) notification.value = null;
      timer = null;
    }, NOTIFICATION_MS);
  }

  return { notification, notify };
}

export type Notifications = ReturnType<typeof createNotifications>;
