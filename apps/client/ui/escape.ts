import { useLayoutEffect, useRef } from 'preact/hooks';

/** Calls `close` on Escape anywhere in the window while the caller is shown; an Escape another handler took is left to it. */
export function useEscape(close: () => void): void {
  const latest = useRef(close);
  latest.current = close;
  // Listening from the commit on: a key pressed before the next frame already reaches it.
  useLayoutEffect(() => {
    const keydown = (event: KeyboardEvent) => {
      if (event.key !== 'Escape' || event.defaultPrevented) return;
      event.preventDefault();
      latest.current();
    };
    globalThis.addEventListener('keydown', keydown);
    return () => globalThis.removeEventListener('keydown', keydown);
  }, []);
}
