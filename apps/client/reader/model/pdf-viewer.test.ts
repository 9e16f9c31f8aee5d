import { describe, expect, it } from 'vitest';
import {
  canvasSize,
  failureMessage,
  fitScale,
  fitToWidth,
  isNearWindow,
  mostVisiblePage,
  pageCountLabel,
  pixelRatio,
  renderTransform,
  requestedPage,
  viewerRegionLabel,
  zoomBy,
  zoomLabel,
} from './pdf-viewer';

describe('fit to width', () => {
  it.each([
    [700, 595, (700 - 40) / 595],
    // the 240 px floor applies before the lower bound
    [200, 595, 240 / 595],
    [100, 1000, 0.35],
    [4000, 300, 3],
  ])('a %d px area and a page %d units wide fit at %f', (width, page, expected) => {
    expect(fitScale(width, page)).toBeCloseTo(expected, 10);
  });

  it('leaves a fitted page alone when the change is too small to see, but not a manual zoom', () => {
    const fitted = fitScale(700, 595);
    expect(fitToWidth({ scale: fitted + 0.01, mode: 'width' }, 700, 595)).toBeNull();
    expect(fitToWidth({ scale: fitted + 0.01, mode: 'custom' }, 700, 595)).toEqual({ scale: fitted, mode: 'width' });
    expect(fitToWidth({ scale: fitted + 0.02, mode: 'width' }, 700, 595)).toEqual({ scale: fitted, mode: 'width' });
  });
});

describe('manual zoom', () => {
  it.each([
    [(700 - 40) / 595, 0.1, 1.2],
    [(700 - 40) / 595, -0.1, 1],
    [3.45, 0.1, 3.5],
    [3.5, 0.1, 3.5],
    [0.4, -0.1, 0.35],
    [0.7, 0.1, 0.8],
  ])('from %f by %f gives %f', (scale, step, expected) => {
    expect(zoomBy(scale, step)).toEqual({ scale: expected, mode: 'custom' });
  });

  it('shows the scale as a whole percentage', () => {
    expect(zoomLabel((700 - 40) / 595)).toBe('111 %');
    expect(zoomLabel(0.35)).toBe('35 %');
  });
});

describe('page field', () => {
  it.each([
    ['0', 1],
    ['9999', 12],
    ['-3', 1],
    ['4.6', 5],
    ['abc', 1],
    ['', 1],
    ['7', 7],
  ])('%j in a 12-page document goes to page %d', (value, page) => {
    expect(requestedPage(value, 12)).toBe(page);
  });
});

describe('canvas sizes', () => {
  it.each([
    [undefined, 1],
    [0, 1],
    [1.5, 1.5],
    [3, 2],
  ])('a device ratio of %s draws at %d', (device, ratio) => {
    expect(pixelRatio(device)).toBe(ratio);
  });

  it('keeps the CSS box in CSS pixels and the backing store in device pixels, floored', () => {
    expect(canvasSize({ width: 660.4, height: 934.9 }, 2)).toEqual({ pixelWidth: 1320, pixelHeight: 1869, cssWidth: 660, cssHeight: 934 });
  });

  it('adds a transform only on a dense screen', () => {
    expect(renderTransform(1)).toBeUndefined();
    expect(renderTransform(2)).toEqual([2, 0, 0, 2, 0, 0]);
  });
});

describe('pages near the window', () => {
  it.each([
    [{ top: -2000, bottom: -1000 }, true],
    [{ top: -2000, bottom: -1001 }, false],
    [{ top: 1800, bottom: 2600 }, true],
    [{ top: 1801, bottom: 2600 }, false],
  ])('%o in an 800 px window: %s', (box, near) => {
    expect(isNearWindow(box, 800)).toBe(near);
  });

  it('follows the most visible of the pages reported in view', () => {
    expect(
      mostVisiblePage([
        { page: 3, isIntersecting: true, ratio: 0.25 },
        { page: 4, isIntersecting: true, ratio: 0.6 },
        { page: 5, isIntersecting: false, ratio: 0.9 },
      ]),
    ).toBe(4);
    expect(
      mostVisiblePage([
        { page: 6, isIntersecting: true, ratio: 1 },
        { page: 5, isIntersecting: true, ratio: 1 },
      ]),
    ).toBe(5);
    expect(mostVisiblePage([{ page: 2, isIntersecting: false, ratio: 0 }])).toBeNull();
  });
});

describe('texts', () => {
  it('names the viewer after the document, or a default', () => {
    expect(viewerRegionLabel('Gāyatrī mantra')).toBe('Lecteur PDF — Gāyatrī mantra');
    expect(viewerRegionLabel('  ')).toBe('Lecteur PDF — Document PDF');
  });

  it('shows a dash for the page count before a document is open', () => {
    expect(pageCountLabel(null)).toBe('/ —');
    expect(pageCountLabel(12)).toBe('/ 12');
  });

  it.each([
    [new Error('Invalid PDF structure.'), 'Invalid PDF structure.'],
    [{ name: 'MissingPDFException', message: 'Missing PDF "x".' }, 'Missing PDF "x".'],
    ['réseau', 'réseau'],
  ])('reports %o as %j', (failure, message) => {
    expect(failureMessage(failure)).toBe(message);
  });
});
