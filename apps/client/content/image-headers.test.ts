import { describe, expect, it } from 'vitest';
import { pngHeader } from './image-fixtures';
import { jpegSize, pngSize, webpSize, type ImageSize } from './image-headers';

const bytes = (...parts: Array<number[] | string>): Uint8Array =>
  Uint8Array.from(parts.flatMap((part) => (typeof part === 'string' ? [...part].map((char) => char.charCodeAt(0)) : part)));
const u32be = (value: number) => [(value >>> 24) & 255, (value >>> 16) & 255, (value >>> 8) & 255, value & 255];
const u16be = (value: number) => [(value >> 8) & 255, value & 255];
const u16le = (value: number) => [value & 255, (value >> 8) & 255];
const u24le = (value: number) => [value & 255, (value >> 8) & 255, (value >> 16) & 255];


// A JPEG whose frame comes after an application segment and a Huffman table (which shares the
// start-of-frame range without being one).
const jpeg = (frameMarker: number, width: number, height: number) =>
  bytes([0xff, 0xd8], [0xff, 0xe0], u16be(16), 'JFIF', [0, 1, 1, 0, 0, 1, 0, 1, 0, 0], [0xff, 0xc4], u16be(5), [0, 1, 2], [0xff, frameMarker], u16be(17), [8], u16be(height), u16be(width), [3, 1, 0x22, 0]);

const riff = (chunk: string, payload: number[]) => bytes('RIFF', [0, 0, 0, 0], 'WEBP', chunk, [0, 0, 0, 0], payload, new Array(8).fill(0));

describe('sizes declared in image headers', () => {
  it.each<[string, () => ImageSize | null, ImageSize | null]>([
    ['PNG', () => pngSize(pngHeader(2048, 17)), { width: 2048, height: 17 }],
    ['PNG cut before its height', () => pngSize(pngHeader(40, 40).subarray(0, 22)), null],
    ['PNG with a wrong signature', () => pngSize(bytes([137, 80, 78, 71, 13, 10, 26, 0], u32be(13), 'IHDR', u32be(1), u32be(1))), null],
    ['baseline JPEG', () => jpegSize(jpeg(0xc0, 640, 480)), { width: 640, height: 480 }],
    ['progressive JPEG', () => jpegSize(jpeg(0xc2, 8192, 3)), { width: 8192, height: 3 }],
    ['JPEG whose scan starts before any frame', () => jpegSize(bytes([0xff, 0xd8], [0xff, 0xda], u16be(8), [0, 0, 0, 0, 0, 0])), null],
    ['not a JPEG', () => jpegSize(pngHeader(1, 1)), null],
    // Lossy: start code then 14-bit sizes, the top bits being a scale.
    ['lossy WebP', () => webpSize(riff('VP8 ', [0, 0, 0, 0x9d, 0x01, 0x2a, ...u16le(0xc000 | 300), ...u16le(200)])), { width: 300, height: 200 }],
    // Lossless: signature 0x2f, then width-1 and height-1 in 14 bits each.
    ['lossless WebP', () => webpSize(riff('VP8L', [0x2f, ...[(99 | (49 << 14)) & 255, ((99 | (49 << 14)) >> 8) & 255, ((99 | (49 << 14)) >> 16) & 255, 0]])), { width: 100, height: 50 }],
    ['extended WebP', () => webpSize(riff('VP8X', [0, 0, 0, 0, ...u24le(8191), ...u24le(0)])), { width: 8192, height: 1 }],
    ['RIFF that is no WebP', () => webpSize(bytes('RIFF', [0, 0, 0, 0], 'WAVE', 'fmt ', new Array(20).fill(0))), null],
  ])('%s', (_case, read, size) => {
    expect(read()).toEqual(size);
  });
});
