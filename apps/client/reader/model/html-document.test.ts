// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { prepareHtmlDocument, renderDocument } from './html-document';
import { htmlDocumentOf } from '../../testing/long-document';

const none = new Map<string, string>();

function prepared(body: string, assets: ReadonlyMap<string, string> = none, prefix = ''): HTMLElement {
  const host = document.createElement('div');
  host.innerHTML = prepareHtmlDocument(body, assets, prefix);
  return host.firstElementChild as HTMLElement;
}

const htmlDocument = (bodyHtml: string) => htmlDocumentOf(bodyHtml);

describe('HTML document preparation', () => {
  it('prefixes every id and rewrites only the links to ids that exist', () => {
    const root = prepared('<main id="doc"><h2 id="s1">Un</h2><a href="#s1">a</a><a href="#ailleurs">b</a><a href="#doc">c</a></main>', none, 'part-2-');
    expect(root.id).toBe('part-2-doc');
    expect(root.querySelector('h2')?.id).toBe('part-2-s1');
    expect([...root.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual(['#part-2-s1', '#ailleurs', '#part-2-doc']);
  });

  it('keeps ids as they are without a prefix', () => {
    expect(prepared('<main><h2 id="s1">Un</h2><a href="#s1">a</a></main>').innerHTML).toBe('<h2 id="s1">Un</h2><a href="#s1">a</a>');
  });

  it('resolves packed images by their decoded id and shows a labelled placeholder for a missing one', () => {
    const root = prepared(
      '<main><img src="vorameline-asset://lotus%20bleu" alt="Lotus"><img src="vorameline-asset://absent" alt="Le mudrā"><img src="vorameline-asset://" alt=" "></main>',
      new Map([['lotus bleu', 'https://files.test/lotus.png']]),
    );
    expect(root.querySelector('img')?.getAttribute('src')).toBe('https://files.test/lotus.png');
    const [missing, blank] = root.querySelectorAll('span.vm-missing-image');
    expect(missing?.outerHTML).toBe('<span class="vm-missing-image" role="img" data-vm-missing-asset="absent" aria-label="Le mudrā">Le mudrā</span>');
    expect(blank?.getAttribute('data-vm-missing-asset')).toBe('vorameline-asset://');
    expect(blank?.textContent).toBe('Image indisponible');
  });

  it.each([
    ['a width in percent, centred', 'data-vm-table-width="80" data-vm-table-align="center"', { width: '80%', maxWidth: '100%', marginLeft: 'auto', marginRight: 'auto' }],
    ['a width in pixels, pushed right', 'data-vm-table-width="320" data-vm-table-width-unit="px" data-vm-table-align="right"', { width: '320px', marginLeft: 'auto', marginRight: '0px' }],
    ['a negative width', 'data-vm-table-width="-5"', { width: '' }],
  ])('lays out a table with %s', (_case, attributes, expected) => {
    const table = prepared(`<main><table ${attributes}><tbody><tr><td>a</td></tr></tbody></table></main>`).querySelector('table') as HTMLElement;
    expect(table.style).toMatchObject(expected);
  });

  it('gives columns their widths and then fixes the table layout', () => {
    const table = prepared(
      '<main><table><colgroup><col data-vm-column-width="62"><col data-vm-column-width="120" data-vm-column-width-unit="px"></colgroup><tbody><tr><td>a</td><td>b</td></tr></tbody></table></main>',
    ).querySelector('table') as HTMLElement;
    expect([...table.querySelectorAll('col')].map((col) => (col as HTMLElement).style.width)).toEqual(['62%', '120px']);
    expect(table.style.tableLayout).toBe('fixed');
  });

  it.each([
    ['<img data-vm-media-size="custom" data-vm-media-width="150" data-vm-media-width-unit="%" alt="">', { width: '100%', maxWidth: '100%', height: 'auto' }],
    ['<span data-vm-icon="lampe" data-vm-media-size="custom" data-vm-media-width="2.5"></span>', { width: '2.5em', maxWidth: '100%', height: '' }],
    ['<span data-vm-image="lotus" data-vm-media-size="custom" data-vm-media-width="40" data-vm-media-width-unit="px"></span>', { width: '40px', height: 'auto' }],
    ['<img data-vm-media-size="custom" data-vm-media-width="0" alt="">', { width: '' }],
    ['<img data-vm-media-size="large" data-vm-media-width="40" alt="">', { width: '' }],
  ])('sizes custom media: %s', (markup, expected) => {
    expect((prepared(`<main>${markup}</main>`).firstElementChild as HTMLElement).style).toMatchObject(expected);
  });

  it.each([
    ['text without an element', 'juste du texte', ''],
    ['head matter before the root', '<title>T</title><style>p{}</style><main>Om</main><p>après</p>', '<div>Om</div>'],
  ])('takes the first element of a body with %s', (_case, body, html) => {
    expect(prepareHtmlDocument(body, none)).toBe(html);
  });

  it('renders either form of document', () => {
    expect(renderDocument(htmlDocument('<main class="vm-document"><h2 id="a">Un</h2></main>'), none, 'p-')).toBe('<div class="vm-document"><h2 id="p-a">Un</h2></div>');
    expect(renderDocument({ schema: 'vorameline.document', version: 1, language: 'fr', title: 'T', blocks: [{ type: 'section', id: 'a', level: 1, title: 'Un' }] }, none, 'p-')).toBe(
      '<h2 id="p-a" class="doc-section doc-section-1">Un</h2>',
    );
  });
});

describe('markup that could run', () => {
  const hostile =
    '<main onclick="steal()"><p>Texte &lt;script&gt;alert(1)&lt;/script&gt;</p><script>alert(1)</script><style>body{display:none}</style>' +
    '<iframe srcdoc="&lt;script&gt;alert(1)&lt;/script&gt;"></iframe><object data="x.swf"></object><embed src="x.swf">' +
    '<img src="x" onerror="alert(1)" alt="a"><a href="javascript:alert(1)">lien</a><a href=" JaVa&#x09;script:alert(1)">lien</a>' +
    '<a href="data:text/html;base64,PHNjcmlwdD4=">d</a><img src="data:image/svg+xml;base64,PHN2Zz4=" alt="s">' +
    '<img src="data:image/png;base64,iVBORw0KGgo=" alt="p"><p style="background:url(https://track.test)">s</p><svg><script>alert(1)</script></svg></main>';

  it('drops elements, handlers and URLs that could run, and keeps the text and the still images', () => {
    const root = prepared(hostile);
    expect(root.querySelectorAll('script, style, iframe, object, embed, svg')).toHaveLength(0);
    for (const element of [root, ...root.querySelectorAll('*')]) {
      expect(element.getAttributeNames().filter((name) => name.startsWith('on') || name === 'style')).toEqual([]);
    }
    expect([...root.querySelectorAll('a')].map((a) => a.getAttribute('href'))).toEqual([null, null, null]);
    expect([...root.querySelectorAll('img')].map((img) => img.getAttribute('src'))).toEqual(['x', null, 'data:image/png;base64,iVBORw0KGgo=']);
    expect(root.querySelector('p')?.textContent).toBe('Texte <script>alert(1)</script>');
  });

  it('gives nothing when the body is itself a dropped element', () => {
    expect(prepareHtmlDocument('<iframe srcdoc="x"></iframe>', none)).toBe('');
  });
});

describe('names a document may not take', () => {
  // Each shown unprefixed, as a lone document is; a name or id that reached the page would replace
  // the document's or window's own member, and the page's calls to it would throw.
  it.each([
    ['an image named after a document method', '<img name="getElementById" alt="">'],
    ['an anchor named after a document method', '<a name="createElementNS">a</a>'],
    ['ids of document members', '<p id="createElementNS">a</p><span id="cookie">b</span><div id="location">c</div>'],
    ['ids of window members', '<p id="addEventListener">a</p><img id="setTimeout" alt=""><span id="toString">t</span>'],
    ['attributes outside the body format', '<p name="x" form="f" is="x-p" nonce="n" tabindex="1" contenteditable="true" draggable="true" accesskey="k">a</p>'],
  ])('%s: none survives', (_case, body) => {
    const root = prepared(`<main class="vm-document" id="doc">${body}</main>`);
    const elements = [root, ...root.querySelectorAll('*')];
    expect(elements.filter((element) => element.hasAttribute('name')).map((element) => element.localName)).toEqual([]);
    expect(elements.flatMap((element) => (element.id !== '' && (element.id in document || element.id in window) ? [element.id] : []))).toEqual([]);
    const foreign = /^(?:form|is|nonce|tabindex|contenteditable|draggable|accesskey)$/;
    expect(elements.flatMap((element) => element.getAttributeNames().filter((name) => foreign.test(name)))).toEqual([]);
    expect(root.id).toBe('doc');
    expect(typeof document.getElementById).toBe('function');
  });
});
