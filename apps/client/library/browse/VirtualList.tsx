import type { VNode } from 'preact';
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { revealRow, rowExtents, takeMeasures, visibleRows, type RowExtents, type RowRange } from './virtual-rows';

/** Lists up to this many rows are drawn whole in the page's flow; longer ones only near the viewport. */
export const WHOLE_LIST_LIMIT = 60;
const OVERSCAN_ROWS = 4;
// Until rows are measured: a title with a line of description. Later lists start from the mean measured.
const FIRST_ESTIMATE_PX = 80;

/**
 * What a row puts on its root element: its place in the whole list, told to assistive technologies
 * since most rows are not in the page, and, for a focused row kept apart from the rows in view, its
 * position (the others flow one after another).
 */
export function rowAttributes(index: number, setSize: number, top: number | undefined) {
  return {
    'data-row': index,
    'aria-posinset': index + 1,
    'aria-setsize': setSize,
    style: top === undefined ? undefined : `position:absolute;top:${top}px;left:0;right:0`,
  };
}

interface VirtualListProps<T extends object> {
  items: readonly T[];
  keyOf(item: T): string;
  /** Draws a row whose root element carries `rowAttributes(index, items.length, top)`; `top` only for a row drawn apart. */
  row(item: T, index: number, top: number | undefined): VNode;
  /** The control in a row that the arrow keys, Home and End move the focus to. */
  focusTarget: string;
  class: string;
}

interface View {
  top: number;
  height: number;
}

const sameRange = (a: RowRange, b: RowRange) => a.first === b.first && a.end === b.end;

/** The list's viewport in its own coordinates: the page scrolls, so the window's height from the list's top. */
function viewOf(list: HTMLElement): View {
  return { top: -list.getBoundingClientRect().top, height: globalThis.innerHeight };
}

/**
 * A list drawing only the rows near the viewport: they flow after a padding as tall as the rows
 * before them, and are measured once drawn, so that a measure changes the list's paddings and no
 * row. A focused row stays drawn wherever the page scrolls, placed apart; the arrow keys, Home and
 * End move the focus between rows, drawing the next one first.
 */
export function VirtualList<T extends object>({ items, keyOf, row, focusTarget, class: className }: VirtualListProps<T>) {
  const windowed = items.length > WHOLE_LIST_LIMIT;
  const list = useRef<HTMLUListElement>(null);
  // Measured extents (height and gap) by item, kept across filters: a row seen once keeps its size.
  const known = useRef(new WeakMap<T, number>());
  const measuredMean = useRef({ sum: 0, count: 0 });
  const gap = useRef(0);
  // A list shown again (a filter chosen again, a query cleared) keeps its rows' places instead of
  // placing every row anew; the rows drawn are measured again when it comes back.
  const placed = useRef(new WeakMap<readonly T[], RowExtents>());
  const rows = useMemo(() => {
    if (!windowed) return null;
    const kept = placed.current.get(items);
    if (kept) return kept;
    const { sum, count } = measuredMean.current;
    const estimate = count > 0 ? sum / count : FIRST_ESTIMATE_PX;
    const extents = rowExtents(items.length, (index) => known.current.get(items[index] as T) ?? estimate);
    placed.current.set(items, extents);
    return extents;
  }, [items, windowed]);
  const observedFor = useRef<RowExtents | null>(null);
  const [view, setView] = useState<View>({ top: 0, height: globalThis.innerHeight || 900 });
  const [, setMeasured] = useState(0);
  // The row holding the focus, by key: a filter may move it. Its index is where it was last seen.
  const [focused, setFocused] = useState<{ key: string; index: number } | null>(null);
  const pendingFocus = useRef<number | null>(null);

  const range = rows ? visibleRows(rows, view.top, view.height, OVERSCAN_ROWS) : { first: 0, end: items.length };
  // What the event handlers below read: the rows of the last render.
  const current = useRef({ rows, range, items });
  current.current = { rows, range, items };

  const follow = () => {
    const { rows: shown, range: drawn } = current.current;
    if (!shown || !list.current) return;
    const next = viewOf(list.current);
    if (!sameRange(visibleRows(shown, next.top, next.height, OVERSCAN_ROWS), drawn)) setView(next);
  };

  // Read where the list is once the frame lays the page out anyway, not by forcing a layout of its own.
  const frameRequested = useRef(false);
  const followNextFrame = () => {
    if (!windowed || frameRequested.current) return;
    if (typeof globalThis.requestAnimationFrame !== 'function') return follow();
    frameRequested.current = true;
    globalThis.requestAnimationFrame(() => {
      frameRequested.current = false;
      follow();
    });
  };

  useEffect(() => {
    if (!windowed) return;
    // Capture: a scroll of any container around the list is seen too.
    globalThis.addEventListener('scroll', follow, { capture: true, passive: true });
    globalThis.addEventListener('resize', follow);
    return () => {
      globalThis.removeEventListener('scroll', follow, { capture: true });
      globalThis.removeEventListener('resize', follow);
    };
  }, [windowed]);

  const observer = useRef<ResizeObserver | null>(null);
  const observed = useRef(new Set<Element>());
  useEffect(() => () => observer.current?.disconnect(), []);

  const measure = (entries: readonly ResizeObserverEntry[]) => {
    const { rows: shown, items: listed } = current.current;
    if (!shown || !list.current) return;
    const changed: [number, number][] = [];
    for (const { target, borderBoxSize } of entries) {
      const element = target as HTMLElement;
      const item = listed[Number(element.dataset.row)];
      if (!element.isConnected || item === undefined) continue;
      // Fractional: rounded heights would add up to a drift over thousands of rows.
      const extent = (borderBoxSize?.[0]?.blockSize ?? element.offsetHeight) + gap.current;
      known.current.set(item, extent);
      measuredMean.current.sum += extent;
      measuredMean.current.count += 1;
      const index = Number(element.dataset.row);
      if (shown.extentOf(index) !== extent) changed.push([index, extent]);
    }
    if (changed.length === 0) return;
    const now = viewOf(list.current);
    const shift = takeMeasures(shown, changed, now.top, now.height);
    if (shift !== 0) globalThis.scrollBy(0, shift);
    setMeasured((n) => n + 1);
  };

  useLayoutEffect(() => {
    const element = list.current;
    if (!element) return;
    if (!windowed && observed.current.size > 0) {
      observer.current?.disconnect();
      observed.current.clear();
    }
    if (windowed && typeof ResizeObserver === 'function') {
      if (observed.current.size === 0) gap.current = Number.parseFloat(getComputedStyle(element).rowGap) || 0;
      observer.current ??= new ResizeObserver(measure);
      if (observedFor.current !== rows) {
        // Observed again, the rows drawn report their sizes to these extents.
        for (const seen of observed.current) observer.current.unobserve(seen);
        observed.current.clear();
        observedFor.current = rows;
      }
      for (const seen of observed.current) {
        if (seen.parentElement !== element) {
          observer.current.unobserve(seen);
          observed.current.delete(seen);
        }
      }
      for (const child of element.children) {
        if (observed.current.has(child)) continue;
        observer.current.observe(child);
        observed.current.add(child);
      }
    }
    if (pendingFocus.current !== null) {
      const target = element.querySelector<HTMLElement>(`[data-row="${pendingFocus.current}"] ${focusTarget}`);
      if (target) {
        pendingFocus.current = null;
        target.focus();
      }
    }
    // The list may have moved on the page (a panel opened above it) without any scroll.
    followNextFrame();
  });

  const moveFocus = (event: KeyboardEvent) => {
    if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
    const from = (event.target as Element).closest<HTMLElement>('[data-row]');
    if (!from || !list.current) return;
    const index = Number(from.dataset.row);
    const last = current.current.items.length - 1;
    const to = { ArrowDown: Math.min(last, index + 1), ArrowUp: Math.max(0, index - 1), Home: 0, End: last }[event.key];
    if (to === undefined) return;
    event.preventDefault();
    const shown = current.current.rows;
    if (shown) {
      const now = viewOf(list.current);
      globalThis.scrollBy(0, revealRow(shown, to, now.top, now.height, gap.current) - now.top);
    }
    const target = list.current.querySelector<HTMLElement>(`[data-row="${to}"] ${focusTarget}`);
    if (target) target.focus();
    else {
      // Drawn by the next render, focused once it is in the page.
      pendingFocus.current = to;
      setView(viewOf(list.current));
    }
  };

  const focusedIndex = useMemo(() => {
    if (focused === null) return -1;
    const seen = items[focused.index];
    return seen !== undefined && keyOf(seen) === focused.key ? focused.index : items.findIndex((item) => keyOf(item) === focused.key);
  }, [items, focused]);
  // One keyed array, so that the focused row moving in or out of the rows in view keeps its element.
  const drawn: VNode[] = [];
  const apart = rows && focusedIndex >= 0 && (focusedIndex < range.first || focusedIndex >= range.end) ? focusedIndex : -1;
  const drawApart = () => rows && drawn.push(row(items[apart] as T, apart, rows.startOf(apart)));
  if (apart >= 0 && apart < range.first) drawApart();
  for (let index = range.first; index < range.end; index++) drawn.push(row(items[index] as T, index, undefined));
  if (apart >= range.end) drawApart();

  return (
    <ul
      ref={list}
      class={className}
      style={
        rows
          ? `position:relative;padding-top:${rows.startOf(range.first)}px;padding-bottom:${Math.max(0, rows.startOf(rows.count) - rows.startOf(range.end))}px`
          : undefined
      }
      onKeyDown={moveFocus}
      onFocusIn={(event) => {
        const at = (event.target as Element).closest<HTMLElement>('[data-row]');
        const index = Number(at?.dataset.row);
        const item = items[index];
        const key = item === undefined ? null : keyOf(item);
        setFocused((was) => (key === null ? null : was?.key === key && was.index === index ? was : { key, index }));
      }}
      onFocusOut={(event) => {
        if (!list.current?.contains(event.relatedTarget as Node | null)) setFocused(null);
      }}
    >
      {drawn}
    </ul>
  );
}
