// Which page is drawn when: the bookkeeping between the viewer and the rendering library. The library
// and the page are reached through the small interfaces below, so the rules run without either.
import { canvasSize, NO_CONTEXT_TEXT, pixelRatio, renderFailureText, renderTransform, RENDER_LOG_CATEGORY } from './model/pdf-viewer';

export interface RenderTaskLike {
  promise: Promise<unknown>;
  cancel(): void;
}
export interface PageBox {
  width: number;
  height: number;
}
/** A page as the library gives it: its size at a scale, and a cancellable drawing into a 2-D context. */
export interface PdfPageLike {
  getViewport(options: { scale: number }): PageBox;
  render(viewport: PageBox, context: CanvasRenderingContext2D, transform: number[] | undefined): RenderTaskLike;
}
export interface PdfDocumentLike {
  numPages: number;
  getPage(page: number): Promise<PdfPageLike>;
}
/** A page's drawing surface: the canvas and the element that holds it. */
export interface PageSurface {
  /** Backing size in device pixels; the CSS box and the element's minimum height in CSS pixels. */
  resize(size: { pixelWidth: number; pixelHeight: number; cssWidth: number; cssHeight: number }): void;
  context(): CanvasRenderingContext2D | null;
}
export interface RenderEnvironment {
  surface(page: number): PageSurface | null;
  devicePixelRatio(): number | undefined;
  log(message: string, details: { category: string; error: string }): void;
}

/** The library reports a cancelled render as its own kind of failure. */
export const isCancelledRender = (failure: unknown): boolean =>
  typeof failure === 'object' && failure !== null && (failure as { name?: unknown }).name === 'RenderingCancelledException';

const errorName = (failure: unknown): string =>
  typeof failure === 'object' && failure !== null && typeof (failure as { name?: unknown }).name === 'string' ? (failure as { name: string }).name : typeof failure;

/** One render of one page; its task is known once the page has been fetched. */
interface Running {
  task: RenderTaskLike | null;
}

export class PageRenders {
  private document: PdfDocumentLike | null = null;
  private scale = 1;
  /** Bumped at every scale change: a render begun at an older scale must not count as done. */
  private generation = 0;
  private readonly renderedAt = new Map<number, number>();
  private readonly running = new Map<number, Running>();

  constructor(private readonly environment: RenderEnvironment) {}

  open(document: PdfDocumentLike, scale: number): void {
    this.release();
    this.document = document;
    this.scale = scale;
  }

  /** Forgets every drawn page and stops every running render; the caller then redraws the pages near the window. */
  setScale(scale: number): void {
    this.scale = scale;
    this.stopAll();
  }

  release(): void {
    this.stopAll();
    this.document = null;
  }

  isDrawn(page: number): boolean {
    return this.renderedAt.get(page) === this.scale;
  }

  isRunning(page: number): boolean {
    return this.running.has(page);
  }

  /** A cancelled task draws nothing more, so the page is free for a render at the new scale at once. */
  private stopAll(): void {
    this.generation += 1;
    this.renderedAt.clear();
    for (const entry of this.running.values()) entry.task?.cancel();
    this.running.clear();
  }

  async render(pageNumber: number): Promise<void> {
    const document = this.document;
    if (!document || this.isDrawn(pageNumber) || this.running.has(pageNumber)) return;
    const generation = this.generation;
    const scale = this.scale;
    const surface = this.environment.surface(pageNumber);
    if (!surface) return;
    const entry: Running = { task: null };
    this.running.set(pageNumber, entry);
    try {
      const page = await document.getPage(pageNumber);
      if (generation !== this.generation) return;
      const viewport = page.getViewport({ scale });
      const ratio = pixelRatio(this.environment.devicePixelRatio());
      surface.resize(canvasSize(viewport, ratio));
      const context = surface.context();
      if (!context) throw new Error(NO_CONTEXT_TEXT);
      entry.task = page.render(viewport, context, renderTransform(ratio));
      await entry.task.promise;
      if (generation === this.generation) this.renderedAt.set(pageNumber, scale);
    } catch (failure) {
      if (!isCancelledRender(failure)) this.environment.log(renderFailureText(pageNumber), { category: RENDER_LOG_CATEGORY, error: errorName(failure) });
    } finally {
      if (this.running.get(pageNumber) === entry) this.running.delete(pageNumber);
    }
  }
}
