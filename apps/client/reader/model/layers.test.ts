import { describe, expect, it } from 'vitest';
import {
  contentScope,
  isLayerVisible,
  layerLabel,
  offersIastChoice,
  openingLayerChoices,
  parseLayerChoices,
  personalPracticeScope,
  practiceScope,
  readLayerDefaults,
  readingLayers,
  readingSettingsKey,
  serialiseLayerChoices,
  showsIastChoice,
  toggleLayer,
} from './layers';

function htmlDocument(layers: string[], iastQuillore = false) {
  return {
    schema: 'vorameline.html-document',
    version: 1,
    format: 'vorameline-html-v1',
    language: 'fr',
    title: 'T',
    bodyHtml: '<div></div>',
    layers,
    features: { iastQuillore, vedicAccents: false, endnotes: false },
    sections: [],
  };
}
const blockDocument = { schema: 'vorameline.document', version: 1, language: 'fr', title: 'B', blocks: [] };

describe('layer visibility', () => {
  it('hides explanations and shows every other layer of a reading that never chose', () => {
    const shown = ['devanagari', 'iast', 'translation', 'instruction', 'explanation', 'commentaire'].filter((layer) => isLayerVisible({}, layer));
    expect(shown).toEqual(['devanagari', 'iast', 'translation', 'instruction', 'commentaire']);
    expect(isLayerVisible(undefined, 'explanation')).toBe(false);
  });

  it.each([
    [{ explanation: true }, 'explanation', true],
    [{ iast: false }, 'iast', false],
    [{ iast: false }, 'translation', true],
    [{ toString: true }, 'constructor', true],
  ])('%j shows %s: %s', (layers, layer, shown) => {
    expect(isLayerVisible(layers, layer)).toBe(shown);
  });

  it('flips a layer from the visibility it had, default included', () => {
    expect(toggleLayer({}, 'explanation')).toEqual({ explanation: true });
    expect(toggleLayer({ explanation: true }, 'iast')).toEqual({ explanation: true, iast: false });
    expect(toggleLayer({ iast: false }, 'iast')).toEqual({ iast: true });
  });

  it.each([
    ['devanagari', 'Devanāgarī'],
    ['iast', 'IAST'],
    ['translation', 'Traduction'],
    ['instruction', 'Instructions'],
    ['explanation', 'Explications'],
    ['notes_de--bas', 'Notes de bas'],
    ['_élan_', 'Élan'],
    ['--', '--'],
  ])('%s is labelled %s', (layer, label) => {
    expect(layerLabel(layer)).toBe(label);
  });
});

describe('layers of a reading', () => {
  it('lists the layers of its HTML parts once, in order of first appearance', () => {
    const parts = [htmlDocument(['iast', 'translation']), blockDocument, null, htmlDocument(['devanagari', 'iast', 'explanation'])];
    expect(readingLayers(parts)).toEqual(['iast', 'translation', 'devanagari', 'explanation']);
  });

  it.each([
    ['an HTML document with IAST and the house presentation', htmlDocument(['iast'], true), true],
    ['one without the house presentation', htmlDocument(['iast'], false), false],
    ['one without IAST', htmlDocument(['translation'], true), false],
    ['a block document', { ...blockDocument, layers: ['iast'], features: { iastQuillore: true } }, false],
  ])('offers the IAST choice for %s: %s', (_, document, offered) => {
    expect(offersIastChoice(document)).toBe(offered);
  });

  it('shows the IAST choice only while the IAST layer is shown', () => {
    const parts = [blockDocument, htmlDocument(['iast'], true)];
    expect(showsIastChoice(parts, {})).toBe(true);
    expect(showsIastChoice(parts, { iast: false })).toBe(false);
    expect(showsIastChoice([htmlDocument(['iast'])], {})).toBe(false);
  });
});

describe('stored layer choices', () => {
  it.each([
    ['a full record', '{"layers":{"iast":false,"explanation":true},"iastMode":"standard"}', { layers: { iast: false, explanation: true }, iastMode: 'standard' }],
    ['invalid entries dropped', '{"layers":{"IAST":false,"iast":"no","x y":true,"notes":false},"iastMode":"other"}', { layers: { notes: false } }],
    ['layers that are not an object', '{"layers":["iast"],"iastMode":"quillore"}', { iastMode: 'quillore' }],
    ['an array', '[]', null],
    ['broken JSON', '{"layers":', null],
    ['nothing stored', null, null],
  ])('%s', (_, text, choices) => {
    expect(parseLayerChoices(text)).toEqual(choices);
  });

  it('reads back what it writes', () => {
    const settings = { layers: { iast: false, 'my-layer': true }, iastMode: 'standard' as const };
    expect(parseLayerChoices(serialiseLayerChoices(settings))).toEqual(settings);
  });

  it.each([
    ['nothing stored', {}, { iastMode: 'quillore' }],
    [
      'both keys',
      { 'vorameline.reader.html-layers.v2': '{"explanation":true,"iast":1}', 'vorameline.reader.iast-mode': 'standard' },
      { layers: { explanation: true }, iastMode: 'standard' },
    ],
    ['a mode other than "standard"', { 'vorameline.reader.iast-mode': 'Standard' }, { iastMode: 'quillore' }],
    ['an unreadable layer map', { 'vorameline.reader.html-layers.v2': 'oops' }, { iastMode: 'quillore' }],
    ['only the obsolete key', { 'vorameline.reader.html-layers': '{"iast":false}' }, { iastMode: 'quillore' }],
  ])('reader-wide defaults from %s', (_, store: Record<string, string>, defaults) => {
    expect(readLayerDefaults((key) => store[key] ?? null)).toEqual(defaults);
  });

  it('gives no defaults when the storage refuses to be read', () => {
    expect(
      readLayerDefaults(() => {
        throw new Error('denied');
      }),
    ).toEqual({ iastMode: 'quillore' });
  });

  it('opens a reading on the defaults, overlaid by what that reading kept', () => {
    const defaults = { layers: { explanation: true, iast: false }, iastMode: 'standard' as const };
    expect(openingLayerChoices(defaults, { layers: { iast: true } })).toEqual({ layers: { explanation: true, iast: true }, iastMode: 'standard' });
    expect(openingLayerChoices({ iastMode: 'quillore' }, { iastMode: 'standard' })).toEqual({ layers: {}, iastMode: 'standard' });
    expect(openingLayerChoices(defaults, null)).toEqual(defaults);
  });

  it.each([
    [contentScope('c-1'), 'content:c-1', 'vorameline.reader.document-settings.v1.content%3Ac-1'],
    [practiceScope('matin'), 'practice:matin', 'vorameline.reader.document-settings.v1.practice%3Amatin'],
    [personalPracticeScope('p 2'), 'personal-practice:p 2', 'vorameline.reader.document-settings.v1.personal-practice%3Ap%202'],
    [personalPracticeScope(null), 'personal-practice:draft', 'vorameline.reader.document-settings.v1.personal-practice%3Adraft'],
  ])('scope %s', (scope, expected, key) => {
    expect(scope).toBe(expected);
    expect(readingSettingsKey(scope)).toBe(key);
  });
});
