import { describe, expect, it } from 'vitest';
import { languageRuns, layerLanguage, verseFieldLanguage } from './sanskrit-language';

describe('the language of marked text', () => {
  it.each([
    ['devanagari', 'sa'],
    ['iast', 'sa-Latn'],
    ['translation', null],
    ['explanation', null],
    ['constructor', null],
  ])('layer %s → %s', (layer, lang) => expect(layerLanguage(layer)).toBe(lang));

  it.each([
    ['original', 'sa'],
    ['transliteration', 'sa-Latn'],
    ['translation', null],
    ['source', null],
  ])('verse field %s → %s', (field, lang) => expect(verseFieldLanguage(field)).toBe(lang));
});

const shown = (text: string) => languageRuns(text).map((run) => (run.lang ? `[${run.lang}:${run.text}]` : run.text)).join('');

describe('the language of free text', () => {
  it.each([
    ['Prière du matin', 'Prière du matin'],
    ['Gāyatrī mantra', '[sa-Latn:Gāyatrī] mantra'],
    ['Saha nāv avatu — invocation de paix', 'Saha [sa-Latn:nāv] avatu — invocation de paix'],
    ['tat savitur vareṇyaṃ bhargo devasya dhīmahi', 'tat savitur [sa-Latn:vareṇyaṃ bhargo devasya dhīmahi]'],
    ['ॐ भूर्भुवः स्वः', '[sa:ॐ भूर्भुवः स्वः]'],
    ['Le mantra ॐ नमः शिवाय et sa récitation', 'Le mantra [sa:ॐ नमः शिवाय] et sa récitation'],
    ['Śiva et la méditation sur Śakti', '[sa-Latn:Śiva] et la méditation sur [sa-Latn:Śakti]'],
    ['Śiva et Śakti', '[sa-Latn:Śiva] et [sa-Latn:Śakti]'],
    ['oṃ namaḥ śivāya', '[sa-Latn:oṃ namaḥ śivāya]'],
    // Decomposed marks (a macron after its letter) are told apart like composed ones.
    ['Ga\u0304yatri\u0304', '[sa-Latn:Ga\u0304yatri\u0304]'],
    ['  ', '  '],
    ['', ''],
  ])('%j → %s', (text, expected) => expect(shown(text)).toBe(expected));

  it('gives the text back unchanged when joined', () => {
    const text = ' oṃ  namaḥ\tśivāya, prière ';
    expect(languageRuns(text).map((run) => run.text).join('')).toBe(text);
  });
});
