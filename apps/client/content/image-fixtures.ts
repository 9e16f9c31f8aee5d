// Small hand-made images for the tests: the first bytes of a PNG of a given size, and RGBA buffers
// with opaque rectangles drawn on a transparent ground.

import type { Box, RgbaPixels } from './shared-asset-pixels';

const u32be = (value: number) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
const ascii = (text: string) => [...text].map((char) => char.charCodeAt(0));

/** A PNG's signature and IHDR chunk declaring `width` × `height`. */
export const pngHeader = (width: number, height: number): Uint8Array =>
  Uint8Array.from([137, 80, 78, 71, 13, 10, 26, 10, ...u32be(13), ...ascii('IHDR'), ...u32be(width), ...u32be(height), 8, 6, 0, 0, 0]);

/** A transparent buffer with each box filled in black at the given alpha (255 by default). */
export function rgba(width: number, height: number, boxes: ReadonlyArray<Box & { alpha?: number }> = []): RgbaPixels {
  const data = new Uint8ClampedArray(width * height * 4);
  for (const box of boxes) {
    for (let y = box.y; y < box.y + box.height; y++) {
      for (let x = box.x; x < box.x + box.width; x++) data[(y * width + x) * 4 + 3] = box.alpha ?? 255;
    }
  }
  return { width, height, data };
}
