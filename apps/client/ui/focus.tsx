// Where keyboard focus goes when what the member sees changes: to the heading of a view that
// appears, and back to whatever opened a view or dialog once it closes. An opener that a view
// replaced (an entry of the library under an open reading) is found again by its `data-focus-key`.

import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef, useState } from 'preact/hooks';
import './ui.css';

export const FOCUS_KEY_ATTRIBUTE = 'data-focus-key';

/** The key of an opener that was gone when its view closed; the next view to appear looks for it. */
let awaitedOpener: string | null = null;

function redrawnOpener(key: string): HTMLElement | null {
  const found = globalThis.document.querySelector(`[${FOCUS_KEY_ATTRIBUTE}="${CSS.escape(key)}"]`);
  return found instanceof HTMLElement ? found : null;
}

/**
 * The element focused last. A view that replaces its opener is drawn after the opener has left the
 * page, focus with it: what had focus then is known from here.
 */
let lastFocused: Element | null = null;
globalThis.document?.addEventListener('focusin', (event) => (lastFocused = event.target instanceof Element ? event.target : null), true);

function currentFocus(): Element | null {
  const active = globalThis.document.activeElement;
  return active !== null && active !== globalThis.document.body ? active : lastFocused;
}

/** Gives focus back to `opener`, or, when it left the page, to its stand-in in the view that appears next. */
export function handBackFocus(opener: Element | null): void {
  if (!(opener instanceof HTMLElement) || opener === globalThis.document.body) return;
  if (opener.isConnected) {
    opener.focus();
    return;
  }
  const key = opener.getAttribute(FOCUS_KEY_ATTRIBUTE);
  if (key === null) return;
  awaitedOpener = key;
  // The next view mounts in the same commit; past it the key is stale.
  queueMicrotask(() => {
    if (awaitedOpener === key) awaitedOpener = null;
  });
}

/** Remembers what had focus when the calling view or dialog first rendered (its opener); hands focus back to it when it goes. */
export function useFocusReturn(): void {
  const [opener] = useState(currentFocus);
  useLayoutEffect(() => () => handBackFocus(opener), []);
}

/** The opener awaited by the view that just appeared, drawn again in it; null when none is awaited or found. */
function takeAwaitedOpener(): HTMLElement | null {
  const key = awaitedOpener;
  awaitedOpener = null;
  return key !== null ? redrawnOpener(key) : null;
}

/** For a view without a heading of its own to focus: takes focus back when it redraws the opener of a view that just closed. */
export function useReturningFocus(): void {
  useLayoutEffect(() => takeAwaitedOpener()?.focus(), []);
}

/**
 * A ref for the heading of a view: focused once the view is on screen (again when `view` changes),
 * unless the opener of a view that just closed is on it again (then that opener takes focus). The
 * heading needs `tabIndex={-1}`.
 */
export function useViewHeading<T extends HTMLElement = HTMLHeadingElement>(view?: unknown) {
  const heading = useRef<T>(null);
  useLayoutEffect(() => {
    (takeAwaitedOpener() ?? heading.current)?.focus();
  }, [view]);
  return heading;
}

/** The heading of a view (see `useViewHeading`); a new `view` value is a new view, focused again. */
export function ViewHeading({ view, children }: { view?: unknown; children: ComponentChildren }) {
  const heading = useViewHeading(view);
  return (
    <h2 ref={heading} tabIndex={-1}>
      {children}
    </h2>
  );
}

/** A ref for a control that takes focus each time it appears (`autoFocus` works once per page load). */
export function useFocusOnAppear<T extends HTMLElement>() {
  const control = useRef<T>(null);
  useLayoutEffect(() => control.current?.focus(), []);
  return control;
}
