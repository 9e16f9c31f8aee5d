// @vitest-environment happy-dom
import { afterEach, describe, expect, it } from 'vitest';
import { applyLayers, markNoteCalls, nestHeadings, numberSteps, prepareImages, separateTitleParts, visibleHeadingIds, wrapTables } from './post-process';

afterEach(() => {
  document.body.replaceChildren();
});

/** A part as the view shows it, on the page (ids are unique page-wide). */
function part(html: string): HTMLElement {
  const div = document.createElement('div');
  div.className = 'structured-document native-html-document';
  div.innerHTML = html;
  document.body.append(div);
  return div;
}

const hiddenLayers = (root: Element) => [...root.querySelectorAll('[data-vm-layer][hidden]')].map((element) => element.getAttribute('data-vm-layer'));

describe('layers', () => {
  it('hides explanations and shows every other layer when the reading chose nothing', () => {
    const root = part('<p data-vm-layer="explanation">e</p><p data-vm-layer="iast">i</p><p data-vm-layer="commentaire">c</p>');
    applyLayers(root, {});
    expect(hiddenLayers(root)).toEqual(['explanation']);
    applyLayers(root, { explanation: true, iast: false });
    expect(hiddenLayers(root)).toEqual(['iast']);
  });

  it('marks the language of the Sanskrit layers, whether shown or not', () => {
    const root = part('<h1><span data-vm-layer="devanagari">ॐ</span><span data-vm-layer="iast">oṃ</span></h1><p data-vm-layer="translation">Om</p>');
    applyLayers(root, { devanagari: false });
    expect([...root.querySelectorAll('[data-vm-layer]')].map((element) => element.getAttribute('lang'))).toEqual(['sa', 'sa-Latn', null]);
  });

  it('leaves block documents alone', () => {
    const div = document.createElement('div');
    div.className = 'structured-document';
    div.innerHTML = '<p data-vm-layer="iast">i</p>';
    applyLayers(div, { iast: false });
    expect(hiddenLayers(div)).toEqual([]);
  });
});

describe('title separators', () => {
  const title = (parts: string) => part(`<h2 class="vm-section-title">${parts}</h2>`);
  const shown = (root: Element) => (root.querySelector('h2') as HTMLElement).textContent;
  const titleParts = '<span class="vm-title-part" data-vm-layer="iast">Gaṇeśa</span><span class="vm-title-part" data-vm-layer="devanagari">गणेश</span><span class="vm-title-part" data-vm-layer="translation">Le seigneur</span>';

  it.each([
    ['every layer shown', {}, 'Gaṇeśa – गणेशLe seigneur'],
    ['the translation hidden', { translation: false }, 'Gaṇeśa – गणेशLe seigneur'],
    ['IAST hidden', { iast: false }, 'GaṇeśaगणेशLe seigneur'],
  ])('separates the title parts with %s', (_case, layers, text) => {
    const root = title(titleParts);
    applyLayers(root, layers);
    expect(shown(root)).toBe(text);
    expect(root.querySelector('.vm-title-separator')?.getAttribute('aria-hidden') ?? 'true').toBe('true');
  });

  it('replaces the separators of an earlier run', () => {
    const root = title(titleParts);
    applyLayers(root, { iast: true });
    separateTitleParts(root);
    expect(root.querySelectorAll('.vm-title-separator')).toHaveLength(1);
    applyLayers(root, { iast: false });
    expect(root.querySelectorAll('.vm-title-separator')).toHaveLength(0);
  });
});

describe('step numbers', () => {
  const numbers = (root: Element) => [...root.querySelectorAll('[data-vm-role="section-number"]')].map((holder) => holder.textContent);

  it('numbers the visible steps only', () => {
    const root = part(
      '<section data-vm-numbered-section><h3>Purification</h3></section>' +
        '<section data-vm-numbered-section data-vm-layer="explanation"><div><h3>Commentaire</h3></div></section>' +
        '<h3><span class="vm-step-number">9.</span>Offrande</h3>',
    );
    applyLayers(root, {});
    expect(numbers(root)).toEqual(['1.', '', '2.']);
    expect(root.querySelector('h3')?.firstElementChild?.outerHTML).toBe('<span class="vm-dynamic-section-number" aria-hidden="true" data-vm-role="section-number">1.</span>');
    applyLayers(root, { explanation: true });
    expect(numbers(root)).toEqual(['1.', '2.', '3.']);
  });

  it('counts each numbering scope apart and reuses the number holders', () => {
    const root = part(
      '<div data-vm-numbering-scope><h3><span class="vm-step-number"></span>A</h3><h3><span class="vm-step-number"></span>B</h3></div>' +
        '<div data-vm-numbering-scope><section data-vm-numbered-section><h4><b data-vm-role="section-number">x</b>C</h4></section></div>' +
        '<section data-vm-numbered-section><p>sans titre</p></section>',
    );
    numberSteps(root);
    numberSteps(root);
    expect(numbers(root)).toEqual(['1.', '2.', '1.']);
    expect(root.querySelectorAll('.vm-dynamic-section-number')).toHaveLength(0);
  });
});

describe('note calls', () => {
  it.each([
    ['an id read as a note', '<a href="#fn3">3</a>', '<p id="fn3">La note.</p>'],
    ['an id ending with a note number', '<a href="#part-1-chapitre_Note:12">12</a>', '<p id="part-1-chapitre_Note:12">La note.</p>'],
    ['a marked call', '<a href="#a" class="vm-note-ref">1</a>', '<p id="a">La note.</p>'],
    ['a marked note', '<a href="#a">1</a>', '<p id="a" data-vm-role="endnote">La note.</p>'],
    ['a note in the notes', '<a href="#a">1</a>', '<div class="vm-endnotes"><p id="a">La note.</p></div>'],
  ])('turns a link into a note call for %s', (_case, call, note) => {
    const root = part(`<p>Texte${call}</p>${note}`);
    markNoteCalls(root);
    const link = root.querySelector('a') as HTMLAnchorElement;
    const target = root.querySelector(`[id="${link.getAttribute('href')?.slice(1)}"]`) as HTMLElement;
    expect([link.className, link.getAttribute('data-vm-role'), link.getAttribute('aria-label')]).toEqual(['vm-note-ref', 'endnote-ref', `Note ${link.textContent}`]);
    expect(target.classList.contains('vm-endnote')).toBe(true);
    const back = target.querySelector('a.vm-endnote-return') as HTMLAnchorElement;
    expect([back.getAttribute('href'), back.getAttribute('data-vm-note-id'), back.getAttribute('aria-label'), back.textContent]).toEqual([
      `#${link.id}`,
      target.id,
      'Revenir à l’appel de note',
      '↩ Retour',
    ]);
  });

  it.each([
    ['a plain link to a section', '<a href="#s2">voir</a><h2 id="s2">Deux</h2>'],
    ['a call whose note is elsewhere', '<a href="#fn9">9</a>'],
    ['an id where the word is not at a boundary', '<a href="#refn3">3</a><p id="refn3">x</p>'],
  ])('leaves alone %s', (_case, html) => {
    const root = part(html);
    markNoteCalls(root);
    expect(root.querySelector('a')?.hasAttribute('data-vm-role')).toBe(false);
  });

  it('gives calls unique ids, keeps existing ones and reuses the return link', () => {
    document.body.innerHTML = '<span id="fn1-ref-1"></span>';
    const root = part(
      '<a href="#fn1">1</a><a id="mine" href="#fn2">2</a><a href="#fn2">2 bis</a>' +
        '<p id="fn1">Un.</p><p id="fn2" data-vm-role="note-longue">Deux.<a class="vm-endnote-return" href="#x">retour</a></p>',
    );
    markNoteCalls(root);
    expect([...root.querySelectorAll('a[data-vm-role="endnote-ref"]')].map((link) => link.id)).toEqual(['fn1-ref-1-2', 'mine', 'fn2-ref-2']);
    const note = root.querySelector('#fn2') as HTMLElement;
    expect(note.getAttribute('data-vm-role')).toBe('note-longue');
    expect([...note.querySelectorAll('a')].map((a) => [a.getAttribute('href'), a.textContent])).toEqual([['#fn2-ref-2', 'retour']]);
  });
});

describe('tables and images', () => {
  it('wraps each table once', () => {
    const root = part('<table><tr><td>a</td></tr></table><div class="vm-table-scroll"><div><table><tr><td>b</td></tr></table></div></div>');
    wrapTables(root);
    wrapTables(root);
    expect(root.querySelectorAll('.vm-table-scroll')).toHaveLength(2);
    expect(root.firstElementChild?.outerHTML).toBe('<div class="vm-table-scroll"><table><tbody><tr><td>a</td></tr></tbody></table></div>');
  });

  it('replaces an image that fails to load, once, by its placeholder', () => {
    const root = part('<p><img src="https://files.test/absent.png" alt="Le mudrā"><img src="https://files.test/b.png"></p>');
    prepareImages(root);
    prepareImages(root);
    const [first, second] = [...root.querySelectorAll('img')] as HTMLImageElement[];
    expect([first?.className, first?.getAttribute('loading'), first?.getAttribute('decoding'), first?.getAttribute('data-vm-image-prepared')]).toEqual([
      'vm-reader-image',
      'lazy',
      'async',
      'true',
    ]);
    first?.dispatchEvent(new Event('error'));
    second?.dispatchEvent(new Event('error'));
    expect(root.querySelector('p')?.innerHTML).toBe(
      '<span class="vm-missing-image" role="img" data-vm-missing-asset="https://files.test/absent.png" aria-label="Le mudrā">Le mudrā</span>' +
        '<span class="vm-missing-image" role="img" data-vm-missing-asset="https://files.test/b.png" aria-label="Image indisponible">Image indisponible</span>',
    );
  });
});

describe('heading levels', () => {
  const levels = (root: Element) => [...root.querySelectorAll('h1, h2, h3, h4, h5, h6')].map((heading) => `${heading.localName}:${heading.getAttribute('aria-level')}`);

  it.each([
    ['a document from its h1', '<h1>T</h1><h2>S</h2><h6>x</h6>', ['h1:3', 'h2:4', 'h6:6']],
    ['a document from its h2', '<h2>S</h2><h3>s</h3>', ['h2:3', 'h3:4']],
    ['a document already below', '<h3>S</h3><h4>s</h4>', ['h3:null', 'h4:null']],
  ])('places %s under the page’s headings, tags kept', (_case, html, expected) => {
    const root = part(html);
    nestHeadings(root, 3);
    nestHeadings(root, 3);
    expect(levels(root)).toEqual(expected);
  });
});

describe('visible headings', () => {
  it('lists the ids of headings outside hidden layers, over every document', () => {
    const page = document.createElement('div');
    page.innerHTML =
      '<div class="structured-document"><h2 id="a">A</h2><h3>sans id</h3></div>' +
      '<div class="structured-document native-html-document"><h2 id="b">B</h2><section data-vm-layer="explanation"><h3 id="c">C</h3></section></div>';
    applyLayers(page, {});
    expect(visibleHeadingIds(page)).toEqual(new Set(['a', 'b']));
  });

  it('knows nothing before a document is shown', () => {
    expect(visibleHeadingIds(document.createElement('div'))).toBeNull();
  });
});
