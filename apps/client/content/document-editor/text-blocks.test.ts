// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { validateHtmlDocument } from '../documents';
import { applyOperation, type Operation } from './operations';
import { applyAll, idOf, innerBody, opened } from './document-editor-fixtures';
import { selectionRecord } from './selection';

type Case = readonly [name: string, body: string, selector: string, operations: readonly Operation[], expected: string];


const CASES: readonly Case[] = [
  ['pasted bold runs become one strong', '<p>x</p>', 'p', [{ op: 'edit-text', html: '<b>a</b><b>b</b>' }], '<p><strong>ab</strong></p>'],
  ['a pasted script keeps its text', '<p>x</p>', 'p', [{ op: 'edit-text', html: 'a<script>alert(1)</script>' }], '<p>aalert(1)</p>'],
  ['marks separated by blanks merge with one space', '<p>x</p>', 'p', [{ op: 'edit-text', html: '<em>a</em> <i>b</i>' }], '<p><em>a b</em></p>'],
  [
    'unknown elements give way, attributes are filtered, bare spans unwrapped',
    '<p>x</p>',
    'p',
    [{ op: 'edit-text', html: '<font color="red">a</font><span>b</span><a href="https://x.test" onclick="f()">c</a><a href="#n1">d</a><span class="vm-long-vowel" style="x" data-vm-editor-id="e9">ā</span>' }],
    '<p>ab<a>c</a><a href="#n1">d</a><span class="vm-long-vowel">ā</span></p>',
  ],
  ['a pasted id already used elsewhere goes, a new one stays', '<h2 id="t">T</h2><p>x</p>', 'p', [{ op: 'edit-text', html: '<span id="t">a</span><span id="u">b</span>' }], '<h2 id="t">T</h2><p>a<span id="u">b</span></p>'],
  ['attributed marks do not merge', '<p>x</p>', 'p', [{ op: 'edit-text', html: '<strong class="a">a</strong><strong>b</strong>' }], '<p><strong class="a">a</strong><strong>b</strong></p>'],
  [
    'a semantic type sets the layer and its class, a paragraph always plain too',
    '<p class="vm-mantra" data-vm-layer="iast">a</p>',
    'p',
    [{ op: 'semantic-type', type: 'translation' }],
    '<p class="vm-translation vm-paragraph" data-vm-layer="translation">a</p>',
  ],
  ['normal removes the layer', '<p class="vm-devanagari" data-vm-layer="devanagari">a</p>', 'p', [{ op: 'semantic-type', type: 'normal' }], '<p class="vm-paragraph">a</p>'],
  ['headings take no semantic type', '<h2 id="t">a</h2>', 'h2', [{ op: 'semantic-type', type: 'iast' }], '<h2 id="t">a</h2>'],
  [
    'size and alignment, removed again by their defaults',
    '<p>a</p>',
    'p',
    [
      { op: 'text-size', size: 'large' },
      { op: 'text-alignment', alignment: 'center' },
      { op: 'text-size', size: 'normal' },
    ],
    '<p data-vm-text-align="center">a</p>',
  ],
  ['headings take no text size', '<h2 id="t">a</h2>', 'h2', [{ op: 'text-size', size: 'large' }], '<h2 id="t">a</h2>'],
  [
    'spacing of a table goes on its wrapper',
    '<div class="vm-table-wrap"><table><tbody><tr><td>a</td></tr></tbody></table></div>',
    'table',
    [{ op: 'spacing', edge: 'after', spacing: 'large' }],
    '<div class="vm-table-wrap" data-vm-space-after="large"><table><tbody><tr><td>a</td></tr></tbody></table></div>',
  ],
  ['auto spacing removes it', '<p data-vm-space-before="small">a</p>', 'p', [{ op: 'spacing', edge: 'before', spacing: 'auto' }], '<p>a</p>'],
  [
    'empty paragraphs after a block go, the next text stays',
    '<p>a</p><p> </p><p><br></p><p>b</p><p></p>',
    'p',
    [{ op: 'remove-empty-blocks', edge: 'after' }],
    '<p>a</p><p>b</p><p></p>',
  ],
  ['a media cue is not empty', '<p>a</p><p><span data-vm-play-ref="r"></span></p>', 'p', [{ op: 'remove-empty-blocks', edge: 'after' }], '<p>a</p><p><span data-vm-play-ref="r"></span></p>'],
  ['leading blank lines go', '<p><br> <br>a<br>b<br></p>', 'p', [{ op: 'remove-blank-lines', edge: 'before' }], '<p>a<br>b<br></p>'],
  ['trailing blank lines go', '<p><br>a<br> </p>', 'p', [{ op: 'remove-blank-lines', edge: 'after' }], '<p><br>a</p>'],
  [
    'a level-2 heading made a paragraph and back keeps its id',
    '<h2 id="intro" class="vm-section-title" data-vm-heading="2">Intro</h2>',
    'h2',
    [{ op: 'heading-level', level: 'normal' }, { op: 'heading-level', level: '2' }],
    '<h2 id="intro" class="vm-section-title" data-vm-heading="2">Intro</h2>',
  ],
  [
    'a paragraph made a heading gets a slug id, unique, and loses its presentation',
    '<h2 id="eau-pure">x</h2><p class="vm-mantra" data-vm-layer="iast" data-vm-text-size="large" data-vm-space-after="none">Eau pure !</p>',
    'p',
    [{ op: 'heading-level', level: '1' }],
    '<h2 id="eau-pure">x</h2><h2 class="vm-section-title vm-section-title-major" data-vm-heading="1" id="eau-pure-2">Eau pure !</h2>',
  ],
  [
    'level 3 and document take their tags and classes',
    '<h2 id="a" class="vm-section-title">A</h2><h2 id="b" class="vm-section-title">B</h2>',
    'h2',
    [{ op: 'heading-level', level: '3' }],
    '<h3 id="a" class="vm-section-title vm-section-title-minor" data-vm-heading="3">A</h3><h2 id="b" class="vm-section-title">B</h2>',
  ],
];

describe('text and heading operations', () => {
  it.each(CASES)('%s', (_name, body, selector, operations, expected) => {
    const document = applyAll(body, selector, operations);
    expect(innerBody(document)).toBe(expected);
    expect(validateHtmlDocument(document).errors).toEqual([]);
  });

  it('edits one part of a layered heading', () => {
    const body = '<h2 id="t" data-vm-heading="1"><span class="vm-title-part" data-vm-layer="iast">a</span><span class="vm-title-part" data-vm-layer="translation">b</span></h2>';
    const document = applyAll(body, 'h2', [{ op: 'edit-text', html: '<i>c</i>', partId: 't-p2' }]);
    expect(innerBody(document)).toBe('<h2 id="t" data-vm-heading="1"><span class="vm-title-part" data-vm-layer="iast">a</span><span class="vm-title-part" data-vm-layer="translation"><em>c</em></span></h2>');
    expect(document.sections).toEqual([{ id: 't', title: 'a c', level: 1 }]);
  });

  it('recomputes the title and the table of contents after each operation', () => {
    const body = '<h1 id="doc" class="vm-document-title">Ancien</h1><h2 id="s" data-vm-heading="2"><span class="vm-step-number">1.</span> Étape<a class="vm-note-ref" href="#n">1</a></h2><p>p</p><aside class="vm-endnotes"><h3 id="n">Notes</h3></aside>';
    let document = applyAll(body, 'h1', [{ op: 'edit-text', html: 'Nouveau <b>titre</b>' }]);
    expect(document.title).toBe('Nouveau titre');
    expect(document.sections).toEqual([
      { id: 'doc', title: 'Nouveau titre', level: 1 },
      { id: 's', title: 'Étape', level: 2 },
    ]);
    document = applyOperation(document, idOf(document, 'p'), { op: 'heading-level', level: '3' }).document;
    expect(document.sections.at(-1)).toEqual({ id: 'p', title: 'p', level: 3 });
  });

  it('describes a heading: its level, and its text without step numbers, or its parts', () => {
    const plain = applyAll('<h3 id="a" class="vm-subsection-title"><span class="vm-step-number">2.</span>Offrande</h3>', 'h3', []);
    expect(selectionRecord(plain, idOf(plain, 'h3'))).toMatchObject({ kind: 'heading', label: '2.Offrande', level: '3', parts: [], html: 'Offrande' });
    const layered = applyAll('<h2 id="t" class="vm-section-title-major"><span class="vm-title-part" data-vm-layer="iast">oṃ</span></h2>', 'h2', []);
    expect(selectionRecord(layered, idOf(layered, 'h2'))).toMatchObject({ level: '1', parts: [{ id: 't-p1', layer: 'iast', label: 'oṃ', html: 'oṃ' }], html: null });
  });

  it('a paragraph made the document heading gives the document its title', () => {
    const document = applyAll('<p>Nouveau <b>nom</b></p><h2 id="x">X</h2>', 'p', [{ op: 'heading-level', level: 'document' }]);
    expect(innerBody(document)).toBe('<h1 class="vm-document-title" data-vm-heading="document" id="nouveau-nom">Nouveau <strong>nom</strong></h1><h2 id="x">X</h2>');
    expect([document.title, document.sections[0]]).toEqual(['Nouveau nom', { id: 'nouveau-nom', title: 'Nouveau nom', level: 1 }]);
  });

  it('marks shared assets written into a text so that they can be selected', () => {
    const document = applyAll('<p>x</p>', 'p', [{ op: 'edit-text', html: 'a <span data-vm-icon="om" data-vm-editor-id="e1">i</span>' }]);
    expect(document.bodyHtml).toMatch(/<span data-vm-icon="om" data-vm-editor-id="e-new-[0-9a-f-]{36}" data-vm-editor-kind="image">i<\/span>/);
  });

  it('reads layered titles with the reader’s separators', () => {
    const body =
      '<h2 id="t" data-vm-heading="1"><span class="vm-title-part" data-vm-layer="devanagari">ॐ</span><span class="vm-title-part" data-vm-layer="iast">oṃ</span><span class="vm-title-part" data-vm-layer="translation">Om</span></h2>';
    expect(applyAll(body, 'h2', [{ op: 'text-size', size: 'large' }]).sections).toEqual([{ id: 't', title: 'ॐ – oṃ Om', level: 1 }]);
  });
});
