// The interface theme, kept in the page's storage; the reader's background is a setting of its own.

import { signal } from '@preact/signals';

export type Theme = 'light' | 'dark' | 'cream';
export const THEME_KEY = 'quillore.shell.theme.v1';

/** Only "light" and "dark" are stored; anything else, absence included, reads as cream. */
export function readTheme(stored: string | null | undefined): Theme {
  return stored === 'light' || stored === 'dark' ? stored : 'cream';
}

export const THEME_CHOICES: readonly { theme: Theme; label: string; description: string }[] = [
  { theme: 'cream', label: 'Crème', description: 'Doux et chaleureux' },
  { theme: 'light', label: 'Clair', description: 'Neutre et lumineux' },
  { theme: 'dark', label: 'Sombre', description: 'Confortable en faible lumière' },
];

/** The theme shown now, chosen in the settings and kept in the page's storage. */
export function createTheme(scope: typeof globalThis) {
  const current = signal<Theme>('cream');

  function show(theme: Theme) {
    current.value = theme;
    scope.document?.documentElement.setAttribute('data-theme', theme);
  }

  /** Shows the theme at once; a refused storage only means it is not kept for the next start. */
  function choose(theme: Theme): void {
    show(theme);
    try {
      scope.localStorage?.setItem(THEME_KEY, theme);
    } catch {
      // kept for this window only
    }
  }

  function applyStored(): Theme {
    let stored: string | null = null;
    try {
      stored = scope.localStorage?.getItem(THEME_KEY) ?? null;
    } catch {
      // a refused storage leaves the default
    }
    const theme = readTheme(stored);
    show(theme);
    return theme;
  }

  return { choices: THEME_CHOICES, current, choose, applyStored };
}

export type ThemeStore = ReturnType<typeof createTheme>;
