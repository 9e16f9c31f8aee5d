import { describe, expect, it } from 'vitest';
import { exportExtensionOf, hasExtensionOf, mimeTypeOf, type FileTypeScope } from './file-types';

// One table serves uses that accept different types: what one use allows must not leak into another.
describe('file types', () => {
  it.each<[string, FileTypeScope, string]>([
    ['images/Figure.SVG', 'archive-image', 'image/svg+xml'],
    ['images/Figure.svg', 'package-file', 'application/octet-stream'],
    ['chant.mp3', 'archive-image', 'application/octet-stream'],
    ['chant.mp3', 'package-file', 'audio/mpeg'],
    ['dossier.v2/.png', 'archive-image', 'application/octet-stream'],
  ])('%s among %s is %s', (name, scope, mimeType) => {
    expect(mimeTypeOf(name, scope)).toBe(mimeType);
  });

  it.each<[string, FileTypeScope, boolean]>([
    ['x.SVG', 'archive-image', true],
    ['x.svg', 'package-image', false],
    ['x.mp4', 'package-image', false],
    ['x.Jpeg', 'package-image', true],
  ])('%s has an extension of %s: %s', (name, scope, expected) => {
    expect(hasExtensionOf(name, scope)).toBe(expected);
  });

  it.each([
    ['image/jpeg', 'jpg'],
    ['image/gif', undefined],
    ['image/svg+xml', undefined],
    ['audio/ogg', 'ogg'],
  ])('an export of %s is named .%s', (mimeType, extension) => {
    expect(exportExtensionOf(mimeType)).toBe(extension);
  });
});
