// Uploads to the backend's file storage that report their progress. A small file is the body of one
// request; a larger one is sent in pieces of a bounded size through the storage's resumable upload,
// because the web view copies a request's whole body into the page before sending it.

import { clientHeaders } from './client';
import type { Runtime } from '../../host/runtime';

/** The part of XMLHttpRequest an upload uses. */
export interface UploadRequest {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(body?: Blob | null): void;
  getResponseHeader(name: string): string | null;
  readonly status: number;
  readonly responseText: string;
  readonly upload: { onprogress: ((event: { loaded: number }) => void) | null };
  onload: (() => void) | null;
  onerror: (() => void) | null;
  onabort: (() => void) | null;
}

export interface StorageUploadOptions {
  /** The backend's base URL, without a trailing "/". */
  url: string;
  publishableKey: string;
  runtime: Runtime;
  /** The signed-in member's access token. */
  accessToken(): Promise<string>;
  makeRequest?: () => UploadRequest;
}

export const UPLOAD_FAILED = (status: number) => `L’envoi du fichier a échoué (${status}).`;

// The storage's error body carries its reason under `message` (or `error`).
function refusal(request: UploadRequest): string {
  try {
    const body = JSON.parse(request.responseText) as { message?: unknown; error?: unknown };
    const reason = typeof body.message === 'string' ? body.message : typeof body.error === 'string' ? body.error : '';
    if (reason) return reason;
  } catch {
    // not JSON: the status says enough
  }
  return UPLOAD_FAILED(request.status);
}

const encodedPath = (path: string) => path.split('/').map(encodeURIComponent).join('/');

/** Files above this size go in pieces of this size, each the whole body of one request. */
export const PIECE_BYTES = 6 * 1024 * 1024;
const TUS_VERSION = '1.0.0';

// The connection failed (not a refusal): a piece may then be resumed from where the server stands.
class ConnectionLost extends Error {
  constructor() {
    super(UPLOAD_FAILED(0));
  }
}

function exchange(
  request: UploadRequest,
  method: string,
  url: string,
  headers: Record<string, string>,
  body: Blob | null,
  onProgress?: (loaded: number) => void,
): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    request.open(method, url);
    for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
    if (onProgress) request.upload.onprogress = (event) => onProgress(event.loaded);
    request.onload = () => (request.status >= 200 && request.status < 300 ? resolve() : reject(new Error(refusal(request))));
    request.onerror = () => reject(new ConnectionLost());
    request.onabort = () => reject(new ConnectionLost());
    request.send(body);
  });
}

const base64 = (text: string) => btoa(String.fromCharCode(...new TextEncoder().encode(text)));

// An offset the server answered, which must lie in (after, size].
function offsetOf(request: UploadRequest, after: number, size: number): number {
  const offset = Number(request.getResponseHeader('upload-offset'));
  if (!Number.isSafeInteger(offset) || offset <= after || offset > size) throw new Error(UPLOAD_FAILED(request.status));
  return offset;
}

/** An upload into `bucket` that never overwrites, with the given cache lifetime in seconds. */
export function createStorageUpload(options: StorageUploadOptions, bucket: string, cacheSeconds: number) {
  const makeRequest = options.makeRequest ?? (() => new XMLHttpRequest() as unknown as UploadRequest);
  return async (path: string, body: Blob, contentType: string, onProgress: (sent: number) => void): Promise<void> => {
    const token = await options.accessToken();
    const common: Record<string, string> = {
      ...clientHeaders(options.runtime),
      apikey: options.publishableKey,
      authorization: `Bearer ${token}`,
    };
    if (body.size <= PIECE_BYTES) {
      const headers = { ...common, 'x-upsert': 'false', 'cache-control': `max-age=${cacheSeconds}`, 'content-type': contentType };
      const url = `${options.url}/storage/v1/object/${encodeURIComponent(bucket)}/${encodedPath(path)}`;
      await exchange(makeRequest(), 'POST', url, headers, body, onProgress);
      onProgress(body.size);
      return;
    }
    const tus = { ...common, 'tus-resumable': TUS_VERSION };
    const metadata = { bucketName: bucket, objectName: path, contentType, cacheControl: String(cacheSeconds) };
    const creation = makeRequest();
    await exchange(
      creation,
      'POST',
      `${options.url}/storage/v1/upload/resumable`,
      {
        ...tus,
        'x-upsert': 'false',
        'upload-length': String(body.size),
        'upload-metadata': Object.entries(metadata).map(([key, value]) => `${key} ${base64(value)}`).join(','),
      },
      null,
    );
    const location = creation.getResponseHeader('location');
    if (!location) throw new Error(UPLOAD_FAILED(creation.status));
    const target = new URL(location, `${options.url}/`).href;
    const sendPiece = async (at: number) => {
      const piece = makeRequest();
      const headers = { ...tus, 'upload-offset': String(at), 'content-type': 'application/offset+octet-stream' };
      await exchange(piece, 'PATCH', target, headers, body.slice(at, Math.min(at + PIECE_BYTES, body.size)), (loaded) => onProgress(at + loaded));
      return offsetOf(piece, at, body.size);
    };
    for (let offset = 0; offset < body.size; ) {
      try {
        offset = await sendPiece(offset);
      } catch (error) {
        if (!(error instanceof ConnectionLost)) throw error;
        // Once per piece: ask where the server stands and go on from there.
        const probe = makeRequest();
        await exchange(probe, 'HEAD', target, tus, null);
        const standing = offsetOf(probe, -1, body.size);
        offset = standing === body.size ? standing : await sendPiece(standing);
      }
    }
    onProgress(body.size);
  };
}
