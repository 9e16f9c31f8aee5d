// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { colourTone, convertToBlocks } from './blocks';
import type { ImageMap } from './page';

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const noImages = (): ImageMap => ({ byPath: new Map(), byKey: new Map() });
const images = (entries: Record<string, string>): ImageMap => ({ byPath: new Map(), byKey: new Map(Object.entries(entries)) });
const blocks = (body: string, map = noImages()) => convertToBlocks(parse(`<html><body>${body}</body></html>`), 'Archive', map).blocks;

describe('colour tones', () => {
  it.each([
    ['#c00', 'phonetic'],
    ['#C00000', 'phonetic'],
    ['0000ff', 'accent'],
    ['#808080', 'muted'],
    ['#333333', undefined],
    ['#000', undefined],
    ['red', undefined],
  ])('%s reads as %s', (colour, tone) => {
    expect(colourTone(colour)).toBe(tone);
  });
});

describe('block conversion', () => {
  it('reads red lines as recitation and arrows as directions', () => {
    expect(blocks('<p><span style="color:#c00">oṃ namaḥ </span><font color="#C00000">śivāya</font></p><p>→ Verser l’eau</p>')).toEqual([
      { type: 'paragraph', role: 'mantra', content: [{ type: 'text', text: 'oṃ namaḥ śivāya', tone: 'phonetic' }] },
      { type: 'paragraph', role: 'instruction', content: [{ type: 'text', text: '→ Verser l’eau' }] },
    ]);
  });

  it('reads marks from elements and styles, in their canonical order', () => {
    expect(blocks('<p><i><b>a</b></i><b style="font-weight:400">b</b><span style="font-style:italic;text-decoration:underline"><sub>c</sub></span></p>')).toEqual([
      {
        type: 'paragraph',
        content: [
          { type: 'text', text: 'a', marks: ['bold', 'italic'] },
          { type: 'text', text: 'b' },
          { type: 'text', text: 'c', marks: ['italic', 'underline', 'subscript'] },
        ],
      },
    ]);
  });

  it('cleans breaks and white space around a paragraph', () => {
    expect(blocks('<p><br> <br>un <br><br><br> deux <br></p>')).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'un ' }, { type: 'break' }, { type: 'text', text: ' deux' }] },
    ]);
  });

  it('converts tables, lists, alignment and loose text, and leaves out page headers', () => {
    const body =
      'libre<div type="Header"><p>En-tête</p></div><table><tbody><tr><td> </td></tr><tr><td><p align="right">A</p></td><td></td></tr></tbody></table>' +
      '<ol><li>un</li><li> </li></ol><center><p>milieu</p></center><hr><ul></ul><h4>Fin</h4>';
    expect(blocks(body)).toEqual([
      { type: 'paragraph', content: [{ type: 'text', text: 'libre' }] },
      { type: 'table', rows: [{ cells: [{ blocks: [{ type: 'paragraph', align: 'right', content: [{ type: 'text', text: 'A' }] }] }, { blocks: [] }] }] },
      { type: 'list', ordered: true, items: [{ blocks: [{ type: 'paragraph', content: [{ type: 'text', text: 'un' }] }] }] },
      { type: 'paragraph', align: 'center', content: [{ type: 'text', text: 'milieu' }] },
      { type: 'separator' },
      { type: 'section', id: 'fin-1', title: 'Fin', level: 3 },
    ]);
  });

  it.each([
    ['Image31 Copie 1', ''],
    ['image', ''],
    ['Image31 Copie 1 Copie 1', 'Image31 Copie 1 Copie 1'],
  ])('an image named %s gets the alt "%s"', (alt, expected) => {
    const [paragraph] = blocks(`<p><img src="a.png" alt="${alt}" width="12" height="0"></p>`, images({ 'a.png': 'personal-image:1' }));
    expect(paragraph).toEqual({ type: 'paragraph', content: [{ type: 'image', resourceId: 'personal-image:1', alt: expected, width: 12 }] });
  });

  it('mostly grey text is a direction', () => {
    const [paragraph] = blocks('<p><span style="color:#888888">Le prêtre se lève</span> ici</p>');
    expect(paragraph).toMatchObject({ role: 'instruction' });
  });
});
