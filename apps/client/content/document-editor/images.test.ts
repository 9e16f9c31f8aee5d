// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { validateHtmlDocument } from '../documents';
import type { Operation } from './operations';
import { applyAll, bodyDocument, idOf, innerBody } from './document-editor-fixtures';
import { selectionRecord } from './selection';
import { openDocument } from './opening';

type Case = readonly [name: string, body: string, selector: string, operations: readonly Operation[], expected: string];


const FIGURE = '<figure data-vm-image="lotus" data-vm-media-size="large" data-vm-image-position="block"></figure>';

const CASES: readonly Case[] = [
  [
    'a block shared image made inline joins the end of the previous paragraph',
    `<p>a</p>${FIGURE}<p>b</p>`,
    'figure',
    [{ op: 'position', position: 'inline' }],
    '<p>a<span data-vm-image="lotus" data-vm-media-size="large" data-vm-image-position="inline"></span></p><p>b</p>',
  ],
  [
    'made block again it becomes a figure right after that paragraph',
    `<p>a</p>${FIGURE}<p>b</p>`,
    'figure',
    [
      { op: 'position', position: 'inline' },
      { op: 'position', position: 'block' },
    ],
    `<p>a</p><figure data-vm-image="lotus" data-vm-media-size="large" data-vm-image-position="block"></figure><p>b</p>`,
  ],
  [
    'without a previous paragraph it starts the next one, spaced from its text',
    `<h2 id="t">T</h2>${FIGURE}<p>b</p>`,
    'figure',
    [{ op: 'position', position: 'inline' }],
    '<h2 id="t">T</h2><p><span data-vm-image="lotus" data-vm-media-size="large" data-vm-image-position="inline"></span> b</p>',
  ],
  [
    'a full asset made inline becomes extra large, and an inline one alone in its paragraph leaves an emptied paragraph behind when made block',
    '<p><span data-vm-image="lotus" data-vm-media-size="full" data-vm-image-position="inline"></span></p><p>b</p>',
    'span',
    [{ op: 'position', position: 'block' }],
    '<figure data-vm-image="lotus" data-vm-media-size="full" data-vm-image-position="block"></figure><p>b</p>',
  ],
  [
    'icons only change their position attribute',
    '<p>a <span data-vm-icon="om" data-vm-media-size="full" data-vm-icon-position="block"></span></p>',
    'span',
    [{ op: 'position', position: 'inline' }],
    '<p>a <span data-vm-icon="om" data-vm-media-size="xlarge" data-vm-icon-position="inline"></span></p>',
  ],
  [
    'a preset drops the custom width, old sizes and a document image’s pixel size',
    '<p><img src="vorameline-asset://a" alt="x" class="vm-image-large" width="20" height="10"></p>',
    'img',
    [{ op: 'size-preset', preset: 'small' }],
    '<p><img src="vorameline-asset://a" alt="x" class="vm-image" data-vm-media-size="small"></p>',
  ],
  ['custom alone changes nothing', `<p>a</p>${FIGURE}`, 'figure', [{ op: 'size-preset', preset: 'custom' }], `<p>a</p>${FIGURE}`],
  [
    'a custom percentage is rounded and capped',
    `<p>a</p>${FIGURE}`,
    'figure',
    [
      { op: 'custom-width', width: 12.3456, unit: 'px' },
      { op: 'custom-width', width: 150, unit: '%' },
    ],
    '<p>a</p><figure data-vm-image="lotus" data-vm-media-size="custom" data-vm-image-position="block" data-vm-media-width="100" data-vm-media-width-unit="%"></figure>',
  ],
  ['a zero width is refused', `<p>a</p>${FIGURE}`, 'figure', [{ op: 'custom-width', width: 0, unit: 'em' }], `<p>a</p>${FIGURE}`],
  [
    'alignment: a class on document images, an attribute on shared images',
    '<p><img src="vorameline-asset://a" alt="" class="vm-image vm-image-left" data-vm-media-size="small"></p>',
    'img',
    [{ op: 'image-alignment', alignment: 'right' }],
    '<p><img src="vorameline-asset://a" alt="" class="vm-image vm-image-right" data-vm-media-size="small"></p>',
  ],
  ['auto alignment of a shared image removes it', '<figure data-vm-image="lotus" data-vm-media-size="large" data-vm-image-align="left"></figure>', 'figure', [{ op: 'image-alignment', alignment: 'auto' }], '<figure data-vm-image="lotus" data-vm-media-size="large"></figure>'],
  ['alternative text is trimmed', '<p><img src="vorameline-asset://a" alt="" class="vm-image" data-vm-media-size="small"></p>', 'img', [{ op: 'alt-text', text: '  Lotus ' }], '<p><img src="vorameline-asset://a" alt="Lotus" class="vm-image" data-vm-media-size="small"></p>'],
  ['removing the last image of a paragraph removes the paragraph', '<p><img src="vorameline-asset://a" alt="" data-vm-media-size="small"></p><p>b</p>', 'img', [{ op: 'remove-image' }], '<p>b</p>'],
  [
    'a file replaces a shared image with the same size and alignment',
    '<figure data-vm-image="lotus" data-vm-media-size="large" data-vm-image-align="center"></figure>',
    'figure',
    [{ op: 'image-file', key: 'editor-image-1 2' }],
    '<img class="vm-image vm-image-center" src="vorameline-asset://editor-image-1%202" alt="" loading="lazy" data-vm-media-size="large">',
  ],
  [
    'a block icon replaced by a file is centred',
    '<p><span data-vm-icon="om" data-vm-media-size="small" data-vm-icon-position="block"></span></p>',
    'span',
    [{ op: 'image-file', key: 'k' }],
    '<p><img class="vm-image vm-image-center" src="vorameline-asset://k" alt="" loading="lazy" data-vm-media-size="small"></p>',
  ],
  [
    'an image alone in its paragraph becomes a block shared image span',
    '<p><img src="vorameline-asset://a" alt="" class="vm-image vm-image-left" data-vm-media-size="small"></p>',
    'img',
    [{ op: 'shared-asset', kind: 'shared-image', code: 'lotus' }],
    '<p><span data-vm-image="lotus" data-vm-image-position="block" data-vm-image-align="left" data-vm-media-size="small"></span></p>',
  ],
  [
    'an image within text becomes an inline icon',
    '<p>a <img src="vorameline-asset://a" alt="" data-vm-media-size="small"> b</p>',
    'img',
    [{ op: 'shared-asset', kind: 'shared-icon', code: 'om' }],
    '<p>a <span data-vm-icon="om" data-vm-icon-position="inline" data-vm-media-size="small"></span> b</p>',
  ],
];

describe('image operations', () => {
  it.each(CASES)('%s', (_name, body, selector, operations, expected) => {
    const document = applyAll(body, selector, operations);
    expect(innerBody(document)).toBe(expected);
    expect(validateHtmlDocument(document).errors).toEqual([]);
  });
});

describe('opening a document', () => {
  const MIGRATIONS: readonly [string, string, string][] = [
    ['an illustration icon', '<p><span data-vm-icon="om" data-vm-icon-size="large" data-vm-media-scale="illustration">x</span></p>', 'data-vm-media-size="custom" data-vm-media-width="12" data-vm-media-width-unit="em"'],
    ['an icon of no size', '<p><span data-vm-icon="om">x</span></p>', 'data-vm-media-width="2.1"'],
    ['a small shared image', '<figure data-vm-image="lotus" data-vm-image-size="small"></figure>', 'data-vm-media-width="14"'],
    ['an extra large illustration', '<figure data-vm-image="lotus" data-vm-image-size="xlarge" data-vm-media-scale="illustration"></figure>', 'data-vm-media-width="18"'],
    ['a document image', '<p><img src="vorameline-asset://a" alt="" class="vm-image vm-image-xlarge" width="30">t</p>', 'class="vm-image" data-vm-media-size="custom" data-vm-media-width="28"'],
    ['a full shared image', '<figure data-vm-image="lotus" data-vm-image-size="full"></figure>', '<figure data-vm-image="lotus" data-vm-media-size="full"></figure>'],
  ];
  it.each(MIGRATIONS)('migrates the size of %s', (_name, body, expected) => {
    const closed = innerBody(openDocument(bodyDocument(body)));
    expect(closed).toContain(expected);
    expect(closed).not.toMatch(/data-vm-(icon|image)-size|media-scale|vm-image-xlarge|width="30"/);
  });

  it('keeps a size preset as it is', () => {
    const body = '<figure data-vm-image="lotus" data-vm-media-size="small"></figure>';
    expect(innerBody(openDocument(bodyDocument(body)))).toBe(body);
  });

  it('moves spacing from an image to a figure without spacing only', () => {
    const body =
      '<figure><img src="vorameline-asset://a" alt="" data-vm-media-size="small" data-vm-space-after="large"></figure><figure data-vm-space-before="none"><img src="vorameline-asset://b" alt="" data-vm-media-size="small" data-vm-space-after="large"></figure>';
    expect(innerBody(openDocument(bodyDocument(body)))).toBe(
      '<figure data-vm-space-after="large"><img src="vorameline-asset://a" alt="" data-vm-media-size="small"></figure><figure data-vm-space-before="none"><img src="vorameline-asset://b" alt="" data-vm-media-size="small" data-vm-space-after="large"></figure>',
    );
  });

  it('unwraps wrappers holding only inline shared assets, and normalises inline formatting', () => {
    const body = '<div class="vm-media"> <span data-vm-icon="om" data-vm-media-size="small"></span><br></div><p class="vm-paragraph"><b>a</b><b>b</b><span>c</span></p>';
    expect(innerBody(openDocument(bodyDocument(body)))).toBe(' <span data-vm-icon="om" data-vm-media-size="small"></span><br><p class="vm-paragraph"><strong>ab</strong>c</p>');
  });

  it('marks editable elements in document order, outside the endnotes', () => {
    const document = openDocument(
      bodyDocument(
        '<h1 id="d">D</h1><h2 id="h"><span class="vm-title-part">a</span><span class="vm-title-part">b</span></h2><table><tbody><tr><td><p>c</p></td></tr></tbody></table><ul><li>l</li></ul><aside class="vm-endnotes"><p>n</p></aside>',
      ),
    );
    const marks = [...document.bodyHtml.matchAll(/<(\w+)[^>]*data-vm-editor-id="(\w+)" data-vm-editor-kind="(\w+)"/g)].map((match) => match.slice(1).join(':'));
    expect(marks).toEqual(['h1:e1:heading', 'h2:e2:heading', 'table:e3:table', 'td:e4:cell', 'p:e5:text', 'li:e6:text']);
    expect(document.bodyHtml).toContain('data-vm-editor-part-id="h-p2"');
    expect(innerBody(document)).not.toContain('data-vm-editor');
  });
});

describe('image records for the inspector', () => {
  it.each([
    ['<p>a <span data-vm-icon="" data-vm-media-size="small"></span></p>', 'span', { source: 'shared-icon', label: 'Icône · sans code', alignment: 'auto', position: 'inline', alt: null }],
    ['<figure data-vm-image="lotus" data-vm-media-size="custom" data-vm-media-width="40" data-vm-media-width-unit="%" data-vm-image-align="right"></figure>', 'figure', { source: 'shared-image', label: 'Image partagée · lotus', size: 'custom', customWidth: 40, customUnit: '%', alignment: 'right', position: 'block' }],
    ['<p><img src="vorameline-asset://a" alt="" class="vm-image vm-image-center" data-vm-media-size="large"></p>', 'img', { source: 'document', label: 'Image du document', size: 'large', customWidth: null, alignment: 'center', alt: '', position: null }],
    ['<p><img src="vorameline-asset://a" alt="Lotus" data-vm-media-size="custom" data-vm-media-width="3"></p>', 'img', { label: 'Lotus', customWidth: 3, customUnit: 'em' }],
  ] as const)('%s', (body, selector, expected) => {
    const document = openDocument(bodyDocument(body));
    expect(selectionRecord(document, idOf(document, selector))).toMatchObject({ kind: 'image', ...expected });
  });
});
