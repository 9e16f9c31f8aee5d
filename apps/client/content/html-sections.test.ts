import { describe, expect, it } from 'vitest';
import { bodySections } from './html-sections';

describe('bodySections', () => {
  it.each<[string, string, { id: string; title: string; level: number }[]]>([
    [
      'headings in order, levels capped at 3',
      '<main><h1 id="t">Titre</h1><section><h2 id="a">  Un\n deux </h2><h4 id="b">Quatre</h4></section><h6 id="c">Six</h6></main>',
      [
        { id: 't', title: 'Titre', level: 1 },
        { id: 'a', title: 'Un deux', level: 2 },
        { id: 'b', title: 'Quatre', level: 3 },
        { id: 'c', title: 'Six', level: 3 },
      ],
    ],
    ['a heading without id', '<h2>Sans id</h2><h2 id="x">Avec</h2>', [{ id: 'x', title: 'Avec', level: 2 }]],
    [
      'note calls left out, nested markup read as text',
      '<h2 id="n">Śi<span lang="sa">va</span><a class="vm-note-ref" href="#e1"><sup>1</sup></a><sup data-vm-role="endnote-ref">2</sup> &amp; Śakti</h2>',
      [{ id: 'n', title: 'Śiva & Śakti', level: 2 }],
    ],
    [
      'headings inside endnotes containers',
      '<h2 id="a">A</h2><aside class="VM-Endnotes"><h2 id="notes">Notes</h2></aside><div data-vm-role="endnotes"><div><h3 id="n2">N</h3></div></div><section class="vm-notes"><h3 id="n3">N</h3></section><h2 id="b">B</h2>',
      [
        { id: 'a', title: 'A', level: 2 },
        { id: 'b', title: 'B', level: 2 },
      ],
    ],
    ['an empty heading', '<h2 id="e"> <br> </h2>', []],
    ['a heading never closed', '<div><h2 id="u">Ouvert<p>suite</div>', [{ id: 'u', title: 'Ouvertsuite', level: 2 }]],
    ['void elements that are never closed', '<p>a<br><img src="x"></p><h3 id="z">Z</h3>', [{ id: 'z', title: 'Z', level: 3 }]],
  ])('%s', (_name, body, expected) => {
    expect(bodySections(body)).toEqual(expected);
  });
});
