import { describe, expect, it } from 'vitest';
import { hashForSection, locationForSection, sectionFromHash, SECTIONS } from './navigation';
import { readTheme } from './theme';

describe('hash routes', () => {
  it.each([
    ['#/library', 'library'],
    ['#library', 'library'],
    ['#/academy?path=x', 'academy'],
    ['#/settings&tab=2', 'settings'],
    ['#/account', 'account'],
    ['#/foo', 'home'],
    ['', 'home'],
    ['#/', 'home'],
    ['#/Library', 'home'],
  ])('%s selects %s', (hash, section) => {
    expect(sectionFromHash(hash)).toBe(section);
  });

  it('writes a hash that reads back as the same section', () => {
    for (const section of SECTIONS) expect(sectionFromHash(hashForSection(section))).toBe(section);
    expect(hashForSection('home')).toBe('#/');
    expect(locationForSection('library')).toBe('/#/library');
  });
});

describe('theme', () => {
  it.each([
    ['light', 'light'],
    ['dark', 'dark'],
    ['cream', 'cream'],
    ['Dark', 'cream'],
    [null, 'cream'],
  ])('stored %s reads as %s', (stored, theme) => expect(readTheme(stored)).toBe(theme));
});
