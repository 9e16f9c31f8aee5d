import { describe, expect, it } from 'vitest';
import {
  documentLayers,
  documentText,
  imageReferences,
  isHtmlDocument,
  isNewerDocument,
  tableOfContents,
  validateBlockDocument,
  validateDocument,
  validateHtmlDocument,
  type BlockDocument,
  type HtmlDocument,
} from './documents';

const blockDocument: BlockDocument = {
  schema: 'vorameline.document',
  version: 1,
  language: 'fr',
  title: 'Rudrābhiṣekam',
  blocks: [
    { type: 'section', id: 'purvanga-1', title: 'Pūrvāṅga', level: 1 },
    {
      type: 'paragraph',
      role: 'mantra',
      content: [
        { type: 'text', text: '  oṃ namaḥ ', tone: 'phonetic' },
        { type: 'break' },
        { type: 'text', text: 'śivāya', marks: ['bold'] },
        { type: 'image', resourceId: 'image:aa', alt: 'ignored inline alt' },
      ],
    },
    { type: 'verse', original: 'ॐ नमः शिवाय', source: 'Yajurveda', translation: 'Hommage à Śiva' },
    {
      type: 'table',
      rows: [{ cells: [{ blocks: [{ type: 'note', text: 'Note\n\tde cellule' }] }, { blocks: [] }] }],
    },
    { type: 'section', id: 'nyasa-2', title: 'Nyāsa', level: '2' },
    { type: 'list', ordered: false, items: [{ blocks: [{ type: 'image', resourceId: 'image:bb', alt: 'Kalaśa', caption: 'Le vase' }] }] },
    { type: 'separator' },
    { type: 'instruction', text: 'Verser l’eau.' },
  ],
  optionGroups: [
    { id: 'closing', label: 'Clôture', cardinality: 'zero_or_one', choices: [{ id: 'arati', label: 'Ārati' }] },
  ],
};

const htmlDocument: HtmlDocument = {
  schema: 'vorameline.html-document',
  version: 1,
  format: 'vorameline-html-v1',
  language: 'fr',
  title: 'Gaṇeśa',
  bodyHtml:
    '<main class="vm-document"><h1 id="t" class="vm-document-title">Gaṇeśa</h1>' +
    '<p class="vm-devanagari" data-vm-layer="devanagari">&#x915;&#X916;</p>' +
    '<p data-vm-layer="translation">L&#039;offrande&nbsp;&AMP; la louange<br>suite</p>' +
    '<img src="vorameline-asset://image%3Acc" alt="x"><img src="vorameline-asset://image%3Acc">' +
    '<img src="data:image/png;base64,AAAA"><img src="vorameline-asset://%E0%A4"><img src="vorameline-asset://image:dd">' +
    '</main>',
  layers: ['devanagari', 'translation'],
  features: { iastQuillore: false, vedicAccents: false, endnotes: false },
  sections: [{ id: 't', title: 'Gaṇeśa', level: 1 }],
};

/** A paragraph wrapped in `tables` tables, each holding the next in its only cell. */
function nested(tables: number): unknown {
  let block: unknown = { type: 'paragraph', content: [{ type: 'break' }] };
  for (let i = 0; i < tables; i += 1) block = { type: 'table', rows: [{ cells: [{ blocks: [block] }] }] };
  return { ...blockDocument, blocks: [block] };
}

describe('recognition', () => {
  it.each<[string, unknown, boolean]>([
    ['an HTML document', htmlDocument, true],
    ['a block document', blockDocument, false],
    ['a later HTML version', { ...htmlDocument, version: 2 }, false],
    ['another format', { ...htmlDocument, format: 'html' }, false],
    ['a version written as text', { ...htmlDocument, version: '1' }, false],
    ['null', null, false],
  ])('%s', (_name, value, expected) => {
    expect(isHtmlDocument(value)).toBe(expected);
  });

  it.each<[unknown, boolean]>([
    [{ schema: 'vorameline.document', version: 2 }, true],
    [{ schema: 'vorameline.html-document', version: '3' }, true],
    [{ schema: 'vorameline.document', version: 1 }, false],
    [{ schema: 'other.document', version: 2 }, false],
    [{ schema: 'vorameline.document', version: 'two' }, false],
    [[], false],
  ])('%j is newer: %s', (value, expected) => {
    expect(isNewerDocument(value)).toBe(expected);
  });
});

describe('block validation', () => {
  it('accepts a document using every block kind', () => {
    expect(validateDocument(blockDocument)).toEqual({ valid: true, errors: [] });
  });

  it.each<[string, unknown]>([
    ['a section whose level is the text "2"', { type: 'section', id: 's', title: 'S', level: '2' }],
    ['a paragraph holding only a break', { type: 'paragraph', content: [{ type: 'break' }] }],
    ['a table cell without blocks', { type: 'table', rows: [{ cells: [{ blocks: [] }] }] }],
    ['a list item without blocks', { type: 'list', ordered: true, items: [{ blocks: [] }] }],
    ['an image with an empty alt', { type: 'image', resourceId: 'data:image/png;base64,AAAA', alt: '' }],
  ])('accepts %s', (_name, block) => {
    expect(validateBlockDocument({ ...blockDocument, blocks: [block] })).toEqual({ valid: true, errors: [] });
  });

  it.each([
    [32, true],
    [33, false],
  ])('a block nested %i levels deep is accepted: %s', (depth, valid) => {
    const label = `Bloc 1${', cellule 1.1, bloc 1'.repeat(depth)}`;
    expect(validateDocument(nested(depth))).toEqual(
      valid ? { valid: true, errors: [] } : { valid: false, errors: [`${label} est imbriqué trop profondément.`] },
    );
  });

  it.each<[unknown, string[]]>([
    [[blockDocument], ['Le document doit être un objet.']],
    ['texte', ['Le document doit être un objet.']],
    [
      { schema: 'vorameline.html-document', version: 2, format: 'vorameline-html-v1', language: 'fr', title: 'T', bodyHtml: '<p>x</p>' },
      ['Schéma inconnu.', 'Version de document inconnue.', 'Le document doit contenir au moins un bloc.'],
    ],
    [
      { schema: 'vorameline.document', version: 1, language: ' ', title: 3, blocks: [], optionGroups: {} },
      [
        'La langue est obligatoire.',
        'Le titre est obligatoire.',
        'Le document doit contenir au moins un bloc.',
        'Les groupes d’options doivent former une liste.',
      ],
    ],
  ])('refuses the document %j', (value, errors) => {
    expect(validateDocument(value)).toEqual({ valid: false, errors });
  });

  it.each<[string, unknown, string]>([
    ['not an object', 'x', 'Bloc 1 invalide.'],
    ['a blank type', { type: ' ' }, 'Bloc 1 invalide.'],
    ['a section of level 4', { type: 'section', id: 's', title: 'S', level: 4 }, 'Bloc 1 : section invalide.'],
    ['a section of level true', { type: 'section', id: 's', title: 'S', level: true }, 'Bloc 1 : section invalide.'],
    ['a section without id', { type: 'section', id: '', title: 'S', level: 1 }, 'Bloc 1 : section invalide.'],
    ['an empty paragraph', { type: 'paragraph', content: [] }, 'Bloc 1 : paragraphe vide.'],
    ['an inline that is not an object', { type: 'paragraph', content: [null] }, 'Bloc 1, élément 1 invalide.'],
    ['a text without text', { type: 'paragraph', content: [{ type: 'text', text: 5 }] }, 'Bloc 1, élément 1 : texte invalide.'],
    ['an inline image without alt', { type: 'paragraph', content: [{ type: 'image', resourceId: 'i' }] }, 'Bloc 1, élément 1 : image invalide.'],
    ['an unknown inline', { type: 'paragraph', content: [{ type: 'link' }] }, 'Bloc 1, élément 1 : type « link » inconnu.'],
    ['a blank verse', { type: 'verse', original: ' ' }, 'Bloc 1 : vers vide.'],
    ['a blank instruction', { type: 'instruction', text: '' }, 'Bloc 1 : texte vide.'],
    ['a note without text', { type: 'note' }, 'Bloc 1 : texte vide.'],
    ['an image without resource', { type: 'image', resourceId: ' ', alt: '' }, 'Bloc 1 : image invalide.'],
    ['an empty table', { type: 'table', rows: [] }, 'Bloc 1 : tableau vide.'],
    ['a row without cells', { type: 'table', rows: [{ cells: [] }] }, 'Bloc 1, ligne 1 invalide.'],
    ['a cell without blocks', { type: 'table', rows: [{ cells: [{ blocks: [] }, {}] }] }, 'Bloc 1, cellule 1.2 invalide.'],
    ['a list not saying if ordered', { type: 'list', items: [{ blocks: [] }] }, 'Bloc 1 : liste invalide.'],
    ['a list item without blocks', { type: 'list', ordered: true, items: [{ blocks: [] }, 'x'] }, 'Bloc 1, élément de liste 2 invalide.'],
    ['a bad block in a list', { type: 'list', ordered: true, items: [{ blocks: [{ type: 'verse' }] }] }, 'Bloc 1, élément de liste 1, bloc 1 : vers vide.'],
    ['an unknown block', { type: 'video' }, 'Bloc 1 : type « video » inconnu.'],
  ])('refuses %s', (_name, block, message) => {
    expect(validateBlockDocument({ ...blockDocument, blocks: [block] })).toEqual({ valid: false, errors: [message] });
  });

  it('labels blocks by position and keeps the order of detection', () => {
    const blocks = [{ type: 'separator' }, { type: 'table', rows: [{ cells: [{ blocks: [{ type: 'x' }, { type: 'note' }] }] }, 3] }];
    expect(validateBlockDocument({ ...blockDocument, blocks }).errors).toEqual([
      'Bloc 2, cellule 1.1, bloc 1 : type « x » inconnu.',
      'Bloc 2, cellule 1.1, bloc 2 : texte vide.',
      'Bloc 2, ligne 2 invalide.',
    ]);
  });
});

describe('HTML validation', () => {
  it('accepts a complete document', () => {
    expect(validateDocument(htmlDocument)).toEqual({ valid: true, errors: [] });
  });

  it.each<[string, unknown, string[]]>([
    ['not an object', null, ['Le document HTML doit être un objet.']],
    [
      'a record of another kind',
      { ...htmlDocument, schema: 'x', version: 2, format: 'y', language: '', title: ' ', bodyHtml: '' },
      [
        'Schéma de document HTML inconnu.',
        'Version de document HTML inconnue.',
        'Format HTML Vorameline inconnu.',
        'La langue est obligatoire.',
        'Le titre est obligatoire.',
        'Le corps HTML est vide.',
      ],
    ],
    ['no layer', { ...htmlDocument, layers: [] }, ['Le document doit déclarer au moins une couche de contenu.']],
    ['a layer id in capitals', { ...htmlDocument, layers: ['devanagari', 'IAST'] }, ['Identifiant de couche invalide : IAST.']],
    [
      'bad and repeated layers',
      { ...htmlDocument, layers: ['iast', 7, 'iast', '1x', 'iast'] },
      [
        'Identifiant de couche invalide : 7.',
        'Couche de contenu dupliquée : iast.',
        'Identifiant de couche invalide : 1x.',
        'Couche de contenu dupliquée : iast.',
      ],
    ],
    ['a missing flag', { ...htmlDocument, features: { iastQuillore: true, vedicAccents: false } }, ['Les fonctionnalités du document HTML sont invalides.']],
    ['no sections list', { ...htmlDocument, sections: {} }, ['Le sommaire du document HTML est invalide.']],
    [
      'bad and repeated sections',
      {
        ...htmlDocument,
        sections: [
          { id: 'a', title: 'A', level: 1 },
          { id: 'b', title: 'B', level: 4 },
          { id: 'c', title: ' ', level: 2 },
          { id: 'a', title: 'A again', level: 3 },
          'x',
        ],
      },
      ['Titre 2 invalide.', 'Titre 3 invalide.', 'Identifiant de titre dupliqué : a.', 'Titre 5 invalide.'],
    ],
    [
      'a bad option group',
      { ...htmlDocument, optionGroups: [{ id: 'g1', label: 'G', cardinality: 'many', choices: [] }] },
      ['Groupe d’options 1 : au moins un choix est obligatoire.'],
    ],
  ])('refuses %s', (_name, value, errors) => {
    expect(validateHtmlDocument(value)).toEqual({ valid: false, errors });
  });
});

describe('documentText', () => {
  it('reads a block document in order, skipping inline images and separators', () => {
    expect(documentText(blockDocument)).toBe(
      'Rudrābhiṣekam Pūrvāṅga oṃ namaḥ śivāya Yajurveda ॐ नमः शिवाय Hommage à Śiva Note de cellule ' +
        'Nyāsa Kalaśa Le vase Verser l’eau.',
    );
  });

  it('reads an HTML body with its references decoded', () => {
    expect(documentText(htmlDocument)).toBe('Gaṇeśa Gaṇeśa कख L\'offrande & la louange suite');
  });

  it.each<[string, string]>([
    ['<p>&#x915;</p>', 'क'],
    ['<p>&#039;&#39;&apos;&APOS;</p>', "''''"],
    ['<p>&amp;lt;b&amp;gt;</p>', '&lt;b&gt;'],
    ['<p>&lt;script&gt;x&lt;/script&gt;</p>', '<script>x</script>'],
    ['<p>&#2325;&#x0915;&QUOT;&Nbsp;x</p>', 'कक" x'],
    ['<p>&eacute; &#0; &#x110000; &#xD800;</p>', '&eacute; &#0; &#x110000; &#xD800;'],
    ['<p>a</p><script>var s = "<p>hidden</p>";</script><STYLE>p{}</STYLE ><p>b</p>', 'a b'],
    ['<p>a<!-- <p>hidden</p> -->b<!DOCTYPE html>c</p>', 'a b c'],
    ['<p>x < y and y>z</p>', 'x < y and y>z'],
    ['<p title="a > b">t</p>', 't'],
    ['<p>one</p><p', 'one <p'],
    ['<p>open<script>never closed', 'open'],
  ])('reads %s as %j', (bodyHtml, text) => {
    expect(documentText({ ...htmlDocument, title: ' ', bodyHtml })).toBe(text);
  });

  it('is empty for something that is not a document', () => {
    expect(documentText('texte')).toBe('');
  });
});

describe('accessors', () => {
  it('lists the top-level sections of a block document, a text level read as a number', () => {
    expect(tableOfContents(blockDocument)).toEqual([
      { id: 'purvanga-1', title: 'Pūrvāṅga', level: 1 },
      { id: 'nyasa-2', title: 'Nyāsa', level: 2 },
    ]);
  });

  it('gives the declared sections and layers of an HTML document, no layer for a block one', () => {
    expect(tableOfContents(htmlDocument)).toEqual(htmlDocument.sections);
    expect(documentLayers(htmlDocument)).toEqual(['devanagari', 'translation']);
    expect(documentLayers(blockDocument)).toEqual([]);
  });

  it('lists the image references of a block document anywhere in the tree, once each', () => {
    const withRepeat = { ...blockDocument, blocks: [...blockDocument.blocks, { type: 'image', resourceId: 'image:aa', alt: '' }] };
    expect(imageReferences(withRepeat)).toEqual(['image:aa', 'image:bb']);
  });

  it('lists the packed images of an HTML document, decoded, skipping data URLs and undecodable ids', () => {
    expect(imageReferences(htmlDocument)).toEqual(['image:cc', 'image:dd']);
  });

  it.each<[string, string[]]>([
    ['<img alt="a > b" src="vorameline-asset://one">', ['one']],
    ["<IMG SRC='vorameline-asset://two' src=\"vorameline-asset://ignored\">", ['two']],
    ['<img src=vorameline-asset://three />', ['three']],
    ['<img src=vorameline-asset://four/>', ['four/']],
    ['<img src="vorameline-asset://a&amp;b">', ['a&b']],
    ['<img data-src="vorameline-asset://no"><a src="vorameline-asset://no">', []],
    ['<script><img src="vorameline-asset://no"></script><!-- <img src="vorameline-asset://no"> -->', []],
    ['<img src="vorameline-asset://">', []],
  ])('reads the packed images of %s', (bodyHtml, expected) => {
    expect(imageReferences({ ...htmlDocument, bodyHtml })).toEqual(expected);
  });

  it('walks a very deep value without exhausting the stack', () => {
    let value: unknown = { resourceId: 'deep' };
    for (let i = 0; i < 100_000; i += 1) value = [value];
    expect(imageReferences({ blocks: value })).toEqual(['deep']);
  });
});
