// @vitest-environment happy-dom
// Converting a long word-processor export, as an import does once per archive: 2,000 paragraphs of
// coloured recitation lines and directions with a table every 50 paragraphs, and the same page in the
// document vocabulary (sanitising, verse joining and ids).

import { bench, describe } from 'vitest';
import { convertToBlocks } from './blocks';
import { normaliseHtmlPage } from './html-page';
import type { ImageMap } from './page';

const images: ImageMap = { byPath: new Map(), byKey: new Map([['image1.png', 'personal-image:1']]) };
const plain = `<html><body>${Array.from(
  { length: 2_000 },
  (_, i) =>
    `<p class=MsoNormal><span style="color:#C00000">oṃ namaḥ śivāya ${i}</span> <b>ca</b><br>` +
    `<span style="color:#7F7F7F">→ verser l’eau</span><img src="image1.png" alt="Image${i}"></p>` +
    (i % 50 === 0 ? `<h2>Partie ${i}</h2><table><tr><td><p>a</p></td><td><p>b</p></td></tr></table>` : ''),
).join('')}</body></html>`;
const vocabulary = `<html><body><main class="vm-document">${Array.from(
  { length: 2_000 },
  (_, i) =>
    `<h2>Partie ${i}</h2><p class="vm-mantra" data-vm-layer="iast" style="x">oṃ ${i} <span class="vm-single-danda">।</span></p>` +
    `<p class="vm-mantra" data-vm-layer="iast">namaḥ <span class="vm-double-danda">॥</span><img src="image1.png"></p>`,
).join('')}</main></body></html>`;

describe('converting a long page', () => {
  bench('block conversion', () => {
    convertToBlocks(new DOMParser().parseFromString(plain, 'text/html'), 'Long', images);
  });
  bench('HTML normalisation', () => {
    normaliseHtmlPage(new DOMParser().parseFromString(vocabulary, 'text/html'), 'Long', images);
  });
});
