import { describe, expect, it } from 'vitest';
import { normaliseReaderSettings } from './reader-settings';
import { READER_COLOURS, readerColours, readerStyleVariables } from './reader-theme';

describe('stored reader settings read back within the ranges of the controls', () => {
  it.each([
    ['fontScale 200', { fontScale: 200 }, { fontScale: 150 }],
    ['fontScale 10', { fontScale: 10 }, { fontScale: 80 }],
    ['fontScale as text', { fontScale: '110' }, { fontScale: 100 }],
    ['tocDepth 4', { tocDepth: 4 }, { tocDepth: 2 }],
    ['tocDepth 1', { tocDepth: 1 }, { tocDepth: 1 }],
    ['lineHeight 3', { lineHeight: 3 }, { lineHeight: 2 }],
    ['sideMarginPercent -1', { sideMarginPercent: -1 }, { sideMarginPercent: 0 }],
    ['an unknown background', { backgroundMode: 'sepia' }, { backgroundMode: 'off_white' }],
    ['autoSpeedIndex 4.6', { autoSpeedIndex: 4.6 }, { autoSpeedIndex: 5 }],
    ['autoSpeedIndex 12', { autoSpeedIndex: 12 }, { autoSpeedIndex: 9 }],
  ])('%s', (_, stored, expected) => {
    expect(normaliseReaderSettings(stored)).toMatchObject(expected);
  });
});

describe('display variables of the reading column', () => {
  it('scales the text, spaces the lines and pads the sides from the settings', () => {
    const variables = readerStyleVariables({ fontScale: 125, lineHeight: 1.8, sideMarginPercent: 12, backgroundMode: 'dark' });
    expect(variables).toMatchObject({
      '--reader-scale': '1.25',
      '--reader-font-size': '1.25rem',
      '--reader-line-height': '1.8',
      '--reader-side-padding': '12%',
      '--reader-background': '#101412',
      '--reader-red': '#f47e7a',
    });
  });

  it('applies the stored record only within its ranges', () => {
    expect(readerStyleVariables({ fontScale: 200, sideMarginPercent: 90 })).toMatchObject({ '--reader-scale': '1.5', '--reader-side-padding': '30%' });
    expect(readerStyleVariables(null)).toMatchObject({ '--reader-scale': '1', '--reader-line-height': '1.52', '--reader-background': '#f5f3ed' });
  });

  it('changes only background, panel and note colours on white', () => {
    const changed = Object.keys(READER_COLOURS.white).filter(
      (name) => READER_COLOURS.white[name as keyof typeof READER_COLOURS.white] !== READER_COLOURS.off_white[name as keyof typeof READER_COLOURS.white],
    );
    expect(changed).toEqual(['background', 'panel', 'note']);
    expect(READER_COLOURS.white).toMatchObject({ background: '#fff', panel: '#f8f9f8', note: '#f2f5f5' });
  });

  it('reads an unknown mode as off-white', () => {
    expect(readerColours('sepia')).toBe(READER_COLOURS.off_white);
  });
});
