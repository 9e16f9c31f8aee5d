// The documents the editor's benchmarks measure on (under Node and in the window): the largest
// demo document of the seed, and a synthetic body of about 1 MB in the document vocabulary.

import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { HtmlDocument } from '../documents';
import { bodyDocument } from './document-editor-fixtures';

const DEMO_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '../../../../backend/seed/files/library');

export function largestDemoDocument(): HtmlDocument {
  const largest = readdirSync(DEMO_FOLDER)
    .filter((name) => name.endsWith('.html.json'))
    .map((name) => readFileSync(join(DEMO_FOLDER, name), 'utf8'))
    .sort((a, b) => b.length - a.length)[0] as string;
  return JSON.parse(largest) as HtmlDocument;
}

const section = (i: number) =>
  `<section><h2 id="s${i}" class="vm-section-title" data-vm-heading="2">Section ${i}</h2>` +
  `<p class="vm-devanagari" data-vm-layer="devanagari">ॐ त्र्यम्बकं यजामहे सुगन्धिं पुष्टिवर्धनम् ।</p>` +
  `<p class="vm-mantra" data-vm-layer="iast">oṃ tryambakaṃ yajāmahe sugandhiṃ puṣṭivardhanam |</p>` +
  `<p class="vm-translation" data-vm-layer="translation">Nous adorons le Seigneur aux trois yeux, <strong>parfumé</strong>.</p>` +
  `<div class="vm-table-wrap"><table class="vm-table vm-table-pranayama"><tbody><tr><td><p>Inspirer</p></td><td><p>Retenir</p></td></tr></tbody></table></div></section>`;

/** A body of about 1 MB, with its length in kB for the bench's name. */
export function syntheticDocument(): { document: HtmlDocument; kB: number } {
  let synthetic = '';
  for (let i = 0; synthetic.length < 1_000_000; i += 1) synthetic += section(i);
  return { document: bodyDocument(synthetic), kB: Math.round(synthetic.length / 1000) };
}
