import { useEffect, useRef, useState } from 'preact/hooks';
import type { PDFDocumentLoadingTask, PDFDocumentProxy, PDFWorker } from 'pdfjs-dist';
import type { PageViewport } from 'pdfjs-dist/types/src/display/display_utils';
// The worker ships as a file of the program: the window's policy runs no script from elsewhere.
import workerAsset from 'pdfjs-dist/build/pdf.worker.min.mjs?url';
import { PageRenders, type PdfDocumentLike, type PageSurface } from './pdf-page-renders';
import {
  DEFAULT_PDF_TITLE,
  failureMessage,
  fitToWidth,
  fullScreenLabel,
  INITIAL_ZOOM,
  isNearWindow,
  LOADING_TEXT,
  mostVisiblePage,
  openFailureText,
  pageCountLabel,
  pageLabel,
  pageNumbers,
  PREFETCH_MARGIN,
  requestedPage,
  viewerRegionLabel,
  visiblePageLabel,
  VISIBILITY_THRESHOLDS,
  zoomBy,
  zoomLabel,
  ZOOM_STEP,
  type PageSighting,
  type ViewerZoom,
} from './model/pdf-viewer';
import './pdf-viewer.css';

const pageOf = (entry: IntersectionObserverEntry): number => Number((entry.target as HTMLElement).dataset.page);
const nextFrame = () => new Promise<void>((resolve) => requestAnimationFrame(() => resolve()));

/** The library's own view of a document, narrowed to what the page bookkeeping asks of it. */
const documentOf = (pdf: PDFDocumentProxy): PdfDocumentLike => ({
  numPages: pdf.numPages,
  getPage: async (number) => {
    const page = await pdf.getPage(number);
    return {
      getViewport: ({ scale }) => page.getViewport({ scale }),
      render: (viewport, context, transform) =>
        page.render({ canvas: null, canvasContext: context, viewport: viewport as PageViewport, ...(transform ? { transform } : {}) }),
    };
  },
});

/** The worker's code, fetched from the program's files, runs from an object URL that the viewer owns. */
interface OwnWorker {
  objectUrl: string;
  port: Worker;
  worker: PDFWorker;
}

async function startWorker(library: typeof import('pdfjs-dist')): Promise<OwnWorker | null> {
  try {
    const answer = await fetch(workerAsset);
    if (!answer.ok) throw new Error(`worker file: ${answer.status}`);
    const code = await answer.blob();
    const objectUrl = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
    const port = new Worker(objectUrl, { type: 'module' });
    return { objectUrl, port, worker: library.PDFWorker.create({ port }) };
  } catch {
    // The library then starts its worker from the same file itself.
    library.GlobalWorkerOptions.workerSrc = workerAsset;
    return null;
  }
}

/** What the viewer holds outside the page's render cycle: observers and callbacks read it when they fire. */
interface Session {
  opening: number;
  task: PDFDocumentLoadingTask | null;
  pdf: PDFDocumentProxy | null;
  zoom: ViewerZoom;
  firstPage: { width: number; height: number } | null;
  worker: Promise<OwnWorker | null> | null;
  observers: (() => void)[];
  released: boolean;
}

/** A PDF in the reader: pages drawn as they come near the window, zoom, page jumps, download and full screen. */
export function PdfViewer({ url, title = DEFAULT_PDF_TITLE }: { url: string; title?: string }) {
  const [pageCount, setPageCount] = useState<number | null>(null);
  const [zoom, setZoom] = useState<ViewerZoom>(INITIAL_ZOOM);
  const [visiblePage, setVisiblePage] = useState(1);
  const [pageField, setPageField] = useState('1');
  const [loading, setLoading] = useState(false);
  const [error, setError] = useState('');
  const [fullScreen, setFullScreen] = useState(false);
  const root = useRef<HTMLElement>(null);
  const pagesArea = useRef<HTMLDivElement>(null);
  const pageElements = useRef(new Map<number, HTMLElement>());
  const session = useRef<Session>({ opening: 0, task: null, pdf: null, zoom: INITIAL_ZOOM, firstPage: null, worker: null, observers: [], released: false });
  const renders = useRef<PageRenders | null>(null);
  if (!renders.current) {
    renders.current = new PageRenders({
      surface: (page) => {
        const element = pageElements.current.get(page);
        const canvas = element?.querySelector('canvas');
        if (!element || !canvas) return null;
        const surface: PageSurface = {
          resize: (size) => {
            canvas.width = size.pixelWidth;
            canvas.height = size.pixelHeight;
            canvas.style.width = `${size.cssWidth}px`;
            canvas.style.height = `${size.cssHeight}px`;
            element.style.minHeight = `${size.cssHeight}px`;
          },
          context: () => canvas.getContext('2d', { alpha: false }),
        };
        return surface;
      },
      devicePixelRatio: () => globalThis.devicePixelRatio,
      log: (message, details) => console.error(message, details),
    });
  }
  const pages = renders.current;

  const renderNearWindow = () => {
    for (const [page, element] of pageElements.current) {
      if (isNearWindow(element.getBoundingClientRect(), globalThis.innerHeight)) void pages.render(page);
    }
  };

  const applyZoom = (next: ViewerZoom) => {
    session.current.zoom = next;
    setZoom(next);
    // Pages not drawn yet take the first page's height, so that only those truly near the window count as near.
    const first = session.current.firstPage;
    if (first) pagesArea.current?.style.setProperty('--pdf-page-height', `${Math.floor(first.height * next.scale)}px`);
    pages.setScale(next.scale);
    requestAnimationFrame(renderNearWindow);
  };

  const fitWidth = async () => {
    const { pdf } = session.current;
    const area = pagesArea.current;
    if (!pdf || !area) return;
    const first = (await pdf.getPage(1)).getViewport({ scale: 1 });
    if (session.current.pdf !== pdf) return;
    session.current.firstPage = { width: first.width, height: first.height };
    const next = fitToWidth(session.current.zoom, area.clientWidth, first.width);
    if (next) applyZoom(next);
  };

  const releaseDocument = () => {
    const current = session.current;
    for (const disconnect of current.observers) disconnect();
    current.observers = [];
    pages.release();
    setPageCount(null);
    const { task, pdf } = current;
    current.task = null;
    current.pdf = null;
    current.firstPage = null;
    // Destroying the loading task destroys its document too; a document alone is destroyed directly.
    if (task) void task.destroy().catch(() => {});
    else if (pdf) void pdf.destroy().catch(() => {});
  };

  const observe = () => {
    const current = session.current;
    // Pages near the window are drawn ahead of need; the margin that serves drawing would blur which
    // page is in view (every page within it is wholly "visible"), so the window alone decides that.
    const nearby = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) if (entry.isIntersecting) void pages.render(pageOf(entry));
      },
      { root: null, rootMargin: `${PREFETCH_MARGIN}px 0px ${PREFETCH_MARGIN}px 0px`, threshold: VISIBILITY_THRESHOLDS },
    );
    const shown = new Map<number, PageSighting>();
    const inView = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) shown.set(pageOf(entry), { page: pageOf(entry), isIntersecting: entry.isIntersecting, ratio: entry.intersectionRatio });
        const seen = mostVisiblePage([...shown.values()]);
        if (seen !== null) {
          setVisiblePage(seen);
          setPageField(String(seen));
        }
      },
      { root: null, threshold: VISIBILITY_THRESHOLDS },
    );
    for (const element of pageElements.current.values()) {
      nearby.observe(element);
      inView.observe(element);
    }
    const resize = new ResizeObserver(() => {
      if (session.current.zoom.mode === 'width') void fitWidth();
    });
    if (pagesArea.current) resize.observe(pagesArea.current);
    const screenChange = () => {
      setFullScreen(globalThis.document.fullscreenElement === root.current && root.current !== null);
      if (session.current.zoom.mode === 'width') void fitWidth();
    };
    globalThis.document.addEventListener('fullscreenchange', screenChange);
    current.observers = [() => nearby.disconnect(), () => inView.disconnect(), () => resize.disconnect(), () => globalThis.document.removeEventListener('fullscreenchange', screenChange)];
  };

  const open = async (source: string) => {
    releaseDocument();
    const opening = ++session.current.opening;
    const stale = () => session.current.released || session.current.opening !== opening;
    setLoading(true);
    setError('');
    try {
      const library = await import('pdfjs-dist');
      if (stale()) return;
      session.current.worker ??= startWorker(library);
      const own = await session.current.worker;
      if (stale()) return;
      const task = library.getDocument({ url: source, isEvalSupported: false, ...(own ? { worker: own.worker } : {}) });
      session.current.task = task;
      const pdf = await task.promise;
      if (stale()) return;
      session.current.pdf = pdf;
      pages.open(documentOf(pdf), session.current.zoom.scale);
      setPageCount(pdf.numPages);
      setPageField('1');
      setVisiblePage(1);
      // The page elements replace the loading text: they are in the page one frame later.
      setLoading(false);
      await nextFrame();
      if (stale()) return;
      observe();
      await fitWidth();
    } catch (failure) {
      if (!stale()) setError(failureMessage(failure));
    } finally {
      if (!stale()) setLoading(false);
    }
  };

  useEffect(() => {
    void open(url);
  }, [url]);

  useEffect(
    () => () => {
      session.current.released = true;
      releaseDocument();
      const worker = session.current.worker;
      session.current.worker = null;
      void worker?.then((own) => {
        if (!own) return;
        own.worker.destroy();
        own.port.terminate();
        URL.revokeObjectURL(own.objectUrl);
      });
    },
    [],
  );

  const goToPage = (value: string) => {
    if (pageCount === null) return;
    const page = requestedPage(value, pageCount);
    setPageField(String(page));
    pageElements.current.get(page)?.scrollIntoView({ behavior: 'smooth', block: 'start' });
  };

  const toggleFullScreen = () => {
    const view = root.current;
    if (!view) return;
    const done = globalThis.document.fullscreenElement === view ? globalThis.document.exitFullscreen() : view.requestFullscreen();
    void done.catch(() => {});
  };

  return (
    <section class="pdf-viewer" ref={root} aria-label={viewerRegionLabel(title)}>
      <div class="pdf-toolbar" role="toolbar" aria-label="Commandes du lecteur PDF">
        <button type="button" aria-label="Réduire le zoom" title="Réduire le zoom" onClick={() => applyZoom(zoomBy(session.current.zoom.scale, -ZOOM_STEP))}>
          −
        </button>
        <span class="pdf-zoom">{zoomLabel(zoom.scale)}</span>
        <button type="button" aria-label="Augmenter le zoom" title="Augmenter le zoom" onClick={() => applyZoom(zoomBy(session.current.zoom.scale, ZOOM_STEP))}>
          +
        </button>
        <button
          type="button"
          class={zoom.mode === 'width' ? 'active' : undefined}
          aria-pressed={zoom.mode === 'width'}
          onClick={() => void fitWidth()}
        >
          Ajuster à la largeur
        </button>
        <label class="pdf-page-field">
          <input
            type="number"
            aria-label="Numéro de page"
            min={1}
            max={pageCount ?? undefined}
            value={pageField}
            onInput={(event) => setPageField(event.currentTarget.value)}
            onChange={(event) => goToPage(event.currentTarget.value)}
            onKeyDown={(event) => {
              if (event.key === 'Enter') goToPage(event.currentTarget.value);
            }}
          />
          <span>{pageCountLabel(pageCount)}</span>
        </label>
        <span class="pdf-visible-page">{visiblePageLabel(visiblePage)}</span>
        <a href={url} download target="_blank" rel="noopener">
          Télécharger
        </a>
        <button type="button" onClick={toggleFullScreen}>
          {fullScreenLabel(fullScreen)}
        </button>
      </div>
      <div class="pdf-pages" ref={pagesArea}>
        {loading ? (
          <p class="reader-loading">{LOADING_TEXT}</p>
        ) : error ? (
          <p class="reader-failure">{openFailureText(error)}</p>
        ) : (
          pageCount !== null &&
          pageNumbers(pageCount).map((page) => (
            <div
              key={page}
              class="pdf-page"
              data-page={page}
              aria-label={pageLabel(page)}
              ref={(element) => {
                if (element) pageElements.current.set(page, element);
                else pageElements.current.delete(page);
              }}
            >
              <canvas />
              <span class="pdf-page-number">{page}</span>
            </div>
          ))
        )}
      </div>
    </section>
  );
}
