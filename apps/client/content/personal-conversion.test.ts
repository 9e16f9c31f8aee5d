// @vitest-environment happy-dom
import { zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import type { BlockDocument, HtmlDocument } from './documents';
import { convertToBlocks, importPersonalFile, normaliseHtmlPage, type ImageMap, type ImportFile } from './personal-import';

const encoder = new TextEncoder();
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);

function archive(name: string, files: Record<string, Uint8Array | string>): ImportFile {
  const bytes = zipSync(Object.fromEntries(Object.entries(files).map(([path, data]) => [path, typeof data === 'string' ? encoder.encode(data) : data])));
  return { name, type: 'application/zip', size: bytes.byteLength, arrayBuffer: async () => bytes.slice().buffer };
}

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const noImages = (): ImageMap => ({ byPath: new Map(), byKey: new Map() });
const images = (entries: Record<string, string>): ImageMap => ({ byPath: new Map(), byKey: new Map(Object.entries(entries)) });
const blocks = (body: string, map = noImages()) => convertToBlocks(parse(`<html><body>${body}</body></html>`), 'Archive', map).blocks;

describe('archive import', () => {
  it('converts a plain page with two copies of one image into a block text with one asset', async () => {
    const page = '<html lang="sa"><body><h1>Śiva</h1><p><img src="page_files/image001.png" alt="Image31 Copie 1"></p><p><img src="image002.png" alt="Fleur"></p></body></html>';
    const record = await importPersonalFile(
      archive('export/Rituel.zip', { 'rituel.htm': page, 'page_files/image001.png': PNG, 'page_files/image002.png': PNG }),
      'account-1',
    );
    const id = record.assets[0]?.id;
    expect(record.assets).toHaveLength(1);
    expect(id).toMatch(/^personal-image:[0-9a-f]{64}$/);
    expect(record).toMatchObject({ format: 'structured', title: 'Śiva', sourceFilename: 'export/Rituel.zip' });
    const document = record.document as BlockDocument;
    expect(document.language).toBe('sa');
    expect(document.blocks).toEqual([
      { type: 'section', id: 'siva-1', title: 'Śiva', level: 1 },
      { type: 'paragraph', content: [{ type: 'image', resourceId: id, alt: '' }] },
      { type: 'paragraph', content: [{ type: 'image', resourceId: id, alt: 'Fleur' }] },
    ]);
  });

  it('keeps a page in the document vocabulary as HTML, with its images packed', async () => {
    const page = '<html><head><title>Mantra</title></head><body><main class="vm-document"><p class="vm-mantra" data-vm-layer="IAST">om <img src="./img/A.png"></p></main></body></html>';
    const record = await importPersonalFile(archive('a.zip', { 'p.html': page, 'img/a.png': PNG }), 'account-1');
    expect(record.format).toBe('html');
    const document = record.document as HtmlDocument;
    expect(document.layers).toEqual(['iast']);
    expect(document.bodyHtml).toContain(`src="vorameline-asset://${encodeURIComponent(record.assets[0]?.id ?? '')}"`);
  });

  it.each([
    ['an image missing from the archive', '<p><img src="absente.png"></p>', 'Image HTML introuvable dans l’archive : absente.png'],
    ['an image without a source', '<p>a<img></p>', 'Image HTML introuvable dans l’archive : (vide)'],
    ['a page with nothing to read', '<p> </p><header>En-tête</header>', 'Le document « Vide » ne contient aucun bloc importable.'],
  ])('refuses %s and stores nothing', async (_label, body, message) => {
    await expect(importPersonalFile(archive('Vide.zip', { 'x.htm': `<body>${body}</body>` }), 'a')).rejects.toThrow(message);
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

describe('HTML normalisation', () => {
  const normalise = (body: string, map = noImages(), head = '') =>
    normaliseHtmlPage(parse(`<html><head>${head}</head><body>${body}</body></html>`), 'Archive', map);

  it('joins half-verses up to the double daṇḍa', () => {
    const body =
      '<div class="vm-document">' +
      '<p class="vm-mantra" data-vm-layer="iast">a <span class="vm-single-danda">।</span></p>' +
      '<p class="vm-mantra" data-vm-layer="iast">b <span class="vm-single-danda">।</span> 2</p>' +
      '<p class="vm-mantra" data-vm-layer="iast">c <span class="vm-double-danda">॥</span></p>' +
      '<p class="vm-mantra" data-vm-layer="iast">d</p></div>';
    const html = normalise(body).bodyHtml;
    expect(html.match(/<p /g)).toHaveLength(2);
    expect(html.match(/<br>/g)).toHaveLength(2);
  });

  it('sanitises the body and fills in ids, layers, sections and features', () => {
    const body =
      '<div class="vm-document extra" data-vm-theme=" sombre " onclick="x()">' +
      '<h1>Śrī Gaṇeśa <span data-vm-icon="Lotus"></span></h1><h2 id="a b">Deux</h2><h2 id="a-b">Trois</h2>' +
      '<p data-vm-layer="Translation" style="color:red"><font>texte</font><script>alert(1)</script>' +
      '<noscript><img src="absente.png"></noscript><a href="https://exemple.test">lien</a><a href="#note-1">1</a>' +
      '<span data-vm-icon="om"></span><span data-vm-icon="OM"></span></p>' +
      '<div class="vm-heading-icons"></div><section data-vm-icon-size="huge" src="x.png"></section></div>';
    const document = normalise(body, noImages(), '<title> Rituel   du matin </title>');
    const root = parse(document.bodyHtml).body.firstElementChild as Element;
    expect(root.tagName).toBe('MAIN');
    expect(root.getAttribute('class')).toBe('vm-document extra');
    expect(root.getAttribute('data-vm-theme')).toBe('sombre');
    expect(root.hasAttribute('onclick')).toBe(false);
    expect(document.title).toBe('Rituel du matin');
    expect(document.sections).toEqual([
      { id: 'sri-ganesa', title: 'Śrī Gaṇeśa', level: 1 },
      { id: 'a-b', title: 'Deux', level: 2 },
      { id: 'a-b-2', title: 'Trois', level: 2 },
    ]);
    expect(document.layers).toEqual(['translation']);
    expect(document.features).toEqual({ iastQuillore: false, vedicAccents: false, endnotes: true });
    expect(root.querySelectorAll('[data-vm-icon]')).toHaveLength(1);
    expect(root.querySelector('script, noscript, font, .vm-heading-icons, [style], a[href^="https"]')).toBeNull();
    expect(root.querySelector('section')?.attributes).toHaveLength(0);
  });

  it.each([
    ['<span data-vm-icon="!"></span>', 'Code d’icône partagée invalide : !.'],
    ['<span data-vm-image=""></span>', 'Code d’image partagée invalide : (vide).'],
    ['<img src="ailleurs/z.png">', 'Image HTML introuvable dans l’archive : ailleurs/z.png'],
  ])('refuses %s', (markup, message) => {
    expect(() => normalise(`<div class="vm-document"><p>${markup}</p></div>`)).toThrow(message);
  });

  it('finds images by path first, then by file name', () => {
    const map: ImageMap = { byPath: new Map([['img/a.png', 'personal-image:path']]), byKey: new Map([['a.png', 'personal-image:key'], ['b.png', 'personal-image:b']]) };
    const html = normalise('<div class="vm-document"><p><img src="img/./A.png" width="123456"><img src="autre/b.png"></p></div>', map).bodyHtml;
    expect(html).toContain('src="vorameline-asset://personal-image%3Apath"');
    expect(html).toContain('src="vorameline-asset://personal-image%3Ab"');
    expect(html).not.toContain('width');
    expect(html).toContain('loading="lazy"');
  });

  it('gives a page without layers the IAST layer and a default title', () => {
    const document = normalise('<p data-vm-iast-feature="x">a</p>');
    expect(document).toMatchObject({ layers: ['iast'], title: 'Archive', language: 'fr', features: { iastQuillore: true } });
  });
});
