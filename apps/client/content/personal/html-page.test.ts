// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { normaliseHtmlPage } from './html-page';
import type { ImageMap } from './page';

const parse = (html: string) => new DOMParser().parseFromString(html, 'text/html');
const noImages = (): ImageMap => ({ byPath: new Map(), byKey: new Map() });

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

  it('moves ids and heading slugs off the names of the page’s own members', () => {
    const document = normalise('<div class="vm-document"><h1>Title</h1><p id="getElementById">a</p><h2 id="location">Lieu</h2></div>');
    expect(document.sections.map((section) => section.id)).toEqual(['title-2', 'location-2']);
    expect(document.bodyHtml).toContain('<p id="getElementById-2">a</p>');
  });

  it('gives a page without layers the IAST layer and a default title', () => {
    const document = normalise('<p data-vm-iast-feature="x">a</p>');
    expect(document).toMatchObject({ layers: ['iast'], title: 'Archive', language: 'fr', features: { iastQuillore: true } });
  });
});
