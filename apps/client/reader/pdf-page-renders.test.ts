import { describe, expect, it } from 'vitest';
import { PageRenders, type PageBox, type PdfDocumentLike, type RenderTaskLike } from './pdf-page-renders';

class Cancelled extends Error {
  override name = 'RenderingCancelledException';
}

/** A three-page document whose renders finish only when the test says so. */
function fakeLibrary({ stubborn = false } = {}) {
  const renders: { page: number; viewport: PageBox; transform: number[] | undefined; finish(): void; fail(error: unknown): void; cancelled: boolean }[] = [];
  const document: PdfDocumentLike = {
    numPages: 3,
    getPage: async (page) => ({
      getViewport: ({ scale }) => ({ width: 595 * scale, height: 842 * scale }),
      render: (viewport, _context, transform) => {
        let finish = () => {};
        let fail = (_error: unknown) => {};
        const promise = new Promise<void>((resolve, reject) => {
          finish = resolve;
          fail = reject;
        });
        const record = { page, viewport, transform, finish, fail, cancelled: false };
        renders.push(record);
        const task: RenderTaskLike = {
          promise,
          cancel: () => {
            record.cancelled = true;
            if (!stubborn) fail(new Cancelled('Rendering cancelled, page ' + page));
          },
        };
        return task;
      },
    }),
  };
  const logs: [string, { category: string; error: string }][] = [];
  const sizes = new Map<number, unknown>();
  let context: CanvasRenderingContext2D | null = {} as CanvasRenderingContext2D;
  let ratio: number | undefined = 1;
  const pageRenders = new PageRenders({
    surface: (page) => ({ resize: (size) => sizes.set(page, size), context: () => context }),
    devicePixelRatio: () => ratio,
    log: (message, details) => logs.push([message, details]),
  });
  return {
    document,
    renders,
    logs,
    sizes,
    pages: pageRenders,
    noContext: () => (context = null),
    setRatio: (next: number | undefined) => (ratio = next),
  };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('page renders', () => {
  it('draws a page once per scale, and again after a zoom', async () => {
    const lib = fakeLibrary();
    lib.pages.open(lib.document, 1);
    const first = lib.pages.render(2);
    void lib.pages.render(2); // asked again while the first is under way
    await settle();
    expect(lib.renders).toHaveLength(1);
    lib.renders[0]!.finish();
    await first;
    expect(lib.pages.isDrawn(2)).toBe(true);
    await lib.pages.render(2);
    expect(lib.renders).toHaveLength(1);

    lib.pages.setScale(1.2);
    expect(lib.pages.isDrawn(2)).toBe(false);
    const again = lib.pages.render(2);
    await settle();
    expect(lib.renders[1]!.viewport.width).toBeCloseTo(714, 6);
    lib.renders[1]!.finish();
    await again;
    expect(lib.pages.isDrawn(2)).toBe(true);
  });

  it('cancels a running render on zoom without logging, and lets the page redraw at once', async () => {
    const lib = fakeLibrary();
    lib.pages.open(lib.document, 1);
    const old = lib.pages.render(1);
    await settle();
    lib.pages.setScale(1.5);
    expect(lib.renders[0]!.cancelled).toBe(true);
    const fresh = lib.pages.render(1);
    await old;
    await settle();
    expect(lib.logs).toEqual([]);
    expect(lib.renders).toHaveLength(2);
    expect(lib.pages.isRunning(1)).toBe(true); // the old render's end did not clear the new one's record
    lib.renders[1]!.finish();
    await fresh;
    expect(lib.pages.isDrawn(1)).toBe(true);
  });

  it('does not count a render begun at an older scale as done', async () => {
    // a task that completes even though it was cancelled
    const lib = fakeLibrary({ stubborn: true });
    lib.pages.open(lib.document, 1);
    const old = lib.pages.render(3);
    await settle();
    lib.pages.setScale(2);
    lib.renders[0]!.finish();
    await old;
    expect(lib.pages.isDrawn(3)).toBe(false);
  });

  it('logs a failed render with its page and the error kind, and frees the page', async () => {
    const lib = fakeLibrary();
    lib.pages.open(lib.document, 1);
    const failing = lib.pages.render(2);
    await settle();
    lib.renders[0]!.fail(new TypeError('bad operator'));
    await failing;
    expect(lib.logs).toEqual([['Échec du rendu de la page PDF 2', { category: 'pdf_render', error: 'TypeError' }]]);
    expect(lib.pages.isRunning(2)).toBe(false);
  });

  it('fails when the canvas gives no 2-D context', async () => {
    const lib = fakeLibrary();
    lib.noContext();
    lib.pages.open(lib.document, 1);
    await lib.pages.render(1);
    expect(lib.renders).toHaveLength(0);
    expect(lib.logs).toEqual([['Échec du rendu de la page PDF 1', { category: 'pdf_render', error: 'Error' }]]);
  });

  it('sizes the canvas for a dense screen and passes the matching transform', async () => {
    const lib = fakeLibrary();
    lib.setRatio(3);
    lib.pages.open(lib.document, 1);
    void lib.pages.render(1);
    await settle();
    expect(lib.sizes.get(1)).toEqual({ pixelWidth: 1190, pixelHeight: 1684, cssWidth: 595, cssHeight: 842 });
    expect(lib.renders[0]!.transform).toEqual([2, 0, 0, 2, 0, 0]);
  });

  it('draws nothing once released', async () => {
    const lib = fakeLibrary();
    lib.pages.open(lib.document, 1);
    const pending = lib.pages.render(1);
    lib.pages.release();
    await pending;
    await lib.pages.render(2);
    expect(lib.renders).toHaveLength(0);
    expect(lib.logs).toEqual([]);
  });
});
