// restart_application: the caller gets no answer, and a new instance of the same program with
// the same arguments takes over (it reads the rest of the input, with the same vault).
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { expect, it } from 'vitest';
import { programPath } from './window';

it.skipIf(!process.env.DBUS_SESSION_BUS_ADDRESS)('restarts in place', async () => {
  const dataDir = mkdtempSync(join(tmpdir(), 'vm-restart-'));
  const child = spawn(programPath, ['--data-dir', dataDir, '--ipc-stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString('utf8')));
  const exited = new Promise<number | null>((done) => child.on('exit', done));
  child.stdin.write('{"id":1,"cmd":"desktop_storage_status"}\n{"id":2,"cmd":"restart_application"}\n');
  // The second line must be read by the new instance, not swallowed by the old one.
  await new Promise((wake) => setTimeout(wake, 1000));
  child.stdin.end('{"id":3,"cmd":"desktop_storage_status"}\n');
  expect(await exited).toBe(0);
  rmSync(dataDir, { recursive: true, force: true });

  const lines = output.trim().split('\n').map((line) => JSON.parse(line));
  expect(lines.map((line) => line.id)).toEqual([1, 3]);
  expect(lines[1].ok.deviceId).toBe(lines[0].ok.deviceId);
}, 30_000);
