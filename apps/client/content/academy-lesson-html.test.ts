// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { readLessonContent } from './academy-model';
import { DIGEST, lessonContent } from './academy-fixtures';
import { isUsableLessonContent, lessonLinks, sanitiseCapsule, sanitiseHtml, sanitiseLesson } from './academy-lesson-html';

describe('lesson HTML', () => {
  it('drops scripts, handlers, styles and foreign images, and shuts plain links', () => {
    const html = sanitiseHtml(
      '<article style="color:red" onclick="x()"><script>alert(1)</script><p class="ok bad! fine_1" id="a b" data-x="1" title="t">Texte</p>' +
        '<img src="https://ailleurs.org/i.png" alt="A"><a href="http://exemple.org" target="_self" rel="opener">lien</a>' +
        '<a href="https://exemple.org" onmouseover="x()">sûr</a><a href="javascript:alert(1)">js</a></article>',
    );
    expect(html).toBe(
      '<article class="academy-source-content"><p class="ok fine_1" title="t">Texte</p><img alt="A"><a>lien</a>' +
        '<a href="https://exemple.org" target="_blank" rel="noopener noreferrer">sûr</a><a>js</a></article>',
    );
  });

  it.each([
    ['the editor’s complete button', '<div><p>a</p><button class="complete-button">Fini</button></div>', '<div class="academy-source-content"><p>a</p></div>'],
    ['other buttons', '<div><button type="button" onclick="x()"><b>Écouter</b></button></div>', '<div class="academy-source-content"><span class="academy-source-control"><b>Écouter</b></span></div>'],
    ['unknown elements below the root', '<section><main><p>a</p><font>b</font></main></section>', '<section class="academy-source-content"><p>a</p>b</section>'],
    ['an unknown root', '<main id="m" role="main"><p>a</p></main>', '<div id="m" role="main" class="academy-source-content"><p>a</p></div>'],
    ['a playing root', '<video autoplay src="https://ailleurs.org/v.mp4" onplay="x()"><p>a</p></video>', '<div class="academy-source-content"><p>a</p></div>'],
    ['a foreign root', '<svg class="dessin" onload="x()"><a href="https://exemple.org"><text>a</text></a></svg>', '<div class="dessin academy-source-content">a</div>'],
    ['form parts', '<div><form><input value="x"><p>dans</p></form><select><option>o</option></select>après</div>', '<div class="academy-source-content">après</div>'],
    ['only the first element', '<h2>Titre</h2><p>suite</p>', '<h2 class="academy-source-content">Titre</h2>'],
    ['no element', 'du texte', ''],
    ['a dropped root', '<script>x()</script><p>a</p>', ''],
  ])('handles %s', (_, source, result) => {
    expect(sanitiseHtml(source)).toBe(result);
  });

  it.each([
    ['../assets/images/mouth-anatomy-sanskrit.png', '/academy/mouth-anatomy-sanskrit.png'],
    ['/academy/mouth-anatomy-sanskrit.png', '/academy/mouth-anatomy-sanskrit.png'],
    ['https://cdn.org/assets/images/mouth-anatomy-sanskrit.png.svg', null],
    ['data:image/png;base64,AAAA', null],
  ])('shows the shipped anatomy image only: %s', (src, shown) => {
    const host = document.createElement('div');
    host.innerHTML = sanitiseHtml(`<figure><img src="${src}" alt="Bouche"></figure>`);
    expect(host.querySelector('img')?.getAttribute('src')).toBe(shown);
  });

  it('renders a lesson or capsule only with a well-formed digest', () => {
    expect(sanitiseLesson(readLessonContent(lessonContent('<p>a</p>')))).toBe('<p class="academy-source-content">a</p>');
    expect(sanitiseLesson(readLessonContent(lessonContent('<p>a</p>', { sourceSha256: DIGEST.slice(1) })))).toBe('');
    const capsule = { id: 'c', lessonId: '', lessonCode: '', pathId: '', title: '', summary: '', category: '', kind: 'complement' as const, sourceId: '', html: '<p>a</p>' };
    expect(sanitiseCapsule({ ...capsule, sourceSha256: DIGEST })).toBe('<p class="academy-source-content">a</p>');
    expect(sanitiseCapsule({ ...capsule, sourceSha256: DIGEST.slice(1) })).toBe('');
  });

  it.each([
    ['a complete content', {}, true],
    ['a digest of 63 digits', { sourceSha256: DIGEST.slice(1) }, false],
    ['an upper-case digest', { sourceSha256: DIGEST.toUpperCase() }, false],
    ['a numeric source version', { sourceVersion: 1 }, false],
    ['no list of links', { externalLinks: null }, false],
  ])('%s is usable: %s', (_, change, usable) => {
    expect(isUsableLessonContent(readLessonContent(lessonContent('<p/>', change)))).toBe(usable);
  });

  it('keeps only labelled https links of a usable content', () => {
    const externalLinks = [{ label: 'Source', url: 'https://exemple.org/a' }, { label: 'Ancien', url: 'http://exemple.org' }, { url: 'https://x.org' }, 'https://y.org'];
    expect(lessonLinks(readLessonContent(lessonContent('<p/>', { externalLinks })))).toEqual([{ label: 'Source', url: 'https://exemple.org/a' }]);
    expect(lessonLinks(readLessonContent(lessonContent('<p/>', { externalLinks, sourceSha256: 'x' })))).toEqual([]);
  });
});
