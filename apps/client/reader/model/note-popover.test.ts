import { describe, expect, it } from 'vitest';
import { notePopoverBox, notePopoverTitle } from './note-popover';

describe('note pop-over', () => {
  it.each([
    ['beside the pointer', [100, 100, 1280, 800], { width: 420, left: 112, top: 112 }],
    ['kept inside the right and bottom edges', [1270, 790, 1280, 800], { width: 420, left: 848, top: 548 }],
    ['kept inside the left and top edges', [-50, -50, 1280, 800], { width: 420, left: 12, top: 12 }],
    ['narrowed in a small window', [10, 10, 360, 200], { width: 336, left: 12, top: 12 }],
    ['never narrower than 280', [200, 10, 250, 800], { width: 280, left: 12, top: 22 }],
  ])('opens %s', (_, [x, y, width, height], box) => {
    expect(notePopoverBox(x as number, y as number, width as number, height as number)).toEqual(box);
  });

  it.each([
    [' 3 ', 'Note 3'],
    ['ii\n  a', 'Note ii a'],
    ['  ', 'Note'],
  ])('call %j is titled %s', (call, title) => {
    expect(notePopoverTitle(call)).toBe(title);
  });
});
