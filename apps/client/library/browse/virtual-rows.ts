// Where the rows of a long list sit, so that only those near the viewport are drawn. Each row has
// an extent (its height plus the gap after it), measured once drawn and estimated before. The
// extents live in a Fenwick tree: a row's start, the row at an offset and a row's change each cost
// O(log n), so scrolling and measuring cost the same in a list of 1,000 rows as in one of 50,000.

export interface RowExtents {
  readonly count: number;
  extentOf(index: number): number;
  /** Sets a row's extent; returns the change. */
  set(index: number, extent: number): number;
  /** The offset where a row starts; `startOf(count)` is the whole list's extent. */
  startOf(index: number): number;
  /** The row covering `offset`, clamped to the list (0 for an empty one). */
  rowAt(offset: number): number;
}

export function rowExtents(count: number, extentOf: (index: number) => number): RowExtents {
  const extents = new Float64Array(count);
  // tree[i] sums the extents of rows i - (i & -i) .. i - 1 (one-based).
  const tree = new Float64Array(count + 1);
  for (let i = 0; i < count; i++) {
    extents[i] = extentOf(i);
    tree[i + 1] = (tree[i + 1] as number) + (extents[i] as number);
    const parent = i + 1 + ((i + 1) & -(i + 1));
    if (parent <= count) tree[parent] = (tree[parent] as number) + (tree[i + 1] as number);
  }
  let highBit = 1;
  while (highBit * 2 <= count) highBit *= 2;

  return {
    count,
    extentOf: (index) => extents[index] as number,
    set(index, extent) {
      const delta = extent - (extents[index] as number);
      if (delta === 0) return 0;
      extents[index] = extent;
      for (let i = index + 1; i <= count; i += i & -i) tree[i] = (tree[i] as number) + delta;
      return delta;
    },
    startOf(index) {
      let sum = 0;
      for (let i = Math.min(index, count); i > 0; i -= i & -i) sum += tree[i] as number;
      return sum;
    },
    rowAt(offset) {
      // The number of rows that end at or before `offset`, found by descending the tree.
      let position = 0;
      let left = offset;
      for (let step = highBit; step > 0 && count > 0; step >>= 1) {
        const next = position + step;
        if (next <= count && (tree[next] as number) <= left) {
          position = next;
          left -= tree[next] as number;
        }
      }
      return Math.min(position, Math.max(0, count - 1));
    },
  };
}

/** Rows `first` to `end - 1`. */
export interface RowRange {
  first: number;
  end: number;
}

/**
 * The rows to draw for a viewport `viewTop`..`viewTop + viewHeight` in the list's own coordinates
 * (negative when the list starts below the viewport's top), with `overscan` rows more on each side
 * so that the next row is drawn before it scrolls in and a Tab always finds it.
 */
export function visibleRows(rows: RowExtents, viewTop: number, viewHeight: number, overscan: number): RowRange {
  if (rows.count === 0) return { first: 0, end: 0 };
  const first = rows.rowAt(Math.max(0, viewTop));
  const last = rows.rowAt(Math.max(0, viewTop + viewHeight));
  return { first: Math.max(0, first - overscan), end: Math.min(rows.count, last + overscan + 1) };
}

/** The viewport top, moved as little as possible, that shows the whole of row `index`. */
export function revealRow(rows: RowExtents, index: number, viewTop: number, viewHeight: number, gap: number): number {
  const start = rows.startOf(index);
  const end = start + rows.extentOf(index) - gap;
  if (start < viewTop) return start;
  if (end > viewTop + viewHeight) return Math.min(start, end - viewHeight);
  return viewTop;
}

/**
 * Takes in measured extents. Returns how far to scroll so that what the member saw stays in place:
 * what the rows gained above the first row in view whose size was already known (rows scrolled
 * into view from above were placed by an estimate). Nothing while the list's top is in view.
 */
export function takeMeasures(rows: RowExtents, measured: Iterable<readonly [number, number]>, viewTop: number, viewHeight: number): number {
  const changes = new Map<number, number>();
  for (const [index, extent] of measured) if (extent !== rows.extentOf(index)) changes.set(index, extent);
  let anchor = 0;
  if (viewTop > 0) {
    const top = rows.rowAt(viewTop);
    const bottom = rows.rowAt(viewTop + viewHeight);
    anchor = top;
    while (anchor <= bottom && changes.has(anchor)) anchor++;
    if (anchor > bottom) anchor = top;
  }
  let shift = 0;
  for (const [index, extent] of changes) {
    const delta = rows.set(index, extent);
    if (index < anchor) shift += delta;
  }
  return shift;
}
