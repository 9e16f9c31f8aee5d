// What both conversions of an archive's page share: how a reference finds an archive's file, how the
// page's bytes are decoded, and the page's title, language and heading slugs.

const lowerFr = (text: string): string => text.toLocaleLowerCase('fr');
export const collapse = (text: string): string => text.replace(/\s+/g, ' ').trim();

function stripQuery(path: string): string {
  const cut = path.search(/[?#]/);
  return (cut < 0 ? path : path.slice(0, cut)).replace(/\\/g, '/');
}


/** A path or asset id URL-decoded, or as it is when it does not decode. */
export function decoded(path: string): string {
  try {
    return decodeURIComponent(path);
  } catch {
    return path;
  }
}

/** How an archive's image is found from a reference: its last path segment, decoded, NFC, lower case. */
export function fileKey(path: string): string {
  const last = decoded(stripQuery(path)).split('/').pop() ?? '';
  return lowerFr(last.normalize('NFC'));
}

/** A whole relative path in the same form, with "." and ".." resolved. */
export function normalisedPath(path: string): string {
  const segments: string[] = [];
  for (const segment of decoded(stripQuery(path)).split('/')) {
    if (segment === '' || segment === '.') continue;
    if (segment === '..') segments.pop();
    else segments.push(segment);
  }
  return lowerFr(segments.join('/').normalize('NFC'));
}

/** Where each image of an archive is found, by its whole path and by its file key. */
export interface ImageMap {
  byPath: Map<string, string>;
  byKey: Map<string, string>;
}

/**
 * The page's text. A declared charset wins (UTF-8, or else Windows-1252 as word processors mean by
 * "Western"); without one the bytes are strict UTF-8 or, failing that, Windows-1252.
 */
export function decodePage(bytes: Uint8Array): string {
  const head = new TextDecoder('windows-1252').decode(bytes.subarray(0, 4096));
  const declared = /charset=["']?\s*([^\s"';>]+)/i.exec(head)?.[1];
  if (declared !== undefined) {
    return new TextDecoder(/^utf-?8$/i.test(declared) ? 'utf-8' : 'windows-1252').decode(bytes);
  }
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return new TextDecoder('windows-1252').decode(bytes);
  }
}

/** The asset id of an image source: by its whole path first, then by its file key. */
export function findImage(src: string, images: ImageMap): string | undefined {
  return images.byPath.get(normalisedPath(src)) ?? images.byKey.get(fileKey(src));
}

/** The slug of a heading text: no accents, lower case, other runs as "-", at most 72 characters. */
export function headingSlug(text: string): string {
  return lowerFr(text.normalize('NFKD').replace(/\p{M}/gu, ''))
    .replace(/[^\p{L}\p{N}]+/gu, '-')
    .replace(/^-+|-+$/g, '')
    .slice(0, 72)
    .replace(/-+$/, '');
}

export function pageTitle(page: Document, fallback: string, last: string): string {
  const titleElement = page.querySelector('title');
  const fromTitle = titleElement ? collapse(titleElement.textContent ?? '') : '';
  if (fromTitle !== '') return fromTitle;
  for (const heading of page.querySelectorAll('h1, h2')) {
    const text = collapse(heading.textContent ?? '');
    if (text !== '') return text;
  }
  return fallback.trim() !== '' ? fallback.trim() : last;
}

export const pageLanguage = (page: Document): string => page.documentElement.getAttribute('lang')?.trim() || 'fr';
