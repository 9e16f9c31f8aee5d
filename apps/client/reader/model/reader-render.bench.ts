// Rendering a long reading, as opening a practice does for each of its parts: a block document of
// 4,000 blocks, and an HTML body of about 1.5 MB holding 2,000 media cues.

import { bench, describe } from 'vitest';
import { LONG_TRANSLITERATION, LONG_VERSE, longBlocks } from '../../testing/long-document';
import { renderBlockDocument } from './block-render';
import { replaceMediaCues } from './media-cues';

const verse = LONG_VERSE;
const transliteration = LONG_TRANSLITERATION;
const blocks = longBlocks(4_000, { inlineImage: 'lotus', titleSuffix: ' <&>' });
const assets = new Map([['lotus', 'https://files.test/lotus.png']]);

const body = `<div class="vm-document">${Array.from(
  { length: 2_000 },
  (_, i) =>
    `<h2 id="s${i}" class="vm-section-title">Strophe ${i}</h2><p class="vm-devanagari" data-vm-layer="devanagari">${verse}</p>` +
    `<p class="vm-mantra" data-vm-layer="iast">${transliteration} <span data-vm-play-ref="chant" data-vm-play-start="${i * 7}" data-vm-play-end="${i * 7 + 6}"></span></p>` +
    `<p class="vm-translation" data-vm-layer="translation">Nous adorons le Seigneur &amp; ses trois yeux.</p>`,
).join('')}</div>`;
const resources = [{ key: 'chant', kind: 'audio', title: 'Récitation', accessUrl: 'https://files.test/chant.mp3' }];

describe('reader rendering', () => {
  bench('block document, 4,000 blocks', () => {
    renderBlockDocument({ blocks }, assets, 'part-1-');
  });
  bench('media cues of a 1.5 MB body, 2,000 cues', () => {
    replaceMediaCues(body, resources);
  });
});
