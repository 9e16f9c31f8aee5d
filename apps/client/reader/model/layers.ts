// Content layers of HTML documents (Devanāgarī, IAST, translation, …) and the choices the member
// makes about them: which layers show, and how IAST is presented. Choices are kept per reading, under
// the reading's scope key, over reader-wide defaults read once at start-up.

import type { HtmlReaderSettings, IastMode } from './reader-settings';
import { documentLayers, isHtmlDocument, LAYER_ID } from '../../content/documents';
import { isRecord } from '../../content/json-values';

export type { HtmlReaderSettings, IastMode };
export type LayerVisibility = Readonly<Record<string, boolean>>;

/** The member's layer choices as far as they go: a reading may have chosen nothing yet. */
export interface LayerChoices {
  layers?: Record<string, boolean>;
  iastMode?: IastMode;
}


/** Explanations are for a first reading; every other layer shows until the member hides it. */
const HIDDEN_BY_DEFAULT = new Set(['explanation']);

const LABELS: Record<string, string> = {
  devanagari: 'Devanāgarī',
  iast: 'IAST',
  translation: 'Traduction',
  instruction: 'Instructions',
  explanation: 'Explications',
};

export const LAYER_DEFAULTS_KEY = 'vorameline.reader.html-layers.v2';
export const IAST_MODE_KEY = 'vorameline.reader.iast-mode';
/** Written by earlier versions; removed when the defaults are read. */
export const OBSOLETE_LAYER_DEFAULTS_KEY = 'vorameline.reader.html-layers';
const READING_SETTINGS_KEY_PREFIX = 'vorameline.reader.document-settings.v1.';

export const READING_SETTINGS_SAVE_FAILED = 'Impossible d’enregistrer les réglages de ce document sur cet appareil.';


export function isLayerVisible(layers: LayerVisibility | undefined, layer: string): boolean {
  const chosen = layers !== undefined && Object.hasOwn(layers, layer) ? layers[layer] : undefined;
  return chosen ?? !HIDDEN_BY_DEFAULT.has(layer);
}

/** The choices after the member flips one layer: from its current visibility, default included. */
export function toggleLayer(layers: LayerVisibility | undefined, layer: string): Record<string, boolean> {
  return { ...layers, [layer]: !isLayerVisible(layers, layer) };
}

export function layerLabel(layer: string): string {
  const label = LABELS[layer];
  if (label !== undefined) return label;
  const words = layer.replace(/[-_]+/g, ' ').trim();
  if (words === '') return layer;
  const first = String.fromCodePoint(words.codePointAt(0) as number);
  return first.toLocaleUpperCase('fr') + words.slice(first.length);
}

/** The distinct layers of every HTML document of the reading, in order of first appearance. */
export function readingLayers(documents: readonly unknown[]): string[] {
  const layers = new Set<string>();
  for (const document of documents) for (const layer of documentLayers(document)) layers.add(layer);
  return [...layers];
}

/** True for an HTML document whose IAST layer is written with the house presentation as well. */
export function offersIastChoice(document: unknown): boolean {
  return isHtmlDocument(document) && documentLayers(document).includes('iast') && document.features?.iastQuillore === true;
}

/** The IAST presentation choice shows when a part offers it and the IAST layer is shown. */
export function showsIastChoice(documents: readonly unknown[], layers: LayerVisibility | undefined): boolean {
  return documents.some(offersIastChoice) && isLayerVisible(layers, 'iast');
}

/** A stored layer map: valid layer ids with boolean values; anything else is dropped. */
export function readLayerMap(value: unknown): Record<string, boolean> | undefined {
  if (!isRecord(value)) return undefined;
  const layers: Record<string, boolean> = {};
  for (const [layer, shown] of Object.entries(value)) {
    if (LAYER_ID.test(layer) && typeof shown === 'boolean') layers[layer] = shown;
  }
  return layers;
}

function readIastMode(value: unknown): IastMode | undefined {
  return value === 'standard' || value === 'quillore' ? value : undefined;
}

/** A stored record of one reading's choices; null when it is absent or unreadable. */
export function readLayerChoices(value: unknown): LayerChoices | null {
  if (!isRecord(value)) return null;
  const choices: LayerChoices = {};
  const layers = readLayerMap(value.layers);
  const iastMode = readIastMode(value.iastMode);
  if (layers !== undefined) choices.layers = layers;
  if (iastMode !== undefined) choices.iastMode = iastMode;
  return choices;
}

/** The local copy of one reading's choices, from its serialised text. */
export function parseLayerChoices(text: string | null | undefined): LayerChoices | null {
  if (typeof text !== 'string') return null;
  try {
    return readLayerChoices(JSON.parse(text));
  } catch {
    return null;
  }
}

export function serialiseLayerChoices(settings: HtmlReaderSettings): string {
  return JSON.stringify({ layers: settings.layers, iastMode: settings.iastMode });
}

export function readingSettingsKey(scope: string): string {
  return READING_SETTINGS_KEY_PREFIX + encodeURIComponent(scope);
}

export interface ReaderLayerDefaults {
  layers?: Record<string, boolean>;
  iastMode: IastMode;
}

/**
 * The reader-wide defaults, through `read` (local key → value, null when absent; it may throw).
 * An unreadable layer map gives no layers; only "standard" selects standard IAST.
 */
export function readLayerDefaults(read: (key: string) => string | null): ReaderLayerDefaults {
  const attempt = (key: string): string | null => {
    try {
      return read(key);
    } catch {
      return null;
    }
  };
  const defaults: ReaderLayerDefaults = { iastMode: attempt(IAST_MODE_KEY) === 'standard' ? 'standard' : 'quillore' };
  const stored = attempt(LAYER_DEFAULTS_KEY);
  if (stored !== null) {
    try {
      const layers = readLayerMap(JSON.parse(stored));
      if (layers !== undefined) defaults.layers = layers;
    } catch {
      // An unreadable default is no default.
    }
  }
  return defaults;
}

/** The choices in force when a reading opens: the defaults, overlaid by what was kept for that reading. */
export function openingLayerChoices(defaults: ReaderLayerDefaults, stored: LayerChoices | null): HtmlReaderSettings {
  return {
    layers: { ...defaults.layers, ...stored?.layers },
    iastMode: stored?.iastMode ?? defaults.iastMode,
  };
}

// Scope keys: one per reading, naming where its choices are kept.

export function contentScope(contentId: string): string {
  return `content:${contentId}`;
}

export function practiceScope(compositionId: string): string {
  return `practice:${compositionId}`;
}

/** A personal practice not saved yet has no id: it is the draft. */
export function personalPracticeScope(id: string | null): string {
  return `personal-practice:${id ?? 'draft'}`;
}
