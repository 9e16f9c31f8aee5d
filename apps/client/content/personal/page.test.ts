import { describe, expect, it } from 'vitest';
import { decodePage, fileKey, normalisedPath } from './page';

const encoder = new TextEncoder();

describe('references to archive files', () => {
  it.each([
    ['Page_fichiers/Image001.PNG?x=1#top', 'image001.png'],
    ['dossier\\sous%20dossier\\É%C3%A9.jpg', 'éé.jpg'],
    ['%E0%A4.png', '%e0%a4.png'],
  ])('the key of %s is %s', (path, key) => {
    expect(fileKey(path)).toBe(key);
  });

  it('resolves "." and ".." in whole paths', () => {
    expect(normalisedPath('./a/b/../IMG.png')).toBe('a/img.png');
  });
});

describe('page decoding', () => {
  it.each([
    ['a declared Windows-1252 page', [...encoder.encode('<meta charset="windows-1252">'), 0xe9], 'é'],
    ['a declared UTF-8 page', [...encoder.encode("<meta content='text/html; charset=utf8'>"), 0xc3, 0xa9], 'é'],
    ['an undeclared UTF-8 page', [0xc3, 0xa9], 'é'],
    ['an undeclared page with a malformed sequence', [0x61, 0xe9, 0x62], 'aéb'],
  ])('reads %s', (_label, bytes, expected) => {
    expect(decodePage(new Uint8Array(bytes)).endsWith(expected)).toBe(true);
  });
});
