// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { ACADEMY_LESSON_POLICY, importedPagePolicy, isUnsafeUrl, READER_DOCUMENT_POLICY, sanitiseTree, type SanitiserPolicy } from './html-sanitiser';

// The import's policy finds every image, so that its own rules, not a missing file, decide what stays.
const POLICIES: readonly [string, SanitiserPolicy][] = [
  ['reader documents', READER_DOCUMENT_POLICY],
  ['imported pages', importedPagePolicy(() => 'personal-image:1')],
  ['academy lessons', ACADEMY_LESSON_POLICY],
];

const HOSTILE: readonly [string, string][] = [
  ['a script', '<p>a</p><script>alert(1)</script>'],
  ['a script inside SVG', '<svg><script>alert(1)</script><circle r="1"></circle></svg>'],
  ['event handlers in any case', '<img src="a.png" onerror="alert(1)"><p ONCLICK="alert(1)" OnMouseOver="alert(1)">p</p>'],
  ['an SVG load handler', '<svg onload="alert(1)"><rect></rect></svg>'],
  ['javascript: links', '<a href="javascript:alert(1)">a</a><a href="JaVaScRiPt:alert(1)">b</a>'],
  ['entity-encoded javascript: links', '<a href="&#106;avascript:alert(1)">a</a><a href="jav&#x09;ascript:alert(1)">b</a><a href=" &#x0A;javascript:alert(1)">c</a>'],
  ['a javascript: image source', '<img src="javascript:alert(1)" alt="x">'],
  ['data: URLs that carry a page or a script', '<a href="data:text/html;base64,PHNjcmlwdD4=">a</a><img src="data:image/svg+xml;base64,PHN2Zz4=" alt="s">'],
  ['vbscript: links', '<a href="vbscript:msgbox(1)">a</a><a href="VBScript:msgbox(1)">b</a>'],
  ['a frame with its own page', '<iframe srcdoc="<script>alert(1)</script>"></iframe><iframe src="javascript:alert(1)"></iframe>'],
  ['styles that load', '<p style="background:url(javascript:alert(1))">a</p><style>p{background:url(https://track.test/x)}</style>'],
  ['SVG and MathML links', '<svg><a xlink:href="javascript:alert(1)" href="javascript:alert(1)"><text>x</text></a></svg><math><maction actiontype="statusline" xlink:href="javascript:alert(1)">m</maction></math>'],
  ['a template holding markup', '<template><img src="a.png" onerror="alert(1)"><script>alert(1)</script></template>'],
  ['a comment hiding markup, closed early', '<p>a<!-- x --!><img src="a.png" onerror="alert(1)">--></p>'],
  ['a base address', '<base href="https://evil.test/"><a href="#note">n</a>'],
  ['a refresh', '<meta http-equiv="refresh" content="0;url=javascript:alert(1)">'],
  ['form actions', '<form action="javascript:alert(1)"><input type="submit"></form><button formaction="javascript:alert(1)">b</button><input formaction="javascript:alert(1)">'],
  ['plug-ins and style sheets', '<object data="javascript:alert(1)"></object><embed src="javascript:alert(1)"><link rel="stylesheet" href="https://evil.test/x.css">'],
];

// Elements that run, load, submit or carry a page of their own; none may come out of any policy.
const ACTIVE = 'script, style, iframe, frame, object, embed, applet, template, base, meta, link, form, input, button, textarea, select, svg, math, noscript';

/** `body` cleaned under a `section` root, then written out and read back as a page would read it. */
function shown(policy: SanitiserPolicy, body: string): Element[] {
  const source = document.createElement('template');
  source.innerHTML = `<section>${body}</section>`;
  const clean = sanitiseTree(source.content.firstElementChild as Element, policy);
  const output = document.createElement('template');
  output.innerHTML = clean?.outerHTML ?? '';
  return [...output.content.querySelectorAll('*')];
}

describe('hostile markup', () => {
  const cases = POLICIES.flatMap(([use, policy]) => HOSTILE.map(([label, body]) => [use, label, policy, body] as const));

  it.each(cases)('%s: %s comes out inert', (_use, _label, policy, body) => {
    const elements = shown(policy, body);
    expect(elements.filter((element) => element.matches(ACTIVE)).map((element) => element.localName)).toEqual([]);
    const risky = elements.flatMap((element) =>
      element
        .getAttributeNames()
        .filter((name) => name.startsWith('on') || name === 'style' || name === 'srcdoc' || isUnsafeUrl(element.getAttribute(name) ?? ''))
        .map((name) => `${element.localName}[${name}]`),
    );
    expect(risky).toEqual([]);
  });
});

describe('URLs', () => {
  it.each([
    ['javascript:alert(1)', true],
    ['\u0001 java\nscript:alert(1)', true],
    ['VBScript:msgbox', true],
    ['data:text/html,<script>', true],
    ['data:image/svg+xml;base64,AAAA', true],
    ['data:image/webp;base64,AAAA', false],
    ['#note-1', false],
    ['https://files.test/a.png', false],
  ])('reads %j as unsafe: %s', (url, unsafe) => {
    expect(isUnsafeUrl(url)).toBe(unsafe);
  });
});

describe('forged media buttons', () => {
  // The reader's media buttons play the URL they carry; only the reader may build one.
  const FORGED: readonly [string, string][] = [
    ['a span dressed as a button', '<span class="vm-context-media-button" data-vm-runtime-media-url="https://evil.test/a.mp3" data-vm-runtime-media-kind="audio">▶</span>'],
    ['a button among other classes', '<p><em class="vm-note VM-CONTEXT-MEDIA-BUTTON vm-context-media-button" data-vm-runtime-media-kind="video">x</em></p>'],
    ['runtime marks on a cue', '<span data-vm-play-ref="chant" data-vm-runtime-media-url="https://evil.test/v" data-vm-runtime-media-title="t"></span>'],
  ];
  const cases = POLICIES.slice(0, 2).flatMap(([use, policy]) => FORGED.map(([label, body]) => [use, label, policy, body] as const));

  it.each(cases)('%s: %s loses the marks', (_use, _label, policy, body) => {
    const elements = shown(policy, body);
    expect(elements.filter((element) => element.classList.contains('vm-context-media-button')).map((element) => element.localName)).toEqual([]);
    expect(elements.flatMap((element) => element.getAttributeNames().filter((name) => name.startsWith('data-vm-runtime-')))).toEqual([]);
    expect(elements.some((element) => element.hasAttribute('data-vm-play-ref') || element.classList.contains('vm-note'))).toBe(body.includes('play-ref') || body.includes('vm-note'));
  });
});
