import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { useFocusReturn } from './focus';
import './ui.css';

const TAB_STOPS = 'a[href], button:not([disabled]), input:not([disabled]):not([type="hidden"]), select:not([disabled]), textarea:not([disabled]), iframe, [tabindex]:not([tabindex="-1"])';

/** A radio button is reached through the checked one of its group, when there is one. */
function tabStop(element: HTMLElement, container: HTMLElement): HTMLElement {
  if (!(element instanceof HTMLInputElement) || element.type !== 'radio' || element.checked || element.name === '') return element;
  return container.querySelector<HTMLElement>(`input[type="radio"][name="${CSS.escape(element.name)}"]:checked`) ?? element;
}

const sameStop = (a: Element | null, b: HTMLElement): boolean =>
  a === b || (a instanceof HTMLInputElement && b instanceof HTMLInputElement && a.type === 'radio' && b.type === 'radio' && a.name !== '' && a.name === b.name);

/** Keeps Tab and Shift+Tab inside `container`: from its last stop to its first, and back. */
function trapTab(event: KeyboardEvent, container: HTMLElement) {
  const stops = [...container.querySelectorAll<HTMLElement>(TAB_STOPS)].filter((element) => !element.closest('[hidden], fieldset:disabled'));
  const first = stops[0];
  const last = stops[stops.length - 1];
  if (!first || !last) return;
  const active = globalThis.document.activeElement;
  const leaving = event.shiftKey ? sameStop(active, first) || active === container || !container.contains(active) : sameStop(active, last);
  if (!leaving) return;
  event.preventDefault();
  tabStop(event.shiftKey ? last : first, container).focus();
}

export interface ModalDialogProps {
  class: string;
  /** The id of the dialog's title; the title takes focus when the dialog opens. */
  labelledBy: string;
  /** The dialog's own way out (its close or cancel button): Escape takes it. Without one Escape does nothing. */
  onCancel?: (() => void) | undefined;
  children: ComponentChildren;
}

/**
 * A modal dialog over the window: the rest of the page inert behind a backdrop, focus on its title
 * while it is open and back on its opener once it closes, Tab kept inside, Escape through `onCancel`.
 */
export function ModalDialog({ class: className, labelledBy, onCancel, children }: ModalDialogProps) {
  const dialog = useRef<HTMLDialogElement>(null);
  const cancel = useRef(onCancel);
  cancel.current = onCancel;
  const escapeTaken = useRef(false);
  const leaving = useRef(false);
  useLayoutEffect(() => {
    const element = dialog.current;
    if (!element) return;
    if (!element.open) element.showModal();
    const title = element.querySelector<HTMLElement>(`[id="${CSS.escape(labelledBy)}"]`);
    if (title) {
      title.tabIndex = -1;
      title.focus();
    }
    // Closed before focus goes back: while the dialog is modal, the opener is inert and cannot take it.
    return () => {
      leaving.current = true;
      element.close();
    };
  }, []);
  useFocusReturn();
  const keyDown = (event: KeyboardEvent) => {
    if (event.key === 'Escape') {
      // Taken here rather than by the browser, which would close the dialog behind its owner's back.
      event.preventDefault();
      event.stopPropagation();
      escapeTaken.current = true;
      globalThis.setTimeout(() => (escapeTaken.current = false), 0);
      cancel.current?.();
    } else if (event.key === 'Tab' && dialog.current) {
      trapTab(event, dialog.current);
    }
  };
  return (
    <dialog
      ref={dialog}
      class={`modal-dialog ${className}`}
      aria-labelledby={labelledBy}
      onKeyDown={keyDown}
      onCancel={(event) => {
        event.preventDefault();
        if (!escapeTaken.current) cancel.current?.();
      }}
      onClose={() => {
        // Closed by the browser all the same: the dialog stays until its owner closes it.
        const element = dialog.current;
        if (!leaving.current && element?.isConnected && !element.open) element.showModal();
      }}
    >
      {children}
    </dialog>
  );
}
