// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import { replaceSharedAssets, replaceSharedIcons, replaceSharedImages } from './shared-assets-render';

const file = {
  id: 'f1',
  status: 'published' as const,
  version: 1,
  decorative: false,
  storagePath: 'shared/f1.png',
  mimeType: 'image/png',
  sha256: '',
  byteSize: 10,
  width: 32,
  height: 24,
  updatedAt: '',
};

function icon(code: string, fields: Partial<SharedIcon> = {}): SharedIcon {
  return {
    ...file,
    code,
    categoryCode: 'ritual-offerings',
    categoryTranslations: {},
    category: '',
    keywords: {},
    aliases: [],
    tags: [],
    translations: {},
    accessUrl: `https://files.test/${code}.png`,
    ...fields,
  };
}

function image(code: string, fields: Partial<SharedImage> = {}): SharedImage {
  return { ...file, code, kind: 'illustration', category: '', tags: [], translations: {}, accessUrl: `https://files.test/${code}.png`, ...fields };
}

function root(html: string): HTMLElement {
  const main = document.createElement('main');
  main.innerHTML = html;
  return main;
}

describe('shared icons', () => {
  it('shows a found icon with its French texts, size and position classes', () => {
    const main = root('<span data-vm-icon="Lampe à huile" data-vm-icon-size="xlarge" data-vm-icon-position="block">ancien</span>');
    replaceSharedIcons(main, [icon('lampe-a-huile', { translations: { fr: { name: 'Lampe', alt: 'Une lampe allumée' }, en: { name: 'Lamp', alt: 'A lamp' } } })]);
    expect(main.innerHTML).toBe(
      '<span data-vm-icon="Lampe à huile" data-vm-icon-size="xlarge" data-vm-icon-position="block" class="vm-shared-icon vm-shared-icon-xlarge vm-shared-icon-block">' +
        '<img class="vm-shared-icon-image" src="https://files.test/lampe-a-huile.png" loading="lazy" decoding="async" width="32" height="24" alt="Une lampe allumée" title="Lampe"></span>',
    );
  });

  it.each([
    ['English texts when French has none', { translations: { en: { name: 'Lamp', alt: 'A lamp' } } }, { alt: 'A lamp', title: 'Lamp', 'aria-hidden': null }],
    ['the name when no alternative text', { translations: { fr: { name: 'Lampe', alt: '' } } }, { alt: 'Lampe', title: 'Lampe', 'aria-hidden': null }],
    ['the code as title without names', {}, { alt: '', title: 'lampe', 'aria-hidden': null }],
    ['an empty text for a decorative icon', { decorative: true, translations: { fr: { name: 'Lampe', alt: 'Une lampe' } } }, { alt: '', title: 'Lampe', 'aria-hidden': 'true' }],
  ])('uses %s', (_case, fields, expected) => {
    const main = root('<span data-vm-icon="lampe"></span>');
    replaceSharedIcons(main, [icon('lampe', fields)]);
    const img = main.querySelector('img') as HTMLImageElement;
    expect(Object.fromEntries(Object.keys(expected).map((name) => [name, img.getAttribute(name)]))).toEqual(expected);
  });

  it.each([
    ['an unknown code', 'cloche', [icon('lampe')], 'Icône indisponible : cloche', '[cloche]'],
    ['an icon whose file is not signed', 'lampe', [icon('lampe', { accessUrl: undefined })], 'Icône indisponible : lampe', '[lampe]'],
    ['an empty code', ' ', [icon('lampe')], 'Icône indisponible : code absent', '[icône]'],
  ])('marks %s as missing', (_case, code, icons, label, text) => {
    const main = root(`<span data-vm-icon="${code}">x</span>`);
    replaceSharedIcons(main, icons);
    const span = main.firstElementChild as HTMLElement;
    expect([span.className, span.getAttribute('role'), span.getAttribute('aria-label'), span.textContent]).toEqual([
      'vm-shared-icon vm-shared-icon-missing',
      'img',
      label,
      text,
    ]);
  });
});

describe('shared images', () => {
  const lotus = image('lotus', { translations: { fr: { name: 'Lotus', alt: 'Un lotus blanc', caption: '' }, en: { name: 'Lotus', alt: 'A lotus', caption: 'The lotus' } } });

  it('shows a block image, aligned, with the caption of the first language that has one', () => {
    const main = root('<figure data-vm-image="lotus" data-vm-image-size="large" data-vm-image-align="center" data-vm-image-caption="true"></figure>');
    replaceSharedImages(main, [lotus]);
    const figure = main.firstElementChild as HTMLElement;
    expect(figure.className).toBe('vm-shared-image vm-shared-image-large vm-shared-image-block vm-shared-image-center');
    expect(figure.getAttribute('data-vm-image-position')).toBe('block');
    expect(figure.innerHTML).toBe(
      '<img class="vm-shared-image-file" src="https://files.test/lotus.png" loading="lazy" decoding="async" width="32" height="24" alt="Un lotus blanc" title="Lotus"><figcaption>The lotus</figcaption>',
    );
  });

  it('gives an inline image neither alignment nor caption', () => {
    const main = root('<span data-vm-image="lotus" data-vm-image-position="inline" data-vm-image-align="right" data-vm-image-caption="true"></span>');
    replaceSharedImages(main, [lotus]);
    const span = main.firstElementChild as HTMLElement;
    expect(span.className).toBe('vm-shared-image vm-shared-image-inline');
    expect(span.querySelector('figcaption')).toBeNull();
  });

  it.each([
    ['lune', 'Image indisponible : lune', '[image : lune]'],
    ['', 'Image indisponible : code absent', '[image indisponible]'],
  ])('marks the missing image %j', (code, label, text) => {
    const main = root(`<div data-vm-image="${code}" data-vm-image-position="bloc"></div>`);
    replaceSharedImages(main, [lotus]);
    const div = main.firstElementChild as HTMLElement;
    expect([div.className, div.getAttribute('data-vm-image-position'), div.getAttribute('role'), div.getAttribute('aria-label'), div.textContent]).toEqual([
      'vm-shared-image vm-shared-image-block vm-shared-image-missing',
      'block',
      'img',
      label,
      text,
    ]);
  });

  it('resolves icons first, so an element naming both ends with the image', () => {
    const main = root('<span data-vm-icon="lampe"></span><span data-vm-icon="lampe" data-vm-image="lotus" data-vm-image-position="inline"></span>');
    replaceSharedAssets(main, [icon('lampe')], [lotus]);
    expect([...main.querySelectorAll('img')].map((img) => img.className)).toEqual(['vm-shared-icon-image', 'vm-shared-image-file']);
  });
});
