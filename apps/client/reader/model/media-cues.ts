// Media cues: the small play buttons a document places next to the verse they illustrate. In the
// stored body a cue is an empty element with `data-vm-play-*` attributes; at display time it becomes
// a button bound to a playable resource of the same content. Everything here works on text and plain
// records, so the same rules serve the reader, the editor's dialog and tests under Node.

import type { ResourceEntry } from '../../content/catalogue';
import { MEDIA_BUTTON_CLASS, RUNTIME_ATTRIBUTE_PREFIX } from '../../content/html-sanitiser';
import { tokenizeHtml, type HtmlToken } from '../../content/html-tokens';
import { attributesHtml, escapeHtml } from './html-escape';

export type MediaKind = 'audio' | 'video';

/** What a cue needs to know of a resource of its content. */
export type CueResource = Pick<ResourceEntry, 'key' | 'kind' | 'title'> & Partial<Pick<ResourceEntry, 'id' | 'accessUrl' | 'externalUrl'>>;

export const CUE_REF = 'data-vm-play-ref';
export const CUE_START = 'data-vm-play-start';
export const CUE_END = 'data-vm-play-end';
export const CUE_LABEL = 'data-vm-play-label';
// Written only here: the document sanitisers strip these marks from every document they clean.
export const RUNTIME_URL = `${RUNTIME_ATTRIBUTE_PREFIX}media-url`;
export const RUNTIME_KIND = `${RUNTIME_ATTRIBUTE_PREFIX}media-kind`;
export const RUNTIME_TITLE = `${RUNTIME_ATTRIBUTE_PREFIX}media-title`;
/** The resource's id, so that a copy kept on this device can be found when the cue plays. */
export const RUNTIME_RESOURCE = `${RUNTIME_ATTRIBUTE_PREFIX}media-resource`;
export { MEDIA_BUTTON_CLASS };
export const UNAVAILABLE_CLASS = 'is-unavailable';

export const DEFAULT_CUE_LABEL = 'Écouter la récitation';
export const DEFAULT_MEDIA_TITLE = 'Média';

/**
 * The video platform that documents cite. Its privacy-enhanced host is the only one the reader
 * frames, so the host's content-security policy must allow exactly that origin.
 */
export const VIDEO_PLATFORM = {
  shortLinkHost: 'youtu.be',
  mainHost: 'youtube.com',
  mobileHost: 'm.youtube.com',
  embedHost: 'youtube-nocookie.com',
  embedOrigin: 'https://www.youtube-nocookie.com',
} as const;

const VIDEO_ID = /^[A-Za-z0-9_-]{6,20}$/;

/** A time attribute: finite and not negative, else absent (blank or missing included). */
function readSeconds(value: string | undefined): number | null {
  if (value === undefined || value.trim() === '') return null;
  const seconds = Number(value.trim());
  return Number.isFinite(seconds) && seconds >= 0 ? seconds : null;
}

function isMediaKind(value: unknown): value is MediaKind {
  return value === 'audio' || value === 'video';
}

function filled(value: string | undefined): string {
  return typeof value === 'string' ? value.trim() : '';
}

/** The URL a resource plays from: its outside link first, else its signed access URL. */
export function playableUrl(resource: CueResource): string {
  return filled(resource.externalUrl) || filled(resource.accessUrl);
}

/**
 * The privacy-enhanced embed URL of a link to the video platform, starting (and stopping) where the
 * cue says; null for any other link or an id the platform never gives out.
 */
export function videoEmbedUrl(url: string, startSeconds = 0, endSeconds: number | null = null): string | null {
  let parsed: URL;
  try {
    parsed = new URL(url);
  } catch {
    return null;
  }
  const host = parsed.hostname.toLowerCase().replace(/^www\./, '');
  let id: string | undefined;
  if (host === VIDEO_PLATFORM.shortLinkHost) {
    id = parsed.pathname.split('/')[1];
  } else if (host === VIDEO_PLATFORM.mainHost || host === VIDEO_PLATFORM.mobileHost || host === VIDEO_PLATFORM.embedHost) {
    id =
      parsed.pathname === '/watch'
        ? (parsed.searchParams.get('v') ?? undefined)
        : /^\/(?:embed|shorts)\/([^/]*)/.exec(parsed.pathname)?.[1];
  } else {
    return null;
  }
  if (id === undefined || !VIDEO_ID.test(id)) return null;
  const query = new URLSearchParams({ autoplay: '1', rel: '0' });
  if (startSeconds > 0) query.set('start', String(Math.floor(startSeconds)));
  if (endSeconds !== null && endSeconds > startSeconds) query.set('end', String(Math.floor(endSeconds)));
  return `${VIDEO_PLATFORM.embedOrigin}/embed/${id}?${query.toString()}`;
}

/** Reads a time typed in the cue dialog: "147", "12.5", "2:27" or "00:02:27"; blank is 0; null when unreadable. */
export function parseTime(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  if (/^\d+(?:\.\d+)?$/.test(trimmed)) return Number(trimmed);
  const pieces = trimmed.split(':').map((piece) => (piece.trim() === '' ? NaN : Number(piece.trim())));
  if (pieces.some((piece) => !Number.isFinite(piece) || piece < 0)) return null;
  const [a = 0, b = 0, c = 0] = pieces;
  if (pieces.length === 2) return Math.round(a * 60 + b);
  if (pieces.length === 3) return Math.round(a * 3600 + b * 60 + c);
  return null;
}

/** "m:ss", or "h:mm:ss" from one hour on; whole seconds, never negative. */
export function formatTime(seconds: number): string {
  const total = Number.isFinite(seconds) ? Math.max(0, Math.round(seconds)) : 0;
  const hours = Math.floor(total / 3600);
  const minutes = Math.floor((total % 3600) / 60);
  const rest = String(total % 60).padStart(2, '0');
  return hours > 0 ? `${hours}:${String(minutes).padStart(2, '0')}:${rest}` : `${minutes}:${rest}`;
}

/** The attributes of the button a cue becomes, in the order they are written. */
export function mediaButtonAttributes(cue: Readonly<Record<string, string>>, resources: ReadonlyMap<string, CueResource>): [string, string][] {
  const key = filled(cue[CUE_REF]);
  const resource = resources.get(key);
  const start = readSeconds(cue[CUE_START]) ?? 0;
  const end = readSeconds(cue[CUE_END]);
  const label = filled(cue[CUE_LABEL]) || filled(resource?.title) || DEFAULT_CUE_LABEL;
  const url = resource === undefined ? '' : playableUrl(resource);
  const id = filled(resource?.id);
  // Without an address (a library kept from an earlier session carries no signed URL) a resource
  // with an id may still play from a copy kept on this device: the click decides.
  const playable = resource !== undefined && (url !== '' || id !== '') && isMediaKind(resource.kind);
  const attributes: [string, string][] = [
    ['type', 'button'],
    ['class', playable ? MEDIA_BUTTON_CLASS : `${MEDIA_BUTTON_CLASS} ${UNAVAILABLE_CLASS}`],
    [CUE_REF, key],
    [CUE_START, String(start)],
  ];
  if (end !== null) attributes.push([CUE_END, String(end)]);
  attributes.push([CUE_LABEL, label], ['aria-label', label]);
  if (playable) {
    attributes.push(['title', label], [RUNTIME_URL, url], [RUNTIME_KIND, resource.kind], [RUNTIME_TITLE, resource.title]);
    if (id !== '') attributes.push([RUNTIME_RESOURCE, id]);
  } else {
    attributes.push(['title', `${label} — média indisponible`], ['disabled', '']);
  }
  return attributes;
}

export function mediaButtonHtml(cue: Readonly<Record<string, string>>, resources: ReadonlyMap<string, CueResource>): string {
  return `<button${attributesHtml(mediaButtonAttributes(cue, resources))}><span aria-hidden="true">▶</span></button>`;
}

/** Resources by trimmed key; blank keys are not indexed and a later resource wins over an earlier one. */
export function indexResources(resources: readonly CueResource[]): Map<string, CueResource> {
  const index = new Map<string, CueResource>();
  for (const resource of resources) {
    const key = filled(resource.key);
    if (key !== '') index.set(key, resource);
  }
  return index;
}

/** Elements that never hold content, so they never wait for a closing tag. */
const VOID = new Set(['area', 'base', 'br', 'col', 'embed', 'hr', 'img', 'input', 'link', 'meta', 'source', 'track', 'wbr']);
/** The tokenizer drops what these hold, so they cannot be written back; they are left out whole. */
const DROPPED = new Set(['script', 'style']);
/** Attribute names written back; anything stranger was not in a sanitised body and is dropped. */
const ATTRIBUTE_NAME = /^[a-z_:][a-z0-9_:.-]*$/;

function tokenHtml(token: HtmlToken): string {
  switch (token.kind) {
    case 'text':
      return escapeHtml(token.text);
    case 'start':
      if (DROPPED.has(token.name)) return '';
      return `<${token.name}${attributesHtml(Object.entries(token.attributes).filter(([name]) => ATTRIBUTE_NAME.test(name)))}>`;
    case 'end':
      return VOID.has(token.name) || DROPPED.has(token.name) ? '' : `</${token.name}>`;
    case 'comment':
      return '';
  }
}

/**
 * Replaces every cue of `html` (and whatever it held) by its runtime button. Text without any cue, or
 * without any element, comes back unchanged. The rest is written back from the tokens: entities
 * decoded and re-escaped, comments dropped, so the output is equivalent markup rather than the same
 * characters. All top-level nodes are kept, so a fragment of several blocks loses nothing.
 */
export function replaceMediaCues(html: string, resources: readonly CueResource[]): string {
  if (!html.includes(CUE_REF)) return html;
  const tokens = tokenizeHtml(html);
  if (!tokens.some((token) => token.kind === 'start')) return html;
  const index = indexResources(resources);
  let output = '';
  // Elements open inside the cue being replaced, the cue first. An end tag of an element opened
  // before the cue closes the cue too, as a browser would, and is kept.
  let skipped: string[] = [];
  for (const token of tokens) {
    if (skipped.length > 0) {
      if (token.kind === 'start' && !VOID.has(token.name)) {
        skipped.push(token.name);
        continue;
      }
      if (token.kind !== 'end' || VOID.has(token.name)) continue;
      const open = skipped.lastIndexOf(token.name);
      skipped = open < 0 ? [] : skipped.slice(0, open);
      if (open >= 0) continue;
    }
    if (token.kind === 'start' && Object.hasOwn(token.attributes, CUE_REF)) {
      output += mediaButtonHtml(token.attributes, index);
      if (!VOID.has(token.name)) skipped = [token.name];
      continue;
    }
    output += tokenHtml(token);
  }
  return output;
}

export interface PlayRequest {
  resourceKey: string;
  kind: MediaKind;
  title: string;
  url: string;
  startSeconds: number;
  endSeconds: number | null;
  /** The framed player for a link to the video platform; null for audio and any other link. */
  youtubeEmbedUrl: string | null;
  /** The resource's id when the button carries it: a copy kept on this device may play instead. */
  resourceId?: string;
}

/**
 * The play request of a clicked button, from its attributes; null when it has nothing to play. A
 * request without an address (url '') can only play from a copy kept on this device.
 */
export function readPlayRequest(attributes: Readonly<Record<string, string>>): PlayRequest | null {
  const url = filled(attributes[RUNTIME_URL]);
  const kind = attributes[RUNTIME_KIND];
  const resourceId = filled(attributes[RUNTIME_RESOURCE]);
  if ((url === '' && resourceId === '') || !isMediaKind(kind)) return null;
  const startSeconds = readSeconds(attributes[CUE_START]) ?? 0;
  const endSeconds = readSeconds(attributes[CUE_END]);
  return {
    resourceKey: filled(attributes[CUE_REF]),
    kind,
    title: filled(attributes[RUNTIME_TITLE]) || filled(attributes[CUE_LABEL]) || DEFAULT_MEDIA_TITLE,
    url,
    startSeconds,
    endSeconds,
    youtubeEmbedUrl: kind === 'video' ? videoEmbedUrl(url, startSeconds, endSeconds) : null,
    ...(resourceId === '' ? {} : { resourceId }),
  };
}

/**
 * Where playback starts once the media's length is known: the cue's start, kept just short of the
 * end so that a start past the end still plays something; null when nothing has to move.
 */
export function initialPosition(startSeconds: number, durationSeconds: number): number | null {
  if (!(startSeconds > 0) || !Number.isFinite(durationSeconds)) return null;
  return Math.min(startSeconds, Math.max(0, durationSeconds - 0.1));
}

/** True when playback has reached the cue's end and must pause there (an end of 0 means none). */
export function reachedEnd(positionSeconds: number, endSeconds: number | null): boolean {
  return endSeconds !== null && endSeconds !== 0 && positionSeconds >= endSeconds;
}

// The cue dialog of the editor.

export const CUE_DIALOG_TITLE = 'Insérer un média';
export const CUE_DIALOG_SUBTITLE = 'Audio ou vidéo attaché au document';
export const MEDIA_TOOL_ENABLED = 'Insérer une aide audio ou vidéo au curseur';
export const MEDIA_TOOL_DISABLED = 'Aucun média attaché au document';
export const CUE_ERRORS = {
  noResource: 'Choisis un média.',
  badStart: 'Le début doit être au format 2:27, 00:02:27 ou en secondes.',
  badEnd: 'La fin doit être au format 3:15, 00:03:15 ou en secondes.',
  endBeforeStart: 'La fin doit être après le début.',
} as const;

export interface CueChoice {
  key: string;
  /** "{title} · Audio" or "{title} · Vidéo". */
  label: string;
}

/** The resources a cue may play, as the dialog lists them. */
export function cueChoices(resources: readonly CueResource[]): CueChoice[] {
  return resources
    .filter((resource) => isMediaKind(resource.kind) && filled(resource.key) !== '')
    .map((resource) => ({
      key: filled(resource.key),
      label: `${resource.title} · ${resource.kind === 'audio' ? 'Audio' : 'Vidéo'}`,
    }));
}

export interface CueFields {
  resourceKey: string;
  start: string;
  end: string;
  label: string;
}

/** The dialog's fields for a cue being edited (or a new one, from the cue's absent attributes). */
export function initialCueFields(cue: Readonly<Record<string, string>>, resources: readonly CueResource[]): CueFields {
  const choices = cueChoices(resources);
  const key = filled(cue[CUE_REF]);
  const end = readSeconds(cue[CUE_END]);
  return {
    resourceKey: choices.some((choice) => choice.key === key) ? key : (choices[0]?.key ?? ''),
    start: formatTime(readSeconds(cue[CUE_START]) ?? 0),
    end: end === null ? '' : formatTime(end),
    label: cue[CUE_LABEL] ?? '',
  };
}

/** The label field's placeholder: what the button will say when the field stays empty. */
export function cueLabelPlaceholder(resource: CueResource | undefined): string {
  return filled(resource?.title) || DEFAULT_CUE_LABEL;
}

export interface MediaCue {
  resourceKey: string;
  startSeconds: number;
  endSeconds: number | null;
  label: string;
}

export type CueCheck = { ok: true; cue: MediaCue } | { ok: false; error: string };

/** Checks the dialog's fields in the order the member reads them; the first fault is the one shown. */
export function checkCueFields(fields: CueFields, resources: readonly CueResource[]): CueCheck {
  const key = fields.resourceKey.trim();
  const resource = key === '' ? undefined : indexResources(resources).get(key);
  if (resource === undefined) return { ok: false, error: CUE_ERRORS.noResource };
  const startSeconds = parseTime(fields.start);
  if (startSeconds === null) return { ok: false, error: CUE_ERRORS.badStart };
  const endSeconds = fields.end.trim() === '' ? null : parseTime(fields.end);
  if (fields.end.trim() !== '' && endSeconds === null) return { ok: false, error: CUE_ERRORS.badEnd };
  if (endSeconds !== null && endSeconds <= startSeconds) return { ok: false, error: CUE_ERRORS.endBeforeStart };
  return { ok: true, cue: { resourceKey: key, startSeconds, endSeconds, label: fields.label.trim() || cueLabelPlaceholder(resource) } };
}

/** The four attributes a confirmed cue writes on its element; an absent end is removed (null). */
export function cueAttributes(cue: MediaCue): Record<string, string | null> {
  return {
    [CUE_REF]: cue.resourceKey,
    [CUE_START]: String(cue.startSeconds),
    [CUE_END]: cue.endSeconds === null ? null : String(cue.endSeconds),
    [CUE_LABEL]: cue.label,
  };
}
