import { describe, expect, it } from 'vitest';
import { tokenizeHtml } from '../../content/html-tokens';
import {
  checkCueFields,
  cueChoices,
  cueAttributes,
  formatTime,
  initialCueFields,
  initialPosition,
  mediaButtonAttributes,
  parseTime,
  reachedEnd,
  readPlayRequest,
  replaceMediaCues,
  videoEmbedUrl,
  type CueResource,
} from './media-cues';

const audio: CueResource = { key: 'chant', kind: 'audio', title: 'Gāyatrī chantée', accessUrl: 'https://files.test/chant.mp3?sig=1' };
const video: CueResource = { key: 'clip', kind: 'video', title: 'Démonstration', externalUrl: 'https://youtu.be/abcDEF_123', accessUrl: 'https://files.test/clip.mp4' };
const pdf: CueResource = { key: 'print', kind: 'pdf', title: 'Version imprimable', accessUrl: 'https://files.test/p.pdf' };
const resources = [audio, video, pdf];

/** The attributes of every start tag named `name` in `html`, read back with the same tokenizer. */
function tags(html: string, name: string): Record<string, string>[] {
  return tokenizeHtml(html).flatMap((token) => (token.kind === 'start' && token.name === name ? [token.attributes] : []));
}

describe('time values of the cue dialog', () => {
  it.each([
    ['2:27', 147],
    ['00:02:27', 147],
    ['147', 147],
    [' 12.5 ', 12.5],
    ['', 0],
    ['1:30.6', 91],
    ['1:2:3:4', null],
    ['-4', null],
    ['1:-2', null],
    ['1:', null],
    ['2,5', null],
    ['abc', null],
  ])('%j reads as %j', (text, seconds) => {
    expect(parseTime(text)).toBe(seconds);
  });

  it.each([
    [3725, '1:02:05'],
    [147, '2:27'],
    [59.6, '1:00'],
    [0, '0:00'],
    [-5, '0:00'],
    [Number.NaN, '0:00'],
  ])('%d seconds are written %s', (seconds, text) => {
    expect(formatTime(seconds)).toBe(text);
  });

  it('reads back what it writes', () => {
    for (const seconds of [0, 5, 147, 3599, 3600, 3725, 86399]) expect(parseTime(formatTime(seconds))).toBe(seconds);
  });
});

describe('embedded player of video links', () => {
  const embed = 'https://www.youtube-nocookie.com/embed/';
  it.each([
    ['https://www.youtube.com/watch?v=abcDEF_123', 0, null, `${embed}abcDEF_123?autoplay=1&rel=0`],
    ['https://WWW.YOUTUBE.COM/watch?v=abcDEF_123&t=9', 0, null, `${embed}abcDEF_123?autoplay=1&rel=0`],
    ['https://youtu.be/abcDEF_123', 12.5, 3, `${embed}abcDEF_123?autoplay=1&rel=0&start=12`],
    ['https://youtu.be/abcDEF_123?si=x', 10, 20.9, `${embed}abcDEF_123?autoplay=1&rel=0&start=10&end=20`],
    ['https://youtu.be/abcDEF_123', 10, 10, `${embed}abcDEF_123?autoplay=1&rel=0&start=10`],
    ['https://m.youtube.com/shorts/abc-DEF', 0, 8, `${embed}abc-DEF?autoplay=1&rel=0&end=8`],
    ['https://www.youtube-nocookie.com/embed/abcDEF_123', 0, null, `${embed}abcDEF_123?autoplay=1&rel=0`],
  ])('%s from %d to %j', (url, start, end, expected) => {
    expect(videoEmbedUrl(url, start, end)).toBe(expected);
  });

  it.each([
    ['a short link with a 5-character id', 'https://youtu.be/abcde'],
    ['an id with other characters', 'https://www.youtube.com/watch?v=abc%3Cscript'],
    ['a watch page without id', 'https://www.youtube.com/watch'],
    ['a channel page', 'https://www.youtube.com/@someone'],
    ['a look-alike host', 'https://youtube.com.example.org/watch?v=abcDEF_123'],
    ['another video host', 'https://video.example.org/embed/abcDEF_123'],
    ['a text that is no URL', 'youtu.be/abcDEF_123'],
  ])('none for %s', (_, url) => {
    expect(videoEmbedUrl(url, 0, null)).toBeNull();
  });
});

describe('cues replaced by their buttons', () => {
  it('leaves text without cues untouched, character for character', () => {
    const html = '<div class="vm-document"><p>A &amp; B<!-- note --></p></div>';
    expect(replaceMediaCues(html, resources)).toBe(html);
    expect(replaceMediaCues('data-vm-play-ref sans balise', resources)).toBe('data-vm-play-ref sans balise');
  });

  it('writes the playable button with its exact attributes, keeping the markup around it', () => {
    const html =
      '<div class="vm-document"><p>Om <span data-vm-play-ref=" chant " data-vm-play-start="12.5" data-vm-play-end="3">x<b>y</b></span> tat</p><p>fin</p></div>';
    const output = replaceMediaCues(html, resources);
    expect(output).toBe(
      '<div class="vm-document"><p>Om <button type="button" class="vm-context-media-button" data-vm-play-ref="chant" ' +
        'data-vm-play-start="12.5" data-vm-play-end="3" data-vm-play-label="Gāyatrī chantée" aria-label="Gāyatrī chantée" ' +
        'title="Gāyatrī chantée" data-vm-runtime-media-url="https://files.test/chant.mp3?sig=1" data-vm-runtime-media-kind="audio" ' +
        'data-vm-runtime-media-title="Gāyatrī chantée"><span aria-hidden="true">▶</span></button> tat</p><p>fin</p></div>',
    );
  });

  it.each([
    ['a negative start reads as 0, a bad end is left out', { 'data-vm-play-start': '-4', 'data-vm-play-end': 'x' }, { 'data-vm-play-start': '0' }],
    ['a missing start reads as 0, a missing end stays out', {}, { 'data-vm-play-start': '0' }],
    ['an end of 0 is kept', { 'data-vm-play-end': '0' }, { 'data-vm-play-end': '0' }],
    ['the cue label wins over the title', { 'data-vm-play-label': ' Écouter ' }, { 'data-vm-play-label': 'Écouter', title: 'Écouter' }],
    ['the outside link wins over the access URL', { 'data-vm-play-ref': 'clip' }, { 'data-vm-runtime-media-url': 'https://youtu.be/abcDEF_123' }],
  ])('%s', (_, cue, expected) => {
    const attributes = Object.fromEntries(mediaButtonAttributes({ 'data-vm-play-ref': 'chant', ...cue }, new Map(resources.map((r) => [r.key, r]))));
    expect(attributes).toEqual(expect.objectContaining(expected));
    expect('data-vm-play-end' in attributes).toBe('data-vm-play-end' in expected);
  });

  it.each([
    ['no resource has the key', 'absent', resources],
    ['the resource is not audio or video', 'print', resources],
    ['the resource has no URL', 'chant', [{ ...audio, accessUrl: ' ' }]],
    ['the only resource with that key is a later, unplayable one', 'chant', [audio, { ...pdf, key: ' chant' }]],
  ])('disables the button when %s', (_, key, list) => {
    const [button] = tags(replaceMediaCues(`<p><span data-vm-play-ref="${key}"></span></p>`, list), 'button');
    expect(button).toMatchObject({ class: 'vm-context-media-button is-unavailable', disabled: '' });
    expect(button?.title).toMatch(/ — média indisponible$/);
    expect(button).not.toHaveProperty('data-vm-runtime-media-url');
  });

  it('names an unplayable cue by its label, else the resource title, else the default', () => {
    const labels = tags(
      replaceMediaCues('<p><span data-vm-play-ref="nope"></span><span data-vm-play-ref="print"></span></p>', resources),
      'button',
    ).map((button) => button.title);
    expect(labels).toEqual(['Écouter la récitation — média indisponible', 'Version imprimable — média indisponible']);
  });

  it('keeps hostile titles and texts inert', () => {
    const hostile: CueResource = { ...audio, title: '"><script>alert(1)</script>`' };
    const output = replaceMediaCues('<p title="&quot;x">&lt;script&gt;<span data-vm-play-ref="chant"></span></p>', [hostile]);
    expect(output).not.toMatch(/<script|`/);
    expect(tokenizeHtml(output).filter((token) => token.kind === 'start').map((token) => token.kind === 'start' && token.name)).toEqual([
      'p',
      'button',
      'span',
    ]);
    expect(tags(output, 'button')[0]?.['data-vm-runtime-media-title']).toBe(hostile.title);
    expect(tags(output, 'p')[0]?.title).toBe('"x');
  });

  it.each([
    ['a cue written as self-closing', '<p><span data-vm-play-ref="chant"/> dedans</p><p>après</p>', '<p>#</p><p>après</p>'],
    ['a cue left open', '<p><span data-vm-play-ref="chant"><b>dedans</p>', '<p>#</p>'],
    ['nested elements of the same name', '<div><div data-vm-play-ref="chant"><div>a</div>b</div>c</div>', '<div>#c</div>'],
    ['scripts and styles, whose content cannot be kept', '<p><script src="x.js">1</script><style>p{}</style><span data-vm-play-ref="chant"></span></p>', '<p>#</p>'],
  ])('closes the cue where a browser would close it: %s', (_, html, expected) => {
    const output = replaceMediaCues(html, resources).replace(/<button[^>]*>.*?<\/button>/, '#');
    expect(output).toBe(expected);
  });

  it('replaces every cue in document order, void or not', () => {
    const output = replaceMediaCues('<p><img data-vm-play-ref="chant"><br><i data-vm-play-ref="clip"></i></p>', resources);
    expect(tags(output, 'button').map((button) => button['data-vm-play-ref'])).toEqual(['chant', 'clip']);
    expect(tags(output, 'br')).toHaveLength(1);
  });
});

describe('play requests from a clicked button', () => {
  const button = (cue: Record<string, string>, list: CueResource[] = resources) =>
    Object.fromEntries(mediaButtonAttributes(cue, new Map(list.map((r) => [r.key, r]))));

  it('plays a video link in the embedded player from the cue times', () => {
    expect(readPlayRequest(button({ 'data-vm-play-ref': 'clip', 'data-vm-play-start': '12.5', 'data-vm-play-end': '3' }))).toEqual({
      resourceKey: 'clip',
      kind: 'video',
      title: 'Démonstration',
      url: 'https://youtu.be/abcDEF_123',
      startSeconds: 12.5,
      endSeconds: 3,
      youtubeEmbedUrl: 'https://www.youtube-nocookie.com/embed/abcDEF_123?autoplay=1&rel=0&start=12',
    });
  });

  it.each([
    ['audio never embeds', button({ 'data-vm-play-ref': 'chant' }), { kind: 'audio', youtubeEmbedUrl: null, endSeconds: null }],
    ['another video link plays in the video element', button({ 'data-vm-play-ref': 'clip' }, [{ ...video, externalUrl: 'https://youtu.be/abcde' }]), { youtubeEmbedUrl: null }],
    ['the label titles a request without runtime title', { ...button({ 'data-vm-play-ref': 'chant', 'data-vm-play-label': 'Refrain' }), 'data-vm-runtime-media-title': '' }, { title: 'Refrain' }],
    ['the resource id travels with the request', button({ 'data-vm-play-ref': 'chant' }, [{ ...audio, id: ' res-chant ' }]), { resourceId: 'res-chant' }],
    [
      'a resource without an address but with an id asks for a kept copy',
      button({ 'data-vm-play-ref': 'chant' }, [{ ...audio, id: 'res-chant', accessUrl: '' }]),
      { url: '', resourceId: 'res-chant', kind: 'audio', title: 'Gāyatrī chantée' },
    ],
    ['"Média" titles a request without title or label', { 'data-vm-runtime-media-url': 'https://a.test/x.mp3', 'data-vm-runtime-media-kind': 'audio' }, { title: 'Média', startSeconds: 0 }],
  ])('%s', (_, attributes, expected) => {
    expect(readPlayRequest(attributes)).toMatchObject(expected);
  });

  it.each([
    ['a disabled button', button({ 'data-vm-play-ref': 'print' })],
    ['a button of another kind', { 'data-vm-runtime-media-url': 'https://a.test/x', 'data-vm-runtime-media-kind': 'image' }],
  ])('none for %s', (_, attributes) => {
    expect(readPlayRequest(attributes)).toBeNull();
  });

  it.each([
    [30, 20, 19.9],
    [5, 20, 5],
    [30, 0.05, 0],
    [0, 20, null],
    [5, Number.NaN, null],
    [5, Number.POSITIVE_INFINITY, null],
  ])('start %d on a %d-second media starts at %j', (start, duration, position) => {
    const result = initialPosition(start, duration);
    if (position === null) expect(result).toBeNull();
    else expect(result).toBeCloseTo(position, 10);
  });

  it.each([
    [3, 3, true],
    [2.9, 3, false],
    [10, null, false],
    [10, 0, false],
  ])('position %d with end %j stops: %s', (position, end, stops) => {
    expect(reachedEnd(position, end)).toBe(stops);
  });
});

describe('cue dialog', () => {
  const fields = { resourceKey: 'chant', start: '0:10', end: '0:20', label: '' };

  it('lists audio and video only, and preselects the cue resource else the first', () => {
    expect(cueChoices(resources)).toEqual([
      { key: 'chant', label: 'Gāyatrī chantée · Audio' },
      { key: 'clip', label: 'Démonstration · Vidéo' },
    ]);
    expect(initialCueFields({ 'data-vm-play-ref': 'clip', 'data-vm-play-start': '147', 'data-vm-play-end': '3725' }, resources)).toEqual({
      resourceKey: 'clip',
      start: '2:27',
      end: '1:02:05',
      label: '',
    });
    expect(initialCueFields({ 'data-vm-play-ref': 'print' }, resources)).toMatchObject({ resourceKey: 'chant', start: '0:00', end: '' });
  });

  it.each([
    ['no resource', { resourceKey: '' }, 'Choisis un média.'],
    ['an unknown resource, before a bad start', { resourceKey: 'gone', start: 'x' }, 'Choisis un média.'],
    ['a bad start, before a bad end', { start: '1:2:3:4', end: 'x' }, 'Le début doit être au format 2:27, 00:02:27 ou en secondes.'],
    ['a bad end', { end: 'trois' }, 'La fin doit être au format 3:15, 00:03:15 ou en secondes.'],
    ['an end equal to the start', { end: '10' }, 'La fin doit être après le début.'],
    ['an end before the start', { start: '2:00' }, 'La fin doit être après le début.'],
  ])('refuses %s', (_, change, error) => {
    expect(checkCueFields({ ...fields, ...change }, resources)).toEqual({ ok: false, error });
  });

  it.each([
    ['a typed label, trimmed', { label: '  Refrain ' }, { label: 'Refrain', endSeconds: 20 }],
    ['the resource title for a blank label', { label: ' ' }, { label: 'Gāyatrī chantée' }],
    ['no end for a blank end, and an empty start as 0', { start: '', end: ' ' }, { startSeconds: 0, endSeconds: null }],
  ])('accepts %s', (_, change, expected) => {
    const check = checkCueFields({ ...fields, ...change }, resources);
    expect(check.ok && check.cue).toMatchObject({ resourceKey: 'chant', ...expected });
  });

  it('falls back to the default label when the resource has no title', () => {
    const check = checkCueFields(fields, [{ ...audio, title: '' }]);
    expect(check.ok && check.cue.label).toBe('Écouter la récitation');
  });

  it('removes the end attribute of a cue without end', () => {
    expect(cueAttributes({ resourceKey: 'chant', startSeconds: 12.5, endSeconds: null, label: 'Refrain' })).toEqual({
      'data-vm-play-ref': 'chant',
      'data-vm-play-start': '12.5',
      'data-vm-play-end': null,
      'data-vm-play-label': 'Refrain',
    });
  });
});
