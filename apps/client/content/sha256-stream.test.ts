import { describe, expect, it } from 'vitest';
import { createSha256, sha256OfBlob } from './sha256-stream';

async function platformDigest(bytes: Uint8Array): Promise<string> {
  const digest = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>));
  return Array.from(digest, (byte) => byte.toString(16).padStart(2, '0')).join('');
}

// Bytes that differ from one position to the next, so that a misplaced piece changes the digest.
function bytesOf(length: number): Uint8Array {
  const bytes = new Uint8Array(length);
  let x = 2463534242;
  for (let i = 0; i < length; i++) {
    x ^= x << 13;
    x ^= x >>> 17;
    x ^= x << 5;
    bytes[i] = x & 0xff;
  }
  return bytes;
}

describe('incremental SHA-256', () => {
  it('gives the known digests of the empty text and of "abc"', () => {
    const empty = createSha256();
    expect(empty.digestHex()).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    const abc = createSha256();
    abc.update(new TextEncoder().encode('abc'));
    expect(abc.digestHex()).toBe('ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad');
  });

  // Lengths around the block (64) and the padding limit (56), and pieces that cut blocks anywhere.
  it.each([
    [55, [55]],
    [56, [56]],
    [63, [1, 62]],
    [64, [64]],
    [65, [3, 61, 1]],
    [119, [60, 59]],
    [1000, [7, 200, 1, 792]],
    [300_000, [65_537, 100_000, 134_463]],
  ])('agrees with the platform on %i bytes fed in pieces %j', async (length, pieces) => {
    const bytes = bytesOf(length);
    const hash = createSha256();
    let offset = 0;
    for (const piece of pieces) {
      hash.update(bytes.subarray(offset, offset + piece));
      offset += piece;
    }
    expect(offset).toBe(length);
    expect(hash.digestHex()).toBe(await platformDigest(bytes));
  });

  it('refuses input once finished', () => {
    const hash = createSha256();
    hash.digestHex();
    expect(() => hash.update(new Uint8Array(1))).toThrow();
  });
});

describe('digest of a file read by slices', () => {
  it('reads slices that do not fall on blocks and reports the bytes done', async () => {
    const bytes = bytesOf(10_000);
    const seen: number[] = [];
    const digest = await sha256OfBlob(new Blob([bytes as Uint8Array<ArrayBuffer>]), { sliceBytes: 3_001, onProgress: (done) => seen.push(done) });
    expect(digest).toBe(await platformDigest(bytes));
    expect(seen).toEqual([3_001, 6_002, 9_003, 10_000]);
  });
});
