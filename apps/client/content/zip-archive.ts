// Reading ZIP archives that may be hostile. The directory is read from its end record first (its
// entry count bounds all later work), every name passes one safety check, and an entry is inflated
// as a stream that stops as soon as its output passes the size the directory declares; the result
// must then match that size and its CRC-32. Refusals are `ZipRefusal`s carrying a reason, which
// each importer turns into its own French message. Pure: no DOM, no I/O.

import { Inflate } from 'fflate';

export type ZipRefusalReason = 'damaged' | 'tooManyFiles' | 'unsafeName' | 'suspiciousCompression';

export class ZipRefusal extends Error {
  constructor(
    readonly reason: ZipRefusalReason,
    /** The entry concerned, printable. */
    readonly entry = '',
  ) {
    super(entry === '' ? reason : `${reason}: ${entry}`);
    this.name = 'ZipRefusal';
  }
}

export interface ZipEntry {
  /** The name as stored, decoded as UTF-8 and checked by `checkedEntryName`. */
  name: string;
  /** Size once inflated, as the directory declares it. */
  size: number;
  compressedSize: number;
  method: number;
  crc32: number;
  localHeaderOffset: number;
}

export interface ZipLimits {
  /** Files (directories excluded) an archive may hold. */
  maxFiles: number;
}

/** An entry inflating beyond this many times its packed size (past `RATIO_FLOOR`) is taken for a bomb. */
export const MAX_COMPRESSION_RATIO = 200;
const RATIO_FLOOR = 1_048_576;

const END_RECORD = 0x06054b50;
const END_RECORD_64 = 0x06064b50;
const END_LOCATOR_64 = 0x07064b50;
const CENTRAL_HEADER = 0x02014b50;
const LOCAL_HEADER = 0x04034b50;
const STORED = 0;
const DEFLATED = 8;

const damaged = (): ZipRefusal => new ZipRefusal('damaged');

function view(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

function uint64(data: DataView, at: number): number {
  const value = data.getBigUint64(at, true);
  if (value > BigInt(Number.MAX_SAFE_INTEGER)) throw damaged();
  return Number(value);
}

function findEndRecord(data: DataView): number {
  const last = data.byteLength - 22;
  for (let at = last; at >= 0 && at >= last - 0xffff; at -= 1) {
    if (data.getUint32(at, true) === END_RECORD && at + 22 + data.getUint16(at + 20, true) === data.byteLength) return at;
  }
  throw damaged();
}

interface Directory {
  count: number;
  offset: number;
  size: number;
}

function directoryOf(data: DataView): Directory {
  const end = findEndRecord(data);
  let count = data.getUint16(end + 10, true);
  let size = data.getUint32(end + 12, true);
  let offset = data.getUint32(end + 16, true);
  if (count === 0xffff || size === 0xffffffff || offset === 0xffffffff) {
    const locator = end - 20;
    if (locator < 0 || data.getUint32(locator, true) !== END_LOCATOR_64) throw damaged();
    const record = uint64(data, locator + 8);
    if (record + 56 > data.byteLength || data.getUint32(record, true) !== END_RECORD_64) throw damaged();
    count = uint64(data, record + 32);
    size = uint64(data, record + 40);
    offset = uint64(data, record + 48);
  }
  if (offset + size > data.byteLength) throw damaged();
  return { count, offset, size };
}

const CONTROL = /[\u0000-\u001f\u007f]/;

function decodedPercent(name: string): string {
  try {
    return decodeURIComponent(name);
  } catch {
    return name;
  }
}

/** A name as a person could read it in a message, even a hostile one. */
function printable(raw: Uint8Array): string {
  return new TextDecoder('utf-8').decode(raw).replace(new RegExp(CONTROL.source, 'g'), '\uFFFD');
}

/**
 * The entry name, refused unless it is UTF-8 without control characters and stays inside the
 * archive however a reader spells it: backslashes as separators, percent-escapes decoded and
 * compatibility forms (full-width dots, slashes) folded before looking for absolute, drive-letter
 * and ".." paths.
 */
export function checkedEntryName(raw: Uint8Array): string {
  let name: string;
  try {
    name = new TextDecoder('utf-8', { fatal: true }).decode(raw);
  } catch {
    throw new ZipRefusal('unsafeName', printable(raw));
  }
  const probe = decodedPercent(name).normalize('NFKC').replace(/\\/g, '/');
  const unsafe = CONTROL.test(name) || CONTROL.test(probe) || probe.startsWith('/') || /^[a-z]:/i.test(probe) || probe.split('/').includes('..');
  if (unsafe) throw new ZipRefusal('unsafeName', printable(raw));
  return name;
}

/** Sizes and offset from the ZIP64 extra field, for those the header marks as stored there. */
function zip64Fields(data: DataView, extraStart: number, extraEnd: number, entry: ZipEntry): void {
  const wantSize = entry.size === 0xffffffff;
  const wantCompressed = entry.compressedSize === 0xffffffff;
  const wantOffset = entry.localHeaderOffset === 0xffffffff;
  if (!wantSize && !wantCompressed && !wantOffset) return;
  for (let at = extraStart; at + 4 <= extraEnd; ) {
    const id = data.getUint16(at, true);
    const length = data.getUint16(at + 2, true);
    if (id === 0x0001) {
      let field = at + 4;
      const next = (): number => {
        if (field + 8 > at + 4 + length) throw damaged();
        const value = uint64(data, field);
        field += 8;
        return value;
      };
      if (wantSize) entry.size = next();
      if (wantCompressed) entry.compressedSize = next();
      if (wantOffset) entry.localHeaderOffset = next();
      return;
    }
    at += 4 + length;
  }
  throw damaged();
}

/**
 * The archive's file entries (directories left out), in directory order. The end record's count is
 * checked before the directory is walked, so a forged directory of millions of entries costs nothing.
 */
export function readZipDirectory(bytes: Uint8Array, limits: ZipLimits): ZipEntry[] {
  const data = view(bytes);
  if (data.byteLength < 22) throw damaged();
  const directory = directoryOf(data);
  // Directories do not count as files, but an honest archive has fewer of them than files.
  if (directory.count > 2 * limits.maxFiles) throw new ZipRefusal('tooManyFiles');
  const entries: ZipEntry[] = [];
  const end = directory.offset + directory.size;
  let at = directory.offset;
  for (let index = 0; index < directory.count; index += 1) {
    if (at + 46 > end || data.getUint32(at, true) !== CENTRAL_HEADER) throw damaged();
    const nameLength = data.getUint16(at + 28, true);
    const extraLength = data.getUint16(at + 30, true);
    const commentLength = data.getUint16(at + 32, true);
    const next = at + 46 + nameLength + extraLength + commentLength;
    if (next > end) throw damaged();
    const raw = bytes.subarray(at + 46, at + 46 + nameLength);
    const name = checkedEntryName(raw);
    if (!name.endsWith('/')) {
      const entry: ZipEntry = {
        name,
        method: data.getUint16(at + 10, true),
        crc32: data.getUint32(at + 16, true),
        compressedSize: data.getUint32(at + 20, true),
        size: data.getUint32(at + 24, true),
        localHeaderOffset: data.getUint32(at + 42, true),
      };
      zip64Fields(data, at + 46 + nameLength, at + 46 + nameLength + extraLength, entry);
      entries.push(entry);
      if (entries.length > limits.maxFiles) throw new ZipRefusal('tooManyFiles');
    }
    at = next;
  }
  return entries;
}

/** Whether the directory declares an inflated size out of proportion with the packed one. */
export function isSuspiciousRatio(entry: ZipEntry): boolean {
  return entry.size > RATIO_FLOOR && entry.size > entry.compressedSize * MAX_COMPRESSION_RATIO;
}

const CRC_TABLE = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; n += 1) {
    let c = n;
    for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

export function crc32(bytes: Uint8Array): number {
  let crc = 0xffffffff;
  for (let i = 0; i < bytes.length; i += 1) crc = (CRC_TABLE[(crc ^ (bytes[i] as number)) & 0xff] as number) ^ (crc >>> 8);
  return (crc ^ 0xffffffff) >>> 0;
}

function packedBytes(bytes: Uint8Array, entry: ZipEntry): Uint8Array {
  const data = view(bytes);
  const at = entry.localHeaderOffset;
  if (at + 30 > data.byteLength || data.getUint32(at, true) !== LOCAL_HEADER) throw damaged();
  const start = at + 30 + data.getUint16(at + 26, true) + data.getUint16(at + 28, true);
  if (start + entry.compressedSize > data.byteLength) throw damaged();
  return bytes.subarray(start, start + entry.compressedSize);
}

// The largest DEFLATE expansion is about 1032 to 1; input is fed in pieces small enough that one
// piece cannot overshoot the declared size by more than a few MiB.
const MIN_PIECE = 1024;
const MAX_PIECE = 262_144;

function inflateBounded(packed: Uint8Array, size: number): Uint8Array {
  const out = new Uint8Array(size);
  let produced = 0;
  const stream = new Inflate((chunk) => {
    if (produced + chunk.length > size) throw damaged();
    out.set(chunk, produced);
    produced += chunk.length;
  });
  let read = 0;
  try {
    do {
      const piece = Math.min(MAX_PIECE, Math.max(MIN_PIECE, Math.floor((size - produced) / 1024)));
      const end = Math.min(packed.length, read + piece);
      stream.push(packed.subarray(read, end), end === packed.length);
      read = end;
    } while (read < packed.length);
  } catch (error) {
    throw error instanceof ZipRefusal ? error : damaged();
  }
  if (produced !== size) throw damaged();
  return out;
}

/** The entry's bytes, refused when they are not exactly what the directory declares. */
export function inflateZipEntry(bytes: Uint8Array, entry: ZipEntry): Uint8Array {
  if (isSuspiciousRatio(entry)) throw new ZipRefusal('suspiciousCompression', entry.name);
  const packed = packedBytes(bytes, entry);
  let data: Uint8Array;
  if (entry.method === STORED) {
    if (entry.compressedSize !== entry.size) throw damaged();
    data = packed.slice();
  } else if (entry.method === DEFLATED) {
    data = inflateBounded(packed, entry.size);
  } else {
    throw damaged();
  }
  if (crc32(data) !== entry.crc32) throw damaged();
  return data;
}
