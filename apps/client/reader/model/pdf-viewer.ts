// Rules of the PDF viewer that need neither the page nor the rendering library: zoom, fit to width,
// page numbers, canvas sizes, what counts as near the window, and the texts the viewer shows.

export type ZoomMode = 'width' | 'custom';
export interface ViewerZoom {
  scale: number;
  mode: ZoomMode;
}

export const DEFAULT_PDF_TITLE = 'Document PDF';
export const FIT_SCALE_MIN = 0.35;
export const FIT_SCALE_MAX = 3;
export const ZOOM_MIN = 0.35;
export const ZOOM_MAX = 3.5;
export const ZOOM_STEP = 0.1;
/** Below this width a fitted page would be unreadable: the member scrolls sideways instead. */
export const MIN_USABLE_WIDTH = 240;
/** Room left beside the page for the scroll bar and the page's own margins. */
export const HORIZONTAL_ALLOWANCE = 40;
/** Canvases grow with the square of the ratio: beyond 2 the memory costs more than the eye gains. */
export const MAX_PIXEL_RATIO = 2;
/** Pages this far above or below the window are drawn ahead so that scrolling rarely shows a blank page. */
export const PREFETCH_MARGIN = 1000;
export const VISIBILITY_THRESHOLDS = [0.05, 0.25, 0.6];
/** Resizes by a pixel or two would otherwise redraw every page for no visible change. */
export const FIT_TOLERANCE = 0.015;

export const INITIAL_ZOOM: ViewerZoom = { scale: 1, mode: 'width' };

const clamp = (value: number, min: number, max: number): number => Math.min(max, Math.max(min, value));

/** The scale at which a page `pageWidth` units wide (at scale 1) fills a pages area `containerWidth` px wide. */
export function fitScale(containerWidth: number, pageWidth: number): number {
  return clamp(Math.max(MIN_USABLE_WIDTH, containerWidth - HORIZONTAL_ALLOWANCE) / pageWidth, FIT_SCALE_MIN, FIT_SCALE_MAX);
}

/** The zoom after fitting to width, or null when the page already fits (nothing to redraw). */
export function fitToWidth(current: ViewerZoom, containerWidth: number, pageWidth: number): ViewerZoom | null {
  const scale = fitScale(containerWidth, pageWidth);
  if (current.mode === 'width' && Math.abs(scale - current.scale) < FIT_TOLERANCE) return null;
  return { scale, mode: 'width' };
}

/** One press of "−" (step −0.1) or "+" (step +0.1): a manual zoom on the tenth. */
export function zoomBy(scale: number, step: number): ViewerZoom {
  return { scale: clamp(Math.round((scale + step) * 10) / 10, ZOOM_MIN, ZOOM_MAX), mode: 'custom' };
}

/** The page the page-number field asks for: anything that is not a number means page 1. */
export function requestedPage(value: string, pageCount: number): number {
  const typed = value.trim() === '' ? Number.NaN : Number(value);
  const page = Number.isFinite(typed) ? Math.round(typed) : 1;
  return clamp(page, 1, Math.max(1, pageCount));
}

export function pixelRatio(devicePixelRatio: number | undefined): number {
  return Math.min(devicePixelRatio && devicePixelRatio > 0 ? devicePixelRatio : 1, MAX_PIXEL_RATIO);
}

export interface CanvasSize {
  pixelWidth: number;
  pixelHeight: number;
  cssWidth: number;
  cssHeight: number;
}

/** Backing pixels follow the screen's density; the CSS box (and the page's minimum height) stays in CSS pixels. */
export function canvasSize(viewport: { width: number; height: number }, ratio: number): CanvasSize {
  return {
    pixelWidth: Math.floor(viewport.width * ratio),
    pixelHeight: Math.floor(viewport.height * ratio),
    cssWidth: Math.floor(viewport.width),
    cssHeight: Math.floor(viewport.height),
  };
}

/** The extra transform for a dense screen; none at ratio 1, where the library draws one pixel per unit. */
export function renderTransform(ratio: number): number[] | undefined {
  return ratio === 1 ? undefined : [ratio, 0, 0, ratio, 0, 0];
}

/** Whether a page's box lies close enough to the window to be drawn now. */
export function isNearWindow(box: { top: number; bottom: number }, windowHeight: number): boolean {
  return box.bottom >= -PREFETCH_MARGIN && box.top <= windowHeight + PREFETCH_MARGIN;
}

export interface PageSighting {
  page: number;
  isIntersecting: boolean;
  ratio: number;
}

/**
 * The page the member is looking at: the most visible of the pages in view, the topmost of equals
 * (two short pages both wholly in the window); null when none is in view.
 */
export function mostVisiblePage(sightings: readonly PageSighting[]): number | null {
  let best: PageSighting | null = null;
  for (const sighting of sightings) {
    if (!sighting.isIntersecting) continue;
    if (!best || sighting.ratio > best.ratio || (sighting.ratio === best.ratio && sighting.page < best.page)) best = sighting;
  }
  return best ? best.page : null;
}

export const pageNumbers = (pageCount: number): number[] => Array.from({ length: pageCount }, (_, index) => index + 1);

export const viewerRegionLabel = (title: string): string => `Lecteur PDF — ${title.trim() || DEFAULT_PDF_TITLE}`;
export const zoomLabel = (scale: number): string => `${Math.round(scale * 100)} %`;
export const pageCountLabel = (pageCount: number | null): string => `/ ${pageCount === null ? '—' : pageCount}`;
export const visiblePageLabel = (page: number): string => `Page visible : ${page}`;
export const pageLabel = (page: number): string => `Page ${page}`;
export const fullScreenLabel = (fullScreen: boolean): string => (fullScreen ? 'Quitter le plein écran' : 'Plein écran');
export const openFailureText = (message: string): string => `Impossible d’ouvrir le PDF : ${message}`;
export const renderFailureText = (page: number): string => `Échec du rendu de la page PDF ${page}`;
export const LOADING_TEXT = 'Chargement du PDF…';
export const NO_CONTEXT_TEXT = 'Impossible d’initialiser le rendu du PDF.';
export const RENDER_LOG_CATEGORY = 'pdf_render';

/** What a failure says about itself, for the member. */
export function failureMessage(failure: unknown): string {
  if (failure instanceof Error) return failure.message || failure.name;
  if (typeof failure === 'object' && failure !== null && 'message' in failure && typeof failure.message === 'string') return failure.message;
  return String(failure);
}
