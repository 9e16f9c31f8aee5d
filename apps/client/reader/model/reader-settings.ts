// The reader's display settings and per-document layer choices, as kept in the member's personal
// data and in the vault; anything read back goes through `normaliseReaderSettings`.

import { isRecord } from '../../content/json-values';

export type BackgroundMode = 'off_white' | 'white' | 'dark';
export type TocDepth = 1 | 2 | 3;

export interface ReaderSettings {
  fontScale: number;
  lineHeight: number;
  sideMarginPercent: number;
  backgroundMode: BackgroundMode;
  tocDepth: TocDepth;
  autoSpeedIndex: number;
}

export type IastMode = 'standard' | 'quillore';

export interface HtmlReaderSettings {
  layers: Record<string, boolean>;
  iastMode: IastMode;
}

export const DEFAULT_READER_SETTINGS: ReaderSettings = {
  fontScale: 100,
  lineHeight: 1.52,
  sideMarginPercent: 4,
  backgroundMode: 'off_white',
  tocDepth: 2,
  autoSpeedIndex: 3,
};

function clamp(value: unknown, min: number, max: number, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.min(max, Math.max(min, value)) : fallback;
}

export function normaliseReaderSettings(raw: unknown): ReaderSettings {
  const s = isRecord(raw) ? raw : {};
  const d = DEFAULT_READER_SETTINGS;
  return {
    fontScale: clamp(s.fontScale, 80, 150, d.fontScale),
    lineHeight: clamp(s.lineHeight, 1.2, 2, d.lineHeight),
    sideMarginPercent: clamp(s.sideMarginPercent, 0, 30, d.sideMarginPercent),
    backgroundMode: s.backgroundMode === 'white' || s.backgroundMode === 'dark' || s.backgroundMode === 'off_white' ? s.backgroundMode : d.backgroundMode,
    tocDepth: s.tocDepth === 1 || s.tocDepth === 2 || s.tocDepth === 3 ? s.tocDepth : d.tocDepth,
    autoSpeedIndex: Math.round(clamp(s.autoSpeedIndex, 0, 9, d.autoSpeedIndex)),
  };
}
