// The look of the reading column: text size, line height, side margins and colours, from the
// member's reader settings. Given as CSS custom properties so the stylesheet stays the one place
// that decides where each value goes.

import type { ReaderSettings } from './reader-settings';
import { DEFAULT_READER_SETTINGS, normaliseReaderSettings } from './reader-settings';

export type BackgroundMode = ReaderSettings['backgroundMode'];

export interface ReaderColours {
  background: string;
  text: string;
  muted: string;
  accent: string;
  line: string;
  panel: string;
  note: string;
  red: string;
}

const OFF_WHITE: ReaderColours = {
  background: '#f5f3ed',
  text: '#1c211e',
  muted: '#69716b',
  accent: '#426b8d',
  line: '#d8d5cc',
  panel: '#fbfaf6',
  note: '#eef2f2',
  red: '#c9211e',
};

export const READER_COLOURS: Readonly<Record<BackgroundMode, ReaderColours>> = {
  off_white: OFF_WHITE,
  white: { ...OFF_WHITE, background: '#fff', panel: '#f8f9f8', note: '#f2f5f5' },
  dark: {
    background: '#101412',
    text: '#e8ede9',
    muted: '#aab5ad',
    accent: '#8ab5d5',
    line: '#38433c',
    panel: '#171c19',
    note: '#202b25',
    red: '#f47e7a',
  },
};

export const READER_FONTS = {
  body: '"Noto Sans", "Segoe UI", Arial',
  devanagari: '"Noto Serif Devanagari", "Nirmala UI", serif',
  iast: '"Noto Serif", "Gentium Plus", Georgia, serif',
  vedic: 'Tahoma, Arial',
} as const;

/** The sliders of the display settings: their labels, ranges and steps. */
export const READER_SLIDERS = [
  { field: 'fontScale', label: 'Taille', min: 80, max: 150, step: 5 },
  { field: 'lineHeight', label: 'Interligne', min: 1.2, max: 2, step: 0.04 },
  { field: 'sideMarginPercent', label: 'Marges', min: 0, max: 30, step: 1 },
] as const satisfies readonly { field: keyof ReaderSettings; label: string; min: number; max: number; step: number }[];

export const BACKGROUND_CHOICES: readonly { value: BackgroundMode; label: string }[] = [
  { value: 'dark', label: 'Sombre' },
  { value: 'white', label: 'Blanc' },
  { value: 'off_white', label: 'Blanc cassé' },
];

export const TOC_DEPTH_CHOICES: readonly { value: ReaderSettings['tocDepth']; label: string }[] = [
  { value: 1, label: 'Principal' },
  { value: 2, label: 'Détaillé' },
  { value: 3, label: 'Complet' },
];

export const READER_SETTINGS_SAVED = 'Réglages du lecteur enregistrés.';
export const READER_SETTINGS_SAVE_FAILED = 'Impossible d’enregistrer les données personnelles sur cet appareil.';

/** Colours for a background mode; an unknown mode reads as the default one. */
export function readerColours(mode: unknown): ReaderColours {
  return mode === 'white' || mode === 'dark' || mode === 'off_white' ? READER_COLOURS[mode] : READER_COLOURS[DEFAULT_READER_SETTINGS.backgroundMode];
}

/** CSS custom properties of the reading column; the settings are normalised first, so any record will do. */
export function readerStyleVariables(settings: unknown): Record<string, string> {
  const { fontScale, lineHeight, sideMarginPercent, backgroundMode } = normaliseReaderSettings(settings);
  const colours = readerColours(backgroundMode);
  const scale = fontScale / 100;
  return {
    '--reader-scale': String(scale),
    '--reader-font-size': `${scale}rem`,
    '--reader-line-height': String(lineHeight),
    '--reader-side-padding': `${sideMarginPercent}%`,
    '--reader-background': colours.background,
    '--reader-text': colours.text,
    '--reader-muted': colours.muted,
    '--reader-accent': colours.accent,
    '--reader-line': colours.line,
    '--reader-panel': colours.panel,
    '--reader-note': colours.note,
    '--reader-red': colours.red,
    '--reader-font-body': READER_FONTS.body,
    '--reader-font-devanagari': READER_FONTS.devanagari,
    '--reader-font-iast': READER_FONTS.iast,
    '--reader-font-vedic': READER_FONTS.vedic,
  };
}
