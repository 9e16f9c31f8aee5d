// The page's canvas, the one place that decodes and draws images: it reads a file's pixels, draws a
// chosen box of it into a transparent square or crops it, and encodes the result. What to draw is
// decided by the pure geometry beside the pages.

import type { Box, RgbaPixels } from '../../content/shared-asset-pixels';

export interface DecodedImage {
  pixels: RgbaPixels;
  source: CanvasImageSource;
  /** Frees the decoded image. */
  close(): void;
}

export interface ImageCanvas {
  decode(file: Blob): Promise<DecodedImage>;
  /** `from` of the image drawn at `to` in a transparent square of `side` px, smoothed, as PNG. */
  drawSquare(image: DecodedImage, from: Box, to: Box, side: number): Promise<Blob>;
  /** `box` of the image, unscaled, encoded in `mimeType`. */
  crop(image: DecodedImage, box: Box, mimeType: string): Promise<Blob>;
}

export const CANVAS_MESSAGES = {
  unreadable: 'Le fichier sélectionné n’a pas pu être décodé.',
  unencodable: 'L’image n’a pas pu être encodée.',
} as const;

function canvasOf(width: number, height: number): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d');
  if (!context) throw new Error(CANVAS_MESSAGES.unreadable);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  return { canvas, context };
}

function encoded(canvas: HTMLCanvasElement, mimeType: string): Promise<Blob> {
  return new Promise((resolve, reject) =>
    // A web view that cannot write the type answers another one (PNG): refused, never mislabelled.
    canvas.toBlob((blob) => (blob && blob.type === mimeType ? resolve(blob) : reject(new Error(CANVAS_MESSAGES.unencodable))), mimeType, mimeType === 'image/png' ? undefined : 0.92),
  );
}

// A bitmap where the web view has them, else an image element loaded from an object address.
async function bitmapOf(file: Blob): Promise<{ source: CanvasImageSource; width: number; height: number; close(): void }> {
  try {
    if (typeof createImageBitmap === 'function') {
      const bitmap = await createImageBitmap(file);
      return { source: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
    }
    const url = URL.createObjectURL(file);
    try {
      const image = new Image();
      image.src = url;
      await image.decode();
      return { source: image, width: image.naturalWidth, height: image.naturalHeight, close: () => undefined };
    } finally {
      URL.revokeObjectURL(url);
    }
  } catch {
    throw new Error(CANVAS_MESSAGES.unreadable);
  }
}

export const pageCanvas: ImageCanvas = {
  async decode(file) {
    const bitmap = await bitmapOf(file);
    const { context } = canvasOf(bitmap.width, bitmap.height);
    context.drawImage(bitmap.source, 0, 0);
    const { data, width, height } = context.getImageData(0, 0, bitmap.width, bitmap.height);
    return { pixels: { width, height, data }, source: bitmap.source, close: bitmap.close };
  },
  drawSquare(image, from, to, side) {
    const { canvas, context } = canvasOf(side, side);
    context.drawImage(image.source, from.x, from.y, from.width, from.height, to.x, to.y, to.width, to.height);
    return encoded(canvas, 'image/png');
  },
  crop(image, box, mimeType) {
    const { canvas, context } = canvasOf(box.width, box.height);
    context.drawImage(image.source, box.x, box.y, box.width, box.height, 0, 0, box.width, box.height);
    return encoded(canvas, mimeType);
  },
};
