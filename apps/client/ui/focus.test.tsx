// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { FOCUS_KEY_ATTRIBUTE, useFocusReturn, ViewHeading } from './focus';
import { ModalDialog } from './ModalDialog';

const host = document.createElement('div');
document.body.append(host);
afterEach(() => render(null, host));

const show = (node: preact.ComponentChild) => act(() => render(node, host));
const active = () => document.activeElement;
const key = (target: Element, init: KeyboardEventInit) => act(() => void target.dispatchEvent(new KeyboardEvent('keydown', { bubbles: true, cancelable: true, ...init })));

function Page({ dialog, onCancel }: { dialog: boolean; onCancel?: () => void }) {
  return (
    <>
      <button type="button" id="opener">
        Ouvrir
      </button>
      {dialog && (
        <ModalDialog class="test-dialog" labelledBy="test-title" onCancel={onCancel}>
          <h2 id="test-title">Titre</h2>
          <button type="button" id="first">
            Un
          </button>
          <button type="button" id="last">
            Deux
          </button>
        </ModalDialog>
      )}
    </>
  );
}

describe('a modal dialog', () => {
  it('takes focus on its title and gives it back to its opener when it closes', async () => {
    await show(<Page dialog={false} />);
    (document.getElementById('opener') as HTMLButtonElement).focus();
    await show(<Page dialog />);
    expect(active()?.id).toBe('test-title');
    expect((host.querySelector('dialog') as HTMLDialogElement).open).toBe(true);
    await show(<Page dialog={false} />);
    expect(active()?.id).toBe('opener');
  });

  it.each([
    ['Escape pressed in it', (dialog: Element) => key(dialog, { key: 'Escape' })],
    ['the browser’s cancel', (dialog: Element) => act(() => void dialog.dispatchEvent(new Event('cancel', { cancelable: true })))],
  ])('closes through its own cancel action on %s, once', async (_case, cancel) => {
    const onCancel = vi.fn();
    await show(<Page dialog onCancel={onCancel} />);
    await cancel(host.querySelector('dialog') as HTMLDialogElement);
    expect(onCancel).toHaveBeenCalledTimes(1);
  });

  it('stays open on Escape without a cancel action', async () => {
    await show(<Page dialog />);
    const dialog = host.querySelector('dialog') as HTMLDialogElement;
    await key(dialog, { key: 'Escape' });
    expect(dialog.open && dialog.isConnected).toBe(true);
  });

  it('keeps Tab inside: from its last control to its first, and back', async () => {
    await show(<Page dialog />);
    const dialog = host.querySelector('dialog') as HTMLDialogElement;
    (document.getElementById('last') as HTMLButtonElement).focus();
    await key(dialog, { key: 'Tab' });
    expect(active()?.id).toBe('first');
    await key(dialog, { key: 'Tab', shiftKey: true });
    expect(active()?.id).toBe('last');
  });
});

// A reading in place of the list it was opened from, as the member's space shows them.
function Reading() {
  useFocusReturn();
  return <ViewHeading>Lecture</ViewHeading>;
}

function List() {
  return (
    <>
      <ViewHeading>Liste</ViewHeading>
      {['a', 'b'].map((entry) => (
        <button key={entry} type="button" {...{ [FOCUS_KEY_ATTRIBUTE]: entry }}>
          {entry}
        </button>
      ))}
    </>
  );
}

describe('views replacing each other', () => {
  it('focus the new view’s heading, then the opener drawn again once the view that replaced it closes', async () => {
    await show(<List />);
    expect(active()?.textContent).toBe('Liste');
    (host.querySelector(`[${FOCUS_KEY_ATTRIBUTE}="b"]`) as HTMLButtonElement).focus();
    await show(<Reading />);
    expect(active()?.textContent).toBe('Lecture');
    await show(<List />);
    expect(active()?.getAttribute(FOCUS_KEY_ATTRIBUTE)).toBe('b');
  });
});
