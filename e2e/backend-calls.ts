// Plain HTTP calls to the stand-in, for checks the window cannot show (what the bucket holds,
// what a member's catalogue serves), made as the demo accounts with the program's own headers.

import { createReadStream, openSync, readSync, closeSync, statSync } from 'node:fs';
import { Readable } from 'node:stream';
import type { DemoAccount } from './member';
import type { StandIn } from './standin';

export const CONTENT_BUCKET = 'vorameline-content-resources';
const PROGRAM_HEADERS = { 'x-quillore-client-version': '0.16.3', 'x-quillore-client-platform': 'desktop', 'x-quillore-client-channel': 'dev' };

export interface BackendSession {
  /** The signed-in account's id. */
  userId: string;
  rpc<T>(name: string, args?: Record<string, unknown>): Promise<T>;
  /** The stored object's bytes through a signed URL, or the HTTP status when it cannot be had. */
  storedBytes(path: string): Promise<Uint8Array | number>;
  /** Uploads a file from disk, streamed, as the program does (no overwrite). */
  upload(path: string, file: string, contentType: string): Promise<void>;
  /** Uploads a file from disk through the resumable upload, in pieces of `pieceBytes`, one after the other. */
  uploadInPieces(path: string, file: string, contentType: string, pieceBytes: number): Promise<void>;
}

export async function backendSession(standIn: StandIn, account: DemoAccount): Promise<BackendSession> {
  const base = { apikey: standIn.publishableKey, 'content-type': 'application/json' };
  const signedIn = await fetch(`${standIn.url}/auth/v1/token?grant_type=password`, {
    method: 'POST',
    headers: base,
    body: JSON.stringify({ email: account.email, password: account.password }),
  });
  if (!signedIn.ok) throw new Error(`sign-in of ${account.email}: ${signedIn.status} ${await signedIn.text()}`);
  const { access_token: token, user } = (await signedIn.json()) as { access_token: string; user: { id: string } };
  const headers = { ...base, ...PROGRAM_HEADERS, authorization: `Bearer ${token}` };
  const encode = (path: string) => path.split('/').map(encodeURIComponent).join('/');
  return {
    userId: user.id,
    async rpc<T>(name: string, args: Record<string, unknown> = {}): Promise<T> {
      const answer = await fetch(`${standIn.url}/rest/v1/rpc/${name}`, { method: 'POST', headers, body: JSON.stringify(args) });
      if (!answer.ok) throw new Error(`${name}: ${answer.status} ${await answer.text()}`);
      return (await answer.json()) as T;
    },
    async storedBytes(path: string): Promise<Uint8Array | number> {
      const signed = await fetch(`${standIn.url}/storage/v1/object/sign/${CONTENT_BUCKET}/${encode(path)}`, {
        method: 'POST',
        headers,
        body: JSON.stringify({ expiresIn: 60 }),
      });
      if (!signed.ok) return signed.status;
      const { signedURL } = (await signed.json()) as { signedURL: string };
      const object = await fetch(`${standIn.url}/storage/v1${signedURL}`);
      return object.ok ? new Uint8Array(await object.arrayBuffer()) : object.status;
    },
    async upload(path: string, file: string, contentType: string): Promise<void> {
      const body = Readable.toWeb(createReadStream(file)) as ReadableStream<Uint8Array>;
      const answer = await fetch(`${standIn.url}/storage/v1/object/${CONTENT_BUCKET}/${encode(path)}`, {
        method: 'POST',
        headers: { ...headers, 'content-type': contentType, 'content-length': String(statSync(file).size), 'x-upsert': 'false', 'cache-control': 'max-age=0' },
        body,
        duplex: 'half',
      } as RequestInit);
      if (!answer.ok) throw new Error(`upload of ${path}: ${answer.status} ${await answer.text()}`);
    },
    async uploadInPieces(path: string, file: string, contentType: string, pieceBytes: number): Promise<void> {
      const size = statSync(file).size;
      const tus = { ...headers, 'tus-resumable': '1.0.0' };
      const metadata = { bucketName: CONTENT_BUCKET, objectName: path, contentType, cacheControl: '0' };
      const created = await fetch(`${standIn.url}/storage/v1/upload/resumable`, {
        method: 'POST',
        headers: {
          ...tus,
          'x-upsert': 'false',
          'upload-length': String(size),
          'upload-metadata': Object.entries(metadata).map(([key, value]) => `${key} ${Buffer.from(value).toString('base64')}`).join(','),
        },
      });
      const location = created.headers.get('location');
      if (created.status !== 201 || !location) throw new Error(`resumable upload of ${path}: ${created.status} ${await created.text()}`);
      const descriptor = openSync(file, 'r');
      try {
        const piece = Buffer.allocUnsafe(pieceBytes);
        for (let at = 0; at < size; ) {
          const length = readSync(descriptor, piece, 0, Math.min(pieceBytes, size - at), at);
          const answer = await fetch(new URL(location, `${standIn.url}/`), {
            method: 'PATCH',
            headers: { ...tus, 'upload-offset': String(at), 'content-type': 'application/offset+octet-stream' },
            body: piece.subarray(0, length),
          });
          if (answer.status !== 204) throw new Error(`piece at ${at} of ${path}: ${answer.status} ${await answer.text()}`);
          at += length;
        }
      } finally {
        closeSync(descriptor);
      }
    },
  };
}
