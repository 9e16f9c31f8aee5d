// The interface theme, kept in the page's storage; the reader's background is a setting of its own.

export type Theme = 'light' | 'dark' | 'cream';
export const THEME_KEY = 'quillore.shell.theme.v1';

/** Only "light" and "dark" are stored; anything else, absence included, reads as cream. */
export function readTheme(stored: string | null | undefined): Theme {
  return stored === 'light' || stored === 'dark' ? stored : 'cream';
}

export function applyStoredTheme(scope: typeof globalThis): Theme {
  let stored: string | null = null;
  try {
    stored = scope.localStorage?.getItem(THEME_KEY) ?? null;
  } catch {
    // a refused storage leaves the default
  }
  const theme = readTheme(stored);
  scope.document?.documentElement.setAttribute('data-theme', theme);
  return theme;
}
