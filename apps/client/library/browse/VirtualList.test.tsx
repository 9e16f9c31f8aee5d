// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, describe, expect, it } from 'vitest';
import { rowAttributes, VirtualList, WHOLE_LIST_LIMIT } from './VirtualList';

interface Item {
  id: string;
}

const itemsOf = (count: number): Item[] => Array.from({ length: count }, (_, i) => ({ id: `item-${i}` }));
// Where the list starts on the page; the page itself has no layout here, so the list says where it is.
const LIST_TOP = 120;

let root: HTMLElement | null = null;

async function mount(items: Item[]) {
  root = document.createElement('div');
  document.body.append(root);
  await act(() =>
    render(
      <VirtualList
        class="list"
        items={items}
        keyOf={(item) => item.id}
        row={(item, index, top) => (
          <li key={item.id} {...rowAttributes(index, items.length, top)}>
            <button type="button" class="open">
              {item.id}
            </button>
          </li>
        )}
        focusTarget=".open"
      />,
      root as HTMLElement,
    ),
  );
  const list = root.querySelector('ul') as HTMLUListElement;
  list.getBoundingClientRect = () => ({ top: LIST_TOP - globalThis.scrollY }) as DOMRect;
  return list;
}

const drawn = (list: HTMLElement) => [...list.querySelectorAll('li')].map((row) => Number(row.getAttribute('aria-posinset')) - 1);
const buttonOf = (list: HTMLElement, index: number) => list.querySelector<HTMLButtonElement>(`[data-row="${index}"] .open`);
const press = (key: string) =>
  act(() => void document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key, bubbles: true, cancelable: true })));

async function scrollTo(top: number) {
  await act(() => {
    globalThis.scrollTo(0, top);
    globalThis.dispatchEvent(new Event('scroll'));
  });
}

afterEach(async () => {
  if (root) await act(() => render(null, root as HTMLElement));
  root?.remove();
  root = null;
  globalThis.scrollTo(0, 0);
});

describe('virtual list', () => {
  it('draws only the rows near the viewport of a long list, each telling its place in the whole', async () => {
    const list = await mount(itemsOf(10_000));
    const rows = drawn(list);
    expect(rows[0]).toBe(0);
    expect(rows.length).toBeGreaterThan(5);
    expect(rows.length).toBeLessThan(40);
    expect(list.querySelector('li')?.getAttribute('aria-setsize')).toBe('10000');
    // The list is as tall as all its rows, so the page scrolls through all of them.
    expect(Number.parseFloat(list.style.paddingBottom)).toBeGreaterThan(9_900 * 40);
  });

  it('draws the rows in view as the page scrolls, and keeps the focused row drawn and focused', async () => {
    const list = await mount(itemsOf(10_000));
    await act(() => buttonOf(list, 1)?.focus());
    expect(list.querySelector('[data-row="5000"]')).toBeNull();
    await scrollTo(LIST_TOP + 400_000);
    const rows = drawn(list);
    expect(rows[0]).toBe(1);
    const inView = rows.slice(1);
    expect(inView.length).toBeLessThan(40);
    expect(inView).toContain(5_000);
    const focusedButton = buttonOf(list, 1);
    expect(document.activeElement).toBe(focusedButton);
    expect(focusedButton?.closest('li')?.style.position).toBe('absolute');
    // Back at the top, the same row flows among the others, still focused; each row drawn once.
    await scrollTo(0);
    expect(new Set(drawn(list)).size).toBe(drawn(list).length);
    expect(document.activeElement).toBe(focusedButton);
    expect(focusedButton?.closest('li')?.getAttribute('style')).toBeFalsy();
  });

  it.each([
    ['a long list, drawing the row it moves to', 10_000],
    ['a short list drawn whole', WHOLE_LIST_LIMIT],
  ])('moves the focus with End, Home and the arrows in %s', async (_, count) => {
    const list = await mount(itemsOf(count));
    await act(() => buttonOf(list, 0)?.focus());
    await press('End');
    expect(document.activeElement?.textContent).toBe(`item-${count - 1}`);
    await press('ArrowDown');
    expect(document.activeElement?.textContent).toBe(`item-${count - 1}`);
    await press('ArrowUp');
    expect(document.activeElement?.textContent).toBe(`item-${count - 2}`);
    await press('Home');
    expect(document.activeElement?.textContent).toBe('item-0');
    await press('ArrowUp');
    await press('ArrowDown');
    expect(document.activeElement?.textContent).toBe('item-1');
  });

  it('draws a short list whole, in the page flow', async () => {
    const list = await mount(itemsOf(WHOLE_LIST_LIMIT));
    expect(drawn(list)).toEqual(Array.from({ length: WHOLE_LIST_LIMIT }, (_, i) => i));
    expect(list.getAttribute('style')).toBeNull();
    expect(list.querySelector('li[style]')).toBeNull();
  });
});
