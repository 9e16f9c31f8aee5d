// The download engine through the line-protocol door: a local server serves a resource, the
// engine streams it into the encrypted store and reports progress on its channel.
import { createHash } from 'node:crypto';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { runStdioAsync } from './stdio';

const hasSecretService = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);

describe.skipIf(!hasSecretService)('downloads', () => {
  const body = Buffer.alloc(1_500_000, 7);
  const sha256 = createHash('sha256').update(body).digest('hex');
  let server: Server;
  let base = '';
  let dataDir: string;
  beforeAll(async () => {
    dataDir = mkdtempSync(join(tmpdir(), 'vm-downloads-'));
    server = createServer((request, response) => {
      if (request.url === '/missing') return response.writeHead(404).end();
      response.writeHead(200, { 'content-length': String(body.length) }).end(body);
    });
    await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
    base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  });
  afterAll(async () => {
    await new Promise((closed) => server.close(closed));
    rmSync(dataDir, { recursive: true, force: true });
  });

  it('downloads into the store with progress on the channel, and keeps the job list', async () => {
    const request = (transferId: string, path: string) => ({
      cmd: 'download_resource_to_store',
      args: {
        request: { transferId, accountId: 'acc', resourceId: path.slice(1), version: '2.0.0', mimeType: 'video/mp4', byteSize: body.length, sha256, accessUrl: base + path },
        onProgress: { $channel: true },
      },
    });
    const jobs = [{ id: 'job-1', state: 'completed', percent: 100 }];
    const { answers, messages } = await runStdioAsync(dataDir, [
      request('job-1', '/video'),
      request('job-2', '/missing'),
      { cmd: 'download_jobs_save', args: { jobs } },
      { cmd: 'download_jobs_load' },
    ]);
    expect(answers[0]).toMatchObject({ ok: { resourceId: 'video', version: '2.0.0', state: 'valid', chunkCount: 2 } });
    const progress = messages[0]!.map(({ channel, message }) => ({ channel, ...(message as object) }));
    expect(progress[0]).toEqual({ channel: 'onProgress', state: 'downloading', receivedBytes: 0, totalBytes: body.length });
    expect(progress.at(-1)).toEqual({ channel: 'onProgress', state: 'verifying', receivedBytes: body.length, totalBytes: body.length });
    expect(answers[1]).toEqual({ err: { code: 'http_permanent', message: 'La ressource distante est indisponible (404).', retryable: false } });
    expect(answers[2]).toEqual({ ok: null });
    expect(answers[3]).toEqual({ ok: jobs });
    expect(readdirSync(join(dataDir, 'resources-v1', 'tmp'))).toEqual([]);
  });
});
