// SHA-256 fed piece by piece, so that the digest of a large file (an audio or a video of hundreds
// of megabytes) is computed from slices read one after the other: the web view's digest only takes
// the whole input at once. Pure TypeScript over the standard algorithm; the tests compare it with
// the platform's digest.

const K = new Uint32Array([
  0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3,
  0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
  0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13,
  0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
  0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3, 0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208,
  0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
]);

const INITIAL_STATE = [0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19];
const BLOCK_BYTES = 64;

export interface Sha256 {
  /** Adds bytes after those already given. */
  update(bytes: Uint8Array): void;
  /** The digest of everything given, as 64 lower-case hex digits; the hash takes no more input. */
  digestHex(): string;
}

export function createSha256(): Sha256 {
  const state = new Uint32Array(INITIAL_STATE);
  const words = new Uint32Array(64);
  const pending = new Uint8Array(BLOCK_BYTES);
  let pendingLength = 0;
  let totalBytes = 0;
  let finished = false;

  // Compresses the 64-byte blocks of `bytes` from `offset`, as many as `count`.
  function compress(bytes: Uint8Array, offset: number, count: number): void {
    const w = words;
    let a: number, b: number, c: number, d: number, e: number, f: number, g: number, h: number;
    for (let block = 0; block < count; block++) {
      const base = offset + block * BLOCK_BYTES;
      for (let i = 0; i < 16; i++) {
        const at = base + i * 4;
        w[i] = ((bytes[at]! << 24) | (bytes[at + 1]! << 16) | (bytes[at + 2]! << 8) | bytes[at + 3]!) >>> 0;
      }
      for (let i = 16; i < 64; i++) {
        const x = w[i - 15]!;
        const y = w[i - 2]!;
        const s0 = ((x >>> 7) | (x << 25)) ^ ((x >>> 18) | (x << 14)) ^ (x >>> 3);
        const s1 = ((y >>> 17) | (y << 15)) ^ ((y >>> 19) | (y << 13)) ^ (y >>> 10);
        w[i] = (w[i - 16]! + s0 + w[i - 7]! + s1) >>> 0;
      }
      a = state[0]!;
      b = state[1]!;
      c = state[2]!;
      d = state[3]!;
      e = state[4]!;
      f = state[5]!;
      g = state[6]!;
      h = state[7]!;
      for (let i = 0; i < 64; i++) {
        const s1 = ((e >>> 6) | (e << 26)) ^ ((e >>> 11) | (e << 21)) ^ ((e >>> 25) | (e << 7));
        const choice = (e & f) ^ (~e & g);
        const t1 = (h + s1 + choice + K[i]! + w[i]!) | 0;
        const s0 = ((a >>> 2) | (a << 30)) ^ ((a >>> 13) | (a << 19)) ^ ((a >>> 22) | (a << 10));
        const majority = (a & b) ^ (a & c) ^ (b & c);
        const t2 = (s0 + majority) | 0;
        h = g;
        g = f;
        f = e;
        e = (d + t1) | 0;
        d = c;
        c = b;
        b = a;
        a = (t1 + t2) | 0;
      }
      state[0] = state[0]! + a;
      state[1] = state[1]! + b;
      state[2] = state[2]! + c;
      state[3] = state[3]! + d;
      state[4] = state[4]! + e;
      state[5] = state[5]! + f;
      state[6] = state[6]! + g;
      state[7] = state[7]! + h;
    }
  }

  function update(bytes: Uint8Array): void {
    if (finished) throw new Error('SHA-256 already finished');
    totalBytes += bytes.byteLength;
    let offset = 0;
    if (pendingLength > 0) {
      const taken = Math.min(BLOCK_BYTES - pendingLength, bytes.byteLength);
      pending.set(bytes.subarray(0, taken), pendingLength);
      pendingLength += taken;
      offset = taken;
      if (pendingLength < BLOCK_BYTES) return;
      compress(pending, 0, 1);
      pendingLength = 0;
    }
    const blocks = Math.floor((bytes.byteLength - offset) / BLOCK_BYTES);
    compress(bytes, offset, blocks);
    offset += blocks * BLOCK_BYTES;
    pending.set(bytes.subarray(offset), 0);
    pendingLength = bytes.byteLength - offset;
  }

  function digestHex(): string {
    if (finished) throw new Error('SHA-256 already finished');
    finished = true;
    // Padding: a 1 bit, zeros, then the message length in bits over 64 bits, big-endian.
    const tail = new Uint8Array(pendingLength < 56 ? BLOCK_BYTES : BLOCK_BYTES * 2);
    tail.set(pending.subarray(0, pendingLength));
    tail[pendingLength] = 0x80;
    const view = new DataView(tail.buffer);
    view.setUint32(tail.byteLength - 8, Math.floor(totalBytes / 0x20000000));
    view.setUint32(tail.byteLength - 4, (totalBytes * 8) >>> 0);
    compress(tail, 0, tail.byteLength / BLOCK_BYTES);
    return Array.from(state, (word) => word.toString(16).padStart(8, '0')).join('');
  }

  return { update, digestHex };
}

/** The slice read at a time from a file: large enough to keep the reads few, small beside the file. */
export const DIGEST_SLICE_BYTES = 4 * 1024 * 1024;

/**
 * The SHA-256 of a file read slice by slice; at most one slice of it is held at a time.
 * `onProgress` receives the bytes digested so far.
 */
export async function sha256OfBlob(blob: Blob, options: { sliceBytes?: number; onProgress?: (done: number) => void } = {}): Promise<string> {
  const sliceBytes = options.sliceBytes ?? DIGEST_SLICE_BYTES;
  const hash = createSha256();
  for (let start = 0; start < blob.size; start += sliceBytes) {
    const end = Math.min(blob.size, start + sliceBytes);
    hash.update(new Uint8Array(await blob.slice(start, end).arrayBuffer()));
    options.onProgress?.(end);
  }
  return hash.digestHex();
}
