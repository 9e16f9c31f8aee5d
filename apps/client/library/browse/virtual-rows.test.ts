import { describe, expect, it } from 'vitest';
import { revealRow, rowExtents, takeMeasures, visibleRows } from './virtual-rows';

const uniform = (count: number, extent = 10) => rowExtents(count, () => extent);
// Rows of 10, 20, 30, 40, 50: starts 0, 10, 30, 60, 100, end 150.
const growing = () => rowExtents(5, (index) => 10 * (index + 1));

describe('row extents', () => {
  it('gives each row its start and the row under an offset, for any count (tree edges)', () => {
    for (const count of [1, 2, 3, 7, 8, 9, 16, 17, 100]) {
      const rows = rowExtents(count, (index) => 1 + (index % 5));
      let start = 0;
      for (let index = 0; index < count; index++) {
        expect(rows.startOf(index)).toBe(start);
        expect(rows.rowAt(start)).toBe(index);
        expect(rows.rowAt(start + rows.extentOf(index) - 0.5)).toBe(index);
        start += rows.extentOf(index);
      }
      expect(rows.startOf(count)).toBe(start);
    }
  });

  it.each([
    ['before the list', -50, 0],
    ['at the first row', 0, 0],
    ['inside a row', 45, 2],
    ['exactly where a row starts', 60, 3],
    ['past the end', 1_000, 4],
  ])('finds the row %s', (_, offset, row) => {
    expect(growing().rowAt(offset)).toBe(row);
  });

  it('moves the rows after a changed one, and only those', () => {
    const rows = growing();
    expect(rows.set(1, 25)).toBe(5);
    expect([0, 1, 2, 3, 4, 5].map((index) => rows.startOf(index))).toEqual([0, 10, 35, 65, 105, 155]);
    expect(rows.rowAt(34)).toBe(1);
    expect(rows.set(1, 25)).toBe(0);
  });

  it('knows an empty list', () => {
    const rows = rowExtents(0, () => 10);
    expect(rows.startOf(0)).toBe(0);
    expect(rows.rowAt(100)).toBe(0);
    expect(visibleRows(rows, 0, 500, 3)).toEqual({ first: 0, end: 0 });
  });
});

describe('rows to draw', () => {
  it.each([
    // label, count, viewTop, viewHeight, overscan, expected range
    ['at the top', 1_000, 0, 95, 2, { first: 0, end: 12 }],
    ['in the middle', 1_000, 5_000, 95, 2, { first: 498, end: 512 }],
    ['at the end', 1_000, 9_905, 95, 2, { first: 988, end: 1_000 }],
    ['when the list is shorter than the viewport', 4, 0, 500, 2, { first: 0, end: 4 }],
    ['when the list starts below the viewport top', 1_000, -300, 500, 2, { first: 0, end: 23 }],
    ['when the list starts below the viewport: its first rows, ready for a Tab', 1_000, -2_000, 500, 2, { first: 0, end: 3 }],
    ['when the list ended above the viewport: its last rows', 1_000, 20_000, 500, 2, { first: 997, end: 1_000 }],
    ['without overscan', 1_000, 5_000, 95, 0, { first: 500, end: 510 }],
  ])('%s', (_, count, viewTop, viewHeight, overscan, range) => {
    expect(visibleRows(uniform(count), viewTop, viewHeight, overscan)).toEqual(range);
  });

  it('follows measured heights', () => {
    // The viewport 25..75 covers rows 1 (10..30), 2 (30..60) and 3 (60..100).
    expect(visibleRows(growing(), 25, 50, 0)).toEqual({ first: 1, end: 4 });
    expect(visibleRows(growing(), 25, 50, 1)).toEqual({ first: 0, end: 5 });
  });
});

describe('revealing a row for a keyboard move', () => {
  // Rows of 30 with a gap of 5 after each: row 3 shows from 105 to 135.
  const rows = uniform(100, 35);
  it.each([
    ['a row in view stays where it is', 3, 90, 100, 90],
    ['a row above comes to the top', 3, 200, 100, 105],
    ['a row below comes to the bottom, its gap left out', 3, 0, 100, 35],
    ['the last row', 99, 0, 100, 3_465 + 30 - 100],
    ['a row taller than the viewport shows its start', 3, 0, 20, 105],
  ])('%s', (_, index, viewTop, viewHeight, top) => {
    expect(revealRow(rows, index, viewTop, viewHeight, 5)).toBe(top);
  });
});

describe('measured rows', () => {
  // Rows of 10, 20, 30, 40, 50 start at 0, 10, 30, 60, 100; the viewport is 40 high.
  it.each([
    ['rows above the first row in view move it by what they gained', 65, [[0, 15], [1, 28]], 13, [0, 15, 43]],
    ['rows in view or below move nothing in view', 65, [[3, 60], [4, 10]], 0, [0, 10, 30]],
    ['rows that shrink move the view back', 100, [[2, 20]], -10, [0, 10, 30]],
    // Scrolled up onto rows 1 and 2, estimated: row 3, known and seen before, stays in place.
    ['rows scrolled into view from above move what was seen before by what they gained', 25, [[1, 25], [2, 33]], 8, [0, 10, 35]],
    ['rows all new in view keep the first one in view in place', 25, [[1, 25], [2, 33], [3, 41]], 0, [0, 10, 35]],
    ['a list whose top is in view never moves', -20, [[0, 40]], 0, [0, 40, 60]],
    ['a measure equal to the estimate moves nothing', 65, [[0, 10]], 0, [0, 10, 30]],
  ] as const)('%s', (_, viewTop, measured, shift, starts) => {
    const rows = growing();
    expect(takeMeasures(rows, measured, viewTop, 40)).toBe(shift);
    expect([0, 1, 2].map((index) => rows.startOf(index))).toEqual(starts);
  });
});
