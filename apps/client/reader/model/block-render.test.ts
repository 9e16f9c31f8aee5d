import { describe, expect, it } from 'vitest';
import type { Block } from '../../content/documents';
import { occurrenceIdPrefix, partIdPrefix, renderBlock, renderBlockDocument } from './block-render';

const assets = new Map([
  ['img-1', 'https://files.test/a.png?x=1&y=2'],
  ['lotus', 'blob:app/lotus'],
]);
const PIXEL = 'data:image/png;base64,iVBORw0KGgo=';

describe('block rendering', () => {
  it.each<[string, Block, string]>([
    ['a level-1 section', { type: 'section', id: 'intro', title: 'Introduction', level: 1 }, '<h2 id="part-1-intro" class="doc-section doc-section-1">Introduction</h2>'],
    ['a level-3 section, level written as text', { type: 'section', id: 's', title: 'Fin', level: '3' }, '<h4 id="part-1-s" class="doc-section doc-section-3">Fin</h4>'],
    [
      'a plain paragraph',
      { type: 'paragraph', content: [{ type: 'text', text: 'Om' }, { type: 'break' }, { type: 'text', text: 'tat', tone: 'default' as never }] },
      '<p class="doc-paragraph doc-body doc-align-left">Om<br>tat</p>',
    ],
    [
      'a mantra paragraph with tone and marks',
      { type: 'paragraph', role: 'mantra', align: 'center', content: [{ type: 'text', text: 'ā', tone: 'phonetic', marks: ['bold', 'superscript'] }] },
      '<p class="doc-paragraph doc-mantra doc-align-center"><span class="tone-phonetic mark-bold mark-superscript">ā</span></p>',
    ],
    [
      'a paragraph whose role, align, tone and marks are not ours',
      { type: 'paragraph', role: 'x" onclick="y' as never, align: 'justify' as never, content: [{ type: 'text', text: 't', tone: 'loud' as never, marks: ['blink' as never] }] },
      '<p class="doc-paragraph doc-body doc-align-left">t</p>',
    ],
    [
      'a verse with some of its lines',
      { type: 'verse', original: 'ॐ', transliteration: 'oṃ', source: 'Ṛgveda' },
      '<div class="doc-verse"><p class="doc-source">Ṛgveda</p><p class="doc-original" lang="sa">ॐ</p><p class="doc-transliteration" lang="sa-Latn">oṃ</p></div>',
    ],
    ['an instruction', { type: 'instruction', text: 'Se lever.' }, '<p class="doc-paragraph doc-instruction">Se lever.</p>'],
    ['a note', { type: 'note', text: 'Voir plus loin.' }, '<aside class="doc-note">Voir plus loin.</aside>'],
    ['a separator', { type: 'separator' }, '<hr class="doc-separator">'],
    [
      'a table of blocks',
      { type: 'table', rows: [{ cells: [{ blocks: [{ type: 'section', id: 't', title: 'T', level: 2 }] }, { blocks: [] }] }] },
      '<div class="doc-table-scroll"><table class="doc-table"><tbody><tr><td><h3 id="part-1-t" class="doc-section doc-section-2">T</h3></td><td></td></tr></tbody></table></div>',
    ],
    [
      'ordered and unordered lists',
      { type: 'list', ordered: true, items: [{ blocks: [{ type: 'list', ordered: false, items: [{ blocks: [{ type: 'note', text: 'n' }] }] }] }] },
      '<ol class="doc-list"><li><ul class="doc-list"><li><aside class="doc-note">n</aside></li></ul></li></ol>',
    ],
  ])('%s', (_, block, html) => {
    expect(renderBlock(block, assets, partIdPrefix(0))).toBe(html);
  });

  it.each<[string, Block, string]>([
    [
      'an asset found by reference, with its sizes',
      { type: 'image', resourceId: 'img-1', alt: 'Autel', width: 320, height: 200 },
      '<img class="doc-block-image" src="https://files.test/a.png?x=1&amp;y=2" alt="Autel" width="320" height="200" loading="lazy">',
    ],
    [
      'a captioned image, in a figure',
      { type: 'image', resourceId: 'lotus', alt: '', caption: 'Le lotus', width: 0 },
      '<figure><img class="doc-block-image" src="blob:app/lotus" alt="" loading="lazy"><figcaption>Le lotus</figcaption></figure>',
    ],
    ['an inline data image', { type: 'image', resourceId: PIXEL, alt: 'point' }, `<img class="doc-block-image" src="${PIXEL}" alt="point" loading="lazy">`],
    ['an unknown reference', { type: 'image', resourceId: 'gone', alt: 'Autel', caption: 'x' }, '<span class="doc-missing-image">Image indisponible</span>'],
    ['a data URL of another type', { type: 'image', resourceId: 'data:image/svg+xml;base64,PHN2Zz4=', alt: '' }, '<span class="doc-missing-image">Image indisponible</span>'],
    ['a script URL', { type: 'image', resourceId: 'javascript:alert(1)', alt: '' }, '<span class="doc-missing-image">Image indisponible</span>'],
    [
      'an inline image in a paragraph',
      { type: 'paragraph', content: [{ type: 'text', text: 'Voir ' }, { type: 'image', resourceId: 'lotus', alt: 'lotus' }] },
      '<p class="doc-paragraph doc-body doc-align-left">Voir <img class="doc-inline-image" src="blob:app/lotus" alt="lotus" loading="lazy"></p>',
    ],
  ])('images: %s', (_, block, html) => {
    expect(renderBlock(block, assets)).toBe(html);
  });

  it('keeps a hostile title, id and text inert', () => {
    const html = renderBlockDocument(
      {
        blocks: [
          { type: 'section', id: 'x"><script>`', title: `<script>alert("x")</script> l'eau & co`, level: 1 },
          { type: 'paragraph', content: [{ type: 'text', text: '<img src=x onerror=alert(1)>' }] },
          { type: 'image', resourceId: 'img-1', alt: '" onload="alert(1)' },
        ],
      },
      assets,
    );
    expect(html).toBe(
      '<h2 id="x&quot;&gt;&lt;script&gt;&#096;" class="doc-section doc-section-1">&lt;script&gt;alert(&quot;x&quot;)&lt;/script&gt; l&#039;eau &amp; co</h2>' +
        '<p class="doc-paragraph doc-body doc-align-left">&lt;img src=x onerror=alert(1)&gt;</p>' +
        '<img class="doc-block-image" src="https://files.test/a.png?x=1&amp;y=2" alt="&quot; onload=&quot;alert(1)" loading="lazy">',
    );
  });

  it('renders blocks it does not know, or malformed ones, as nothing', () => {
    const blocks = [{ type: 'video' }, null, 'texte', { type: 'table' }, { type: 'note', text: 'gardé' }] as unknown as Block[];
    expect(renderBlockDocument({ blocks }, assets)).toBe(
      '<div class="doc-table-scroll"><table class="doc-table"><tbody></tbody></table></div><aside class="doc-note">gardé</aside>',
    );
  });

  it('stops at the depth a valid document can reach instead of exhausting the stack', () => {
    let block: Block = { type: 'note', text: 'fond' };
    for (let i = 0; i < 5000; i += 1) block = { type: 'list', ordered: false, items: [{ blocks: [block] }] };
    const html = renderBlock(block, assets);
    expect(html).not.toContain('fond');
    expect(html.startsWith('<ul class="doc-list"><li>')).toBe(true);
  });

  it.each([
    [partIdPrefix(26), 'part-27-intro'],
    [occurrenceIdPrefix(3), 'occ-3-intro'],
    ['', 'intro'],
  ])('prefixes section ids with %j', (prefix, id) => {
    expect(renderBlock({ type: 'section', id: 'intro', title: 'I', level: 1 }, assets, prefix)).toContain(` id="${id}" `);
  });
});
