import { describe, expect, it } from 'vitest';
import { createStorageUpload, PIECE_BYTES, UPLOAD_FAILED, type UploadRequest } from './storage-upload';

const MiB = 1024 * 1024;
const BASE = 'http://127.0.0.1:54321';
const LOCATION = '/storage/v1/upload/resumable/0f0e0d0c-0000-4000-8000-000000000001';

interface Sent {
  method: string;
  url: string;
  headers: Record<string, string>;
  body: Blob | null;
}
// What the fake server does with a request: answer, or lose the connection.
type Reply = { status: number; headers?: Record<string, string>; text?: string } | 'lost';

// Requests that record what they send and answer as `serve` says, reporting the body as sent in two halves.
function fakeServer(serve: (sent: Sent, index: number) => Reply) {
  const log: Sent[] = [];
  const makeRequest = (): UploadRequest => {
    let answer: Exclude<Reply, 'lost'> = { status: 0 };
    const sent: Sent = { method: '', url: '', headers: {}, body: null };
    const request = {
      get status() {
        return answer.status;
      },
      get responseText() {
        return answer.text ?? '';
      },
      upload: { onprogress: null as ((event: { loaded: number }) => void) | null },
      onload: null as (() => void) | null,
      onerror: null as (() => void) | null,
      onabort: null as (() => void) | null,
      open: (method: string, url: string) => Object.assign(sent, { method, url }),
      setRequestHeader: (name: string, value: string) => void (sent.headers[name] = value),
      getResponseHeader: (name: string) => answer.headers?.[name.toLowerCase()] ?? null,
      send(body?: Blob | null) {
        sent.body = body ?? null;
        log.push(sent);
        const reply = serve(sent, log.length - 1);
        if (body) request.upload.onprogress?.({ loaded: Math.floor(body.size / 2) });
        queueMicrotask(() => {
          if (reply === 'lost') return request.onerror?.();
          answer = reply;
          request.onload?.();
        });
      },
    };
    return request;
  };
  return { log, makeRequest };
}

// A server that keeps what it is sent; `cut(index)` loses that request's connection once `kept` of its bytes are stored.
function resumableServer(cut: (index: number) => number | undefined = () => undefined) {
  let stored = 0;
  return fakeServer((sent, index): Reply => {
    if (sent.method === 'POST') return { status: 201, headers: { location: LOCATION } };
    if (sent.method === 'HEAD') return { status: 200, headers: { 'upload-offset': String(stored) } };
    if (Number(sent.headers['upload-offset']) !== stored) return { status: 409, text: '{"message":"wrong offset"}' };
    const kept = cut(index);
    stored += kept ?? sent.body!.size;
    return kept === undefined ? { status: 204, headers: { 'upload-offset': String(stored) } } : 'lost';
  });
}

const fileOf = (size: number) => new Blob([Uint8Array.from({ length: size }, (_, i) => (i >> 16) % 251)], { type: 'video/mp4' });

function uploader(makeRequest: () => UploadRequest) {
  return createStorageUpload(
    { url: BASE, publishableKey: 'sb_publishable_abcdefghijkl', runtime: 'desktop', accessToken: async () => 'tok', makeRequest },
    'vorameline-content-resources',
    0,
  );
}

const decodeMetadata = (header: string) =>
  Object.fromEntries(header.split(',').map((pair) => pair.split(' ')).map(([key, value]) => [key, new TextDecoder().decode(Uint8Array.from(atob(value!), (c) => c.charCodeAt(0)))]));

async function sameBytes(piece: Blob, file: Blob, from: number): Promise<boolean> {
  const expected = new Uint8Array(await file.slice(from, from + piece.size).arrayBuffer());
  return Buffer.from(await piece.arrayBuffer()).equals(expected);
}

describe('a large upload', () => {
  it('is created with its path and type, then sent in pieces of at most 6 MiB, progress counted across them', async () => {
    const file = fileOf(2 * PIECE_BYTES + MiB + 5);
    const server = resumableServer();
    const progress: number[] = [];
    await uploader(server.makeRequest)('drafts/u1/d1/vidéo/f1.mp4', file, 'video/mp4', (sent) => progress.push(sent));

    const [creation, ...pieces] = server.log;
    expect(creation).toMatchObject({ method: 'POST', url: `${BASE}/storage/v1/upload/resumable`, body: null });
    expect(creation!.headers).toMatchObject({ 'tus-resumable': '1.0.0', 'upload-length': String(file.size), 'x-upsert': 'false', authorization: 'Bearer tok', apikey: 'sb_publishable_abcdefghijkl' });
    expect(decodeMetadata(creation!.headers['upload-metadata']!)).toEqual({
      bucketName: 'vorameline-content-resources',
      objectName: 'drafts/u1/d1/vidéo/f1.mp4',
      contentType: 'video/mp4',
      cacheControl: '0',
    });
    expect(pieces.map((piece) => [piece.method, piece.url, piece.headers['upload-offset'], piece.body!.size])).toEqual([
      ['PATCH', `${BASE}${LOCATION}`, '0', PIECE_BYTES],
      ['PATCH', `${BASE}${LOCATION}`, String(PIECE_BYTES), PIECE_BYTES],
      ['PATCH', `${BASE}${LOCATION}`, String(2 * PIECE_BYTES), MiB + 5],
    ]);
    for (const piece of pieces) {
      expect(piece.headers).toMatchObject({ 'content-type': 'application/offset+octet-stream', authorization: 'Bearer tok' });
      expect(await sameBytes(piece.body!, file, Number(piece.headers['upload-offset']))).toBe(true);
    }
    expect(progress).toEqual([PIECE_BYTES / 2, PIECE_BYTES + PIECE_BYTES / 2, 2 * PIECE_BYTES + Math.floor((MiB + 5) / 2), file.size]);
  });

  it('resumes a piece whose connection was lost from where the server stands, once', async () => {
    const file = fileOf(2 * PIECE_BYTES + 7);
    const resumed = resumableServer((index) => (index === 2 ? 3 * MiB : undefined));
    await uploader(resumed.makeRequest)('drafts/u1/d1/f.mp4', file, 'video/mp4', () => undefined);
    expect(resumed.log.map((sent) => `${sent.method} ${sent.headers['upload-offset'] ?? ''}`.trim())).toEqual([
      'POST',
      'PATCH 0',
      `PATCH ${PIECE_BYTES}`,
      'HEAD',
      `PATCH ${PIECE_BYTES + 3 * MiB}`,
    ]);
    expect(await sameBytes(resumed.log[4]!.body!, file, PIECE_BYTES + 3 * MiB)).toBe(true);

    const lostTwice = resumableServer((index) => (index === 2 || index === 4 ? MiB : undefined));
    await expect(uploader(lostTwice.makeRequest)('drafts/u1/d1/f.mp4', file, 'video/mp4', () => undefined)).rejects.toThrow(UPLOAD_FAILED(0));
  });

  it.each([
    { case: 'a refused creation', reply: { status: 403, text: '{"message":"new row violates row-level security policy"}' }, error: 'new row violates row-level security policy' },
    { case: 'a creation without a location', reply: { status: 201 }, error: UPLOAD_FAILED(201) },
  ])('fails on $case without sending a piece', async ({ reply, error }) => {
    const server = fakeServer(() => reply);
    await expect(uploader(server.makeRequest)('drafts/u1/d1/f.mp4', fileOf(PIECE_BYTES + 1), 'video/mp4', () => undefined)).rejects.toThrow(error);
    expect(server.log.map((sent) => sent.method)).toEqual(['POST']);
  });

  it('keeps a file of 6 MiB or less in one request', async () => {
    const server = fakeServer(() => ({ status: 200, text: '{}' }));
    const file = fileOf(PIECE_BYTES);
    await uploader(server.makeRequest)('drafts/u1/d1/f.mp4', file, 'video/mp4', () => undefined);
    expect(server.log.map((sent) => [sent.method, sent.url, sent.body])).toEqual([
      ['POST', `${BASE}/storage/v1/object/vorameline-content-resources/drafts/u1/d1/f.mp4`, file],
    ]);
  });
});
