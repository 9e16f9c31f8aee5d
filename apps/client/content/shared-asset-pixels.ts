// What the administration pages decide from an image's pixels (RGBA, four bytes a pixel, rows top to
// bottom): the visible drawing of an icon and how it is fitted into a square with a margin, the
// transparent borders an image can lose, and the texts that report both. The page's canvas decodes
// and draws; everything it draws is decided here. Pure.

import type { Checked } from './shared-asset-rules';

export interface RgbaPixels {
  width: number;
  height: number;
  data: ArrayLike<number>;
}

export interface Box {
  x: number;
  y: number;
  width: number;
  height: number;
}

/** The smallest box holding every pixel whose alpha exceeds `threshold` (of 255); null when none does. */
export function alphaBox(pixels: RgbaPixels, threshold: number): Box | null {
  const { width, height, data } = pixels;
  let left = width;
  let right = -1;
  let top = height;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    const row = y * width * 4;
    for (let x = 0; x < width; x++) {
      if ((data[row + x * 4 + 3] as number) <= threshold) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      bottom = y;
    }
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}

const percentRemoved = (kept: Box, pixels: Pick<RgbaPixels, 'width' | 'height'>) =>
  Math.round((1 - (kept.width * kept.height) / (pixels.width * pixels.height)) * 100);

// ---------------------------------------------------------------------------------------------
// Icon normalisation.

export const NORMALISATION = { side: 512, margin: 0.08, alphaThreshold: 8, minDrawing: 8, smallDrawing: 64, thinCoverage: 0.02 } as const;

export const NORMALISATION_MESSAGES = {
  empty: 'Le PNG est entièrement transparent ou presque vide.',
  tooSmall: 'Le dessin visible est trop petit pour produire une icône exploitable.',
  tooHeavy: 'La version normalisée dépasse la limite de 2 Mo. Réduis la taille de sortie.',
  smallWarning: 'Le dessin source est petit : vérifie la netteté de l’aperçu normalisé.',
  thinWarning: 'Le dessin est très fin ou très peu opaque : vérifie qu’il reste lisible dans le reader.',
  removed: (percent: number) => `${percent} % de marges transparentes retirées`,
} as const;

export interface IconNormalisation {
  /** The visible drawing in the source. */
  source: Box;
  /** Where it is drawn in the transparent square. */
  target: Box;
  side: number;
  warnings: string[];
  /** Share of the source that was transparent margin, in whole percent. */
  removedPercent: number;
}

/** The share of the box's area that its pixels' opacity covers, from 0 to 1. */
function coverage(pixels: RgbaPixels, box: Box): number {
  let alpha = 0;
  for (let y = box.y; y < box.y + box.height; y++) {
    const row = y * pixels.width * 4;
    for (let x = box.x; x < box.x + box.width; x++) alpha += pixels.data[row + x * 4 + 3] as number;
  }
  return alpha / 255 / (box.width * box.height);
}

/** How the visible drawing fills a square of `side` px less the margin (ratio clamped to 0–0.25), centred. */
export function planIconNormalisation(pixels: RgbaPixels, side: number = NORMALISATION.side, marginRatio: number = NORMALISATION.margin): Checked<IconNormalisation> {
  const source = alphaBox(pixels, NORMALISATION.alphaThreshold);
  if (!source) return { ok: false, error: NORMALISATION_MESSAGES.empty };
  if (source.width < NORMALISATION.minDrawing || source.height < NORMALISATION.minDrawing) return { ok: false, error: NORMALISATION_MESSAGES.tooSmall };
  const margin = Math.round(side * Math.min(0.25, Math.max(0, marginRatio)));
  const inner = side - 2 * margin;
  const scale = Math.min(inner / source.width, inner / source.height);
  const width = Math.max(1, Math.round(source.width * scale));
  const height = Math.max(1, Math.round(source.height * scale));
  const warnings: string[] = [];
  if (Math.max(source.width, source.height) < NORMALISATION.smallDrawing) warnings.push(NORMALISATION_MESSAGES.smallWarning);
  if (coverage(pixels, source) < NORMALISATION.thinCoverage) warnings.push(NORMALISATION_MESSAGES.thinWarning);
  return {
    ok: true,
    value: {
      source,
      target: { x: Math.round((side - width) / 2), y: Math.round((side - height) / 2), width, height },
      side,
      warnings,
      removedPercent: percentRemoved(source, pixels),
    },
  };
}

// ---------------------------------------------------------------------------------------------
// Image trimming.

/** Alpha at or below which a border pixel is trimmed: a new upload, and the maintenance of stored PNGs. */
export const TRIM_THRESHOLD = { upload: 8, maintenance: 0 } as const;

export const TRIM_MESSAGES = {
  empty: 'L’image est entièrement transparente ou presque vide.',
  removed: (percent: number) => `${percent} % de surface retirée`,
} as const;

/** JPEG has no transparency: it is never trimmed, and never decoded for it. */
export const isTrimmable = (mimeType: string): boolean => mimeType !== 'image/jpeg';

export type TrimPlan = { crop: false } | { crop: true; box: Box; removedPercent: number };

/** The crop that removes the transparent borders, or none when nothing can go. */
export function planTrim(pixels: RgbaPixels, threshold: number): Checked<TrimPlan> {
  const box = alphaBox(pixels, threshold);
  if (!box) return { ok: false, error: TRIM_MESSAGES.empty };
  if (box.width === pixels.width && box.height === pixels.height) return { ok: true, value: { crop: false } };
  return { ok: true, value: { crop: true, box, removedPercent: percentRemoved(box, pixels) } };
}

// ---------------------------------------------------------------------------------------------
// Maintenance of the stored PNG images.

export const MAINTENANCE_TEXTS = {
  analysis: (analysed: number, toCrop: number, already: number) => `${analysed} PNG actives analysées · ${toCrop} à rogner · ${already} déjà ajustées.`,
  failure: (name: string, message: string) => `${name} : ${message}`,
  question: (count: number) =>
    `Rogner ${count} image(s) partagée(s) ?\n\nSeuls les pixels totalement transparents sur les bords seront retirés. Aucun redimensionnement ne sera appliqué. Les codes et identifiants restent inchangés.`,
  done: (cropped: number, failed: number) => `${cropped} image(s) rognée(s).${failed > 0 ? ` ${failed} image(s) a/ont rencontré une erreur.` : ''}`,
} as const;

/** The analysis line followed by one line per image that could not be analysed. */
export function analysisReport(analysed: number, toCrop: number, failures: ReadonlyArray<{ name: string; message: string }>): string {
  return [MAINTENANCE_TEXTS.analysis(analysed, toCrop, analysed - toCrop - failures.length), ...failures.map((failure) => MAINTENANCE_TEXTS.failure(failure.name, failure.message))].join('\n');
}
