// Progress channels through the window's door: messages reach the page in order, before the
// command's own answer.
import { createHash } from 'node:crypto';
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openProgramWindow, type ProgramWindow } from './window';

describe.skipIf(!process.env.DBUS_SESSION_BUS_ADDRESS)('channels in the page', () => {
  const body = Buffer.alloc(3 * 1024 * 1024 + 5, 3);
  let server: Server;
  let url = '';
  let window: ProgramWindow;
  beforeAll(async () => {
    // Sent in pieces with pauses, so that several progress messages are due.
    server = createServer(async (_request, response) => {
      response.writeHead(200, { 'content-length': String(body.length) });
      for (let at = 0; at < body.length; at += 256 * 1024) {
        response.write(body.subarray(at, at + 256 * 1024));
        await new Promise((wake) => setTimeout(wake, 30));
      }
      response.end();
    });
    await new Promise<void>((ready) => server.listen(0, '127.0.0.1', ready));
    url = `http://127.0.0.1:${(server.address() as AddressInfo).port}/audio`;
    window = await openProgramWindow();
  }, 60_000);
  afterAll(async () => {
    await window?.close();
    await new Promise((closed) => server.close(closed));
  });

  it('delivers every progress message before the answer', async () => {
    const sha256 = createHash('sha256').update(body).digest('hex');
    const outcome = JSON.parse(
      (await window.driver.executeAsyncScript(
        `const [request, done] = arguments;
         const host = window.__VORAMELINE_HOST__;
         const events = [];
         const channel = new host.Channel((message) => events.push(message));
         host.invoke('download_resource_to_store', { request, onProgress: channel })
           .then((ok) => events.push({ answer: ok }), (err) => events.push({ error: err }))
           .then(() => done(JSON.stringify(events)));`,
        { transferId: 'job-1', accountId: 'acc', resourceId: 'audio', version: '1.0.0', mimeType: 'audio/mpeg', byteSize: body.length, sha256, accessUrl: url },
      )) as string,
    ) as Array<Record<string, unknown>>;
    const answer = outcome.at(-1)!;
    expect(answer).toMatchObject({ answer: { resourceId: 'audio', state: 'valid', chunkCount: 4 } });
    const progress = outcome.slice(0, -1);
    expect(progress.length).toBeGreaterThanOrEqual(3);
    expect(progress[0]).toEqual({ state: 'downloading', receivedBytes: 0, totalBytes: body.length });
    expect(progress.at(-1)).toEqual({ state: 'verifying', receivedBytes: body.length, totalBytes: body.length });
    const received = progress.map((message) => message.receivedBytes as number);
    expect(received).toEqual([...received].sort((a, b) => a - b));
  }, 60_000);
});
