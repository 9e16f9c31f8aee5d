// @vitest-environment happy-dom
import { render } from 'preact';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { PdfViewer } from './PdfViewer';

/** Each opening the viewer asks of the library, settled by the test. */
const library = vi.hoisted(() => {
  interface Opening {
    url: string;
    destroyed: boolean;
    open(pageCount: number): void;
    fail(error: Error): void;
  }
  const openings: Opening[] = [];
  const getDocument = ({ url }: { url: string }) => {
    let open = (_pageCount: number) => {};
    let fail = (_error: Error) => {};
    const promise = new Promise((resolve, reject) => {
      open = (pageCount) =>
        resolve({
          numPages: pageCount,
          getPage: async () => ({
            getViewport: ({ scale }: { scale: number }) => ({ width: 595 * scale, height: 842 * scale }),
            render: () => ({ promise: Promise.resolve(), cancel: () => {} }),
          }),
          destroy: async () => {},
        });
      fail = reject;
    });
    const opening: Opening = { url, destroyed: false, open: (count) => open(count), fail: (error) => fail(error) };
    openings.push(opening);
    return {
      promise,
      destroy: async () => {
        opening.destroyed = true;
        fail(new Error('Loading aborted'));
      },
    };
  };
  return { openings, getDocument };
});

vi.mock('pdfjs-dist', () => ({
  GlobalWorkerOptions: { workerSrc: '' },
  PDFWorker: { create: () => ({ destroy: () => {} }) },
  getDocument: library.getDocument,
}));

const host = document.createElement('div');
document.body.append(host);
beforeEach(() => {
  library.openings.length = 0;
  // No worker in this test page: the viewer falls back to the library's own start.
  vi.stubGlobal('fetch', () => Promise.reject(new Error('no worker here')));
  vi.spyOn(console, 'error').mockImplementation(() => {});
});
afterEach(() => {
  render(null, host);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const text = () => host.textContent ?? '';
const button = (label: string) => [...host.querySelectorAll('button')].find((entry) => entry.textContent === label || entry.getAttribute('aria-label') === label)!;
const opened = async (count: number) => {
  await vi.waitFor(() => expect(library.openings.length).toBe(count));
  return library.openings[count - 1]!;
};

describe('the PDF viewer', () => {
  it('shows the loading text, then one page element per page with the toolbar filled in', async () => {
    render(<PdfViewer url="http://127.0.0.1:54321/fiche.pdf" title="Gāyatrī mantra" />, host);
    expect(host.querySelector('section')?.getAttribute('aria-label')).toBe('Lecteur PDF — Gāyatrī mantra');
    expect(text()).toContain('/ —');
    const opening = await opened(1);
    expect(opening.url).toBe('http://127.0.0.1:54321/fiche.pdf');
    expect(text()).toContain('Chargement du PDF…');
    opening.open(3);
    await vi.waitFor(() => expect(host.querySelectorAll('.pdf-page')).toHaveLength(3));
    expect([...host.querySelectorAll('.pdf-page')].map((page) => page.getAttribute('aria-label'))).toEqual(['Page 1', 'Page 2', 'Page 3']);
    expect(text()).toContain('/ 3');
    expect(text()).toContain('Page visible : 1');
    expect(host.querySelector('a[download]')?.getAttribute('href')).toBe('http://127.0.0.1:54321/fiche.pdf');
    expect(host.querySelector('input[aria-label="Numéro de page"]')?.getAttribute('max')).toBe('3');
  });

  it('zooms by tenths by hand and fits to width again on request', async () => {
    render(<PdfViewer url="/a.pdf" />, host);
    (await opened(1)).open(2);
    // this page has no layout: the pages area counts as 0 px wide, so the 240 px floor decides
    await vi.waitFor(() => expect(text()).toContain('40 %'));
    expect(button('Ajuster à la largeur').getAttribute('aria-pressed')).toBe('true');
    button('Augmenter le zoom').click();
    await vi.waitFor(() => expect(text()).toContain('50 %'));
    expect(button('Ajuster à la largeur').getAttribute('aria-pressed')).toBe('false');
    button('Ajuster à la largeur').click();
    await vi.waitFor(() => expect(text()).toContain('40 %'));
  });

  it('shows why the document could not be opened', async () => {
    render(<PdfViewer url="/broken.pdf" />, host);
    (await opened(1)).fail(new Error('Invalid PDF structure.'));
    await vi.waitFor(() => expect(text()).toContain('Impossible d’ouvrir le PDF : Invalid PDF structure.'));
    expect(text()).not.toContain('Chargement du PDF…');
  });

  it('lets go of the previous document for a new URL, and of the current one when removed', async () => {
    render(<PdfViewer url="/first.pdf" />, host);
    const first = await opened(1);
    render(<PdfViewer url="/second.pdf" />, host);
    const second = await opened(2);
    expect(first.destroyed).toBe(true);
    second.open(1);
    await vi.waitFor(() => expect(host.querySelectorAll('.pdf-page')).toHaveLength(1));
    // the aborted first opening says nothing
    expect(text()).not.toContain('Impossible');
    render(null, host);
    expect(second.destroyed).toBe(true);
  });
});
