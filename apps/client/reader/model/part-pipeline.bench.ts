// @vitest-environment happy-dom
// Opening a long HTML reading: one part of about 1.5 MB (1,500 numbered steps with titles in three
// forms, media cues, packed images, shared icons, note calls and tables), rendered, then put on the
// page and post-processed, then post-processed again as a change of layers does.
// The test DOM keeps every tree it has walked alive (about 0.5 GB per pass over this part), so each
// case runs a few times only; a browser's figures are far lower than these.

import { bench, describe } from 'vitest';
import type { WorkingContentEntry } from '../../content/catalogue';
import { LONG_TRANSLITERATION, LONG_VERSE } from '../../testing/long-document';
import { renderPart, type PartRenderContext } from './part-pipeline';
import { applyLayers } from './post-process';
import { htmlDocumentOf } from '../../testing/long-document';

const STEPS = 1_500;

const bodyHtml = `<main class="vm-document">${Array.from(
  { length: STEPS },
  (_, i) =>
    `<section data-vm-numbered-section data-vm-layer="${i % 5 === 0 ? 'explanation' : 'instruction'}">` +
    `<h2 id="s${i}" class="vm-section-title"><span class="vm-title-part" data-vm-layer="devanagari">मन्त्र ${i}</span>` +
    `<span class="vm-title-part" data-vm-layer="iast">mantra ${i}</span><span class="vm-title-part" data-vm-layer="translation">Formule ${i}</span></h2>` +
    `<p class="vm-devanagari" data-vm-layer="devanagari">${LONG_VERSE}</p>` +
    `<p class="vm-mantra" data-vm-layer="iast">${LONG_TRANSLITERATION}<a href="#fn${i}">${i}</a> ` +
    `<span data-vm-play-ref="chant" data-vm-play-start="${i * 7}" data-vm-play-end="${i * 7 + 6}"></span></p>` +
    `<p class="vm-translation" data-vm-layer="translation">Nous adorons le Seigneur aux trois yeux, qui nourrit et fait croître. <span data-vm-icon="lampe"></span></p>` +
    (i % 10 === 0
      ? `<table data-vm-table-width="80"><colgroup><col data-vm-column-width="62"><col data-vm-column-width="38"></colgroup>` +
        `<tbody><tr><td><img src="vorameline-asset://geste-${i % 20}" alt="Geste"></td><td>Placer les mains.</td></tr></tbody></table>`
      : '') +
    `</section>`,
).join('')}<section class="vm-endnotes">${Array.from({ length: STEPS }, (_, i) => `<p id="fn${i}">Note ${i} sur la strophe.</p>`).join('')}</section></main>`;

const document_ = htmlDocumentOf(bodyHtml, {
  title: 'Long',
  layers: ['instruction', 'explanation', 'devanagari', 'iast', 'translation'],
  features: { iastQuillore: false, vedicAccents: false, endnotes: true },
});

const content = {
  id: 'long',
  title: 'Long',
  resources: [
    { id: 'a1', key: 'chant', kind: 'audio', title: 'Récitation', accessUrl: 'https://files.test/chant.mp3' },
    { id: 'i1', key: 'geste-0', kind: 'image', title: 'Geste', accessUrl: 'https://files.test/geste.png' },
  ],
} as unknown as WorkingContentEntry;

const context: PartRenderContext = {
  sharedIcons: [{ code: 'lampe', accessUrl: 'https://files.test/lampe.png', translations: {}, decorative: true, width: 24, height: 24 } as never],
  sharedImages: [],
  partCount: 2,
};

const html = renderPart({ content, document: document_ }, 0, context);
const shown = document.createElement('div');
shown.className = 'structured-document native-html-document';
shown.innerHTML = html;
document.body.append(shown);
applyLayers(shown, {});
let explanations = false;

const few = { time: 0, iterations: 3, warmupTime: 0, warmupIterations: 0 };

describe(`reader part, ${(bodyHtml.length / 1e6).toFixed(2)} MB of HTML`, () => {
  bench('render part (prepare, cues, shared icons, letter)', () => {
    renderPart({ content, document: document_ }, 0, context);
  }, few);
  bench('put on the page and post-process', () => {
    const element = document.createElement('div');
    element.className = 'structured-document native-html-document';
    element.innerHTML = html;
    applyLayers(element, {});
  }, few);
  bench('post-process again after a change of layers', () => {
    explanations = !explanations;
    applyLayers(shown, { explanation: explanations });
  }, few);
});
