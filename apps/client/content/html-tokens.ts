// A small HTML tokenizer for the sanitised bodies of HTML documents, so that search text and image
// references can be read under Node and in workers without a DOM. It only splits markup from text:
// it builds no tree, runs nothing, and treats anything it does not understand as text.
// Every scan moves forward, so the work is linear in the length of the input.

export type HtmlToken =
  | { kind: 'text'; text: string }
  | { kind: 'start'; name: string; attributes: Record<string, string> }
  | { kind: 'end'; name: string }
  /** A comment or declaration: no content, but it separates text as a tag does. */
  | { kind: 'comment' };

const NAMED_ENTITIES: Record<string, string> = {
  nbsp: ' ',
  amp: '&',
  lt: '<',
  gt: '>',
  quot: '"',
  apos: "'",
};

const ENTITY = /&(?:#x([0-9a-f]+)|#([0-9]+)|([a-z]+));/gi;

function fromCodePoint(code: number): string | null {
  // NUL, surrogates and values beyond Unicode are not characters: the reference stays as written.
  if (!Number.isSafeInteger(code) || code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return null;
  return String.fromCodePoint(code);
}

/**
 * Decodes the references the document format uses: the named ones above and decimal or hexadecimal
 * numeric ones (names and hex digits in any case, leading zeros allowed). One pass, so "&amp;lt;"
 * gives "&lt;", not "<". Unknown names are kept as written.
 */
export function decodeEntities(text: string): string {
  if (!text.includes('&')) return text;
  return text.replace(ENTITY, (whole, hex: string | undefined, decimal: string | undefined, name: string | undefined) => {
    if (hex !== undefined) return fromCodePoint(parseInt(hex, 16)) ?? whole;
    if (decimal !== undefined) return fromCodePoint(parseInt(decimal, 10)) ?? whole;
    return NAMED_ENTITIES[(name ?? '').toLowerCase()] ?? whole;
  });
}

/** Elements whose content is not markup; they are dropped whole with what they hold. */
const RAW_TEXT = new Set(['script', 'style']);

const isNameStart = (char: string | undefined): boolean => char !== undefined && /[A-Za-z]/.test(char);

// A tag: "<", an optional "/", the name, then attributes (quoted values may hold ">"), up to ">".
// The alternatives start with distinct characters, so a failed match costs one pass, not more.
const TAG = /<(\/?)([A-Za-z][^\s/>]*)((?:[^>"']|"[^"]*"|'[^']*')*)>/y;
const ATTRIBUTE = /([^\s/>="']+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))?/g;

function parseAttributes(source: string): Record<string, string> {
  const attributes: Record<string, string> = {};
  for (const match of source.matchAll(ATTRIBUTE)) {
    const name = (match[1] as string).toLowerCase();
    // The first occurrence of an attribute wins, as in browsers.
    if (!Object.hasOwn(attributes, name)) attributes[name] = decodeEntities(match[2] ?? match[3] ?? match[4] ?? '');
  }
  return attributes;
}

interface ParsedTag {
  token: HtmlToken;
  end: number;
}

/** Reads the tag whose "<" is at `start`; null when the input ends inside it. */
function readTag(html: string, start: number, withAttributes: boolean): ParsedTag | null {
  TAG.lastIndex = start;
  const match = TAG.exec(html);
  if (match === null) return null;
  const name = (match[2] as string).toLowerCase();
  const token: HtmlToken =
    match[1] === '/' ? { kind: 'end', name } : { kind: 'start', name, attributes: withAttributes ? parseAttributes(match[3] as string) : {} };
  return { token, end: TAG.lastIndex };
}

/**
 * Splits `html` into text runs (entities decoded) and tags. Comments and declarations are dropped.
 * Without `withAttributes`, start tags come with no attributes (reading text needs none).
 */
export function tokenizeHtml(html: string, withAttributes = true): HtmlToken[] {
  const tokens: HtmlToken[] = [];
  let textStart = 0;
  let i = 0;
  const flushText = (end: number): void => {
    if (end > textStart) tokens.push({ kind: 'text', text: decodeEntities(html.slice(textStart, end)) });
  };
  while (i < html.length) {
    const open = html.indexOf('<', i);
    if (open < 0) break;
    const next = html[open + 1];
    if (next === '!' || next === '?') {
      flushText(open);
      let end: number;
      if (html.startsWith('<!--', open)) {
        const close = html.indexOf('-->', open + 4);
        end = close < 0 ? html.length : close + 3;
      } else {
        const close = html.indexOf('>', open);
        end = close < 0 ? html.length : close + 1;
      }
      tokens.push({ kind: 'comment' });
      i = textStart = end;
      continue;
    }
    if (!isNameStart(next) && !(next === '/' && isNameStart(html[open + 2]))) {
      i = open + 1; // a "<" that opens no tag is text
      continue;
    }
    const tag = readTag(html, open, withAttributes);
    if (tag === null) break; // an unfinished tag at the end is left as text
    flushText(open);
    tokens.push(tag.token);
    i = textStart = tag.end;
    if (tag.token.kind === 'start' && RAW_TEXT.has(tag.token.name)) {
      const closer = new RegExp(`</${tag.token.name}`, 'gi');
      closer.lastIndex = i;
      const close = closer.exec(html)?.index ?? -1;
      const closeEnd = close < 0 ? -1 : html.indexOf('>', close);
      tokens.push({ kind: 'end', name: tag.token.name });
      i = textStart = closeEnd < 0 ? html.length : closeEnd + 1;
    }
  }
  flushText(html.length);
  return tokens;
}

/** Text of a body: script and style dropped with their content, each tag (comments included) read as a space. */
export function htmlText(html: string): string {
  return tokenizeHtml(html, false)
    .map((token) => (token.kind === 'text' ? token.text : ' '))
    .join('');
}
