// Uploads to the backend's file storage that report their progress: the file itself is the request
// body, so the web view streams it from disk instead of holding a copy in the page.

import { clientHeaders } from './client';
import type { Runtime } from '../../host/runtime';

/** The part of XMLHttpRequest an upload uses. */
export interface UploadRequest {
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(body: Blob): void;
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

/** An upload into `bucket` that never overwrites, with the given cache lifetime in seconds. */
export function createStorageUpload(options: StorageUploadOptions, bucket: string, cacheSeconds: number) {
  const makeRequest = options.makeRequest ?? (() => new XMLHttpRequest() as unknown as UploadRequest);
  return async (path: string, body: Blob, contentType: string, onProgress: (sent: number) => void): Promise<void> => {
    const token = await options.accessToken();
    const request = makeRequest();
    await new Promise<void>((resolve, reject) => {
      request.open('POST', `${options.url}/storage/v1/object/${encodeURIComponent(bucket)}/${encodedPath(path)}`);
      const headers: Record<string, string> = {
        ...clientHeaders(options.runtime),
        apikey: options.publishableKey,
        authorization: `Bearer ${token}`,
        'x-upsert': 'false',
        'cache-control': `max-age=${cacheSeconds}`,
        'content-type': contentType,
      };
      for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
      request.upload.onprogress = (event) => onProgress(event.loaded);
      request.onload = () => {
        if (request.status >= 200 && request.status < 300) {
          onProgress(body.size);
          resolve();
        } else reject(new Error(refusal(request)));
      };
      request.onerror = () => reject(new Error(UPLOAD_FAILED(0)));
      request.onabort = () => reject(new Error(UPLOAD_FAILED(0)));
      request.send(body);
    });
  };
}
