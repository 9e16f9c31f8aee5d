// The encrypted resource store and the self-check through the line-protocol door, against the
// real Secret Service of the test session.
import { createHash } from 'node:crypto';
import { mkdtempSync, openSync, readdirSync, readFileSync, readSync, rmSync, writeSync, closeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { runStdio, runStdioSequence, secretTool, type LineAnswer } from './stdio';

const hasSecretService = Boolean(process.env.DBUS_SESSION_BUS_ADDRESS);
const MiB = 1 << 20;

describe.skipIf(!hasSecretService)('the resource store', () => {
  let dataDir: string;
  const size = 3 * MiB + 5;
  const plain = Buffer.alloc(size);
  for (let i = 0; i < size; i++) plain[i] = (i * 131 + (i >> 9)) & 0xff;
  const sha256 = createHash('sha256').update(plain).digest('hex');
  const identity = { accountId: 'acc', resourceId: 'audio-1' };

  beforeAll(() => {
    dataDir = mkdtempSync(join(tmpdir(), 'vm-resources-'));
  });
  afterAll(() => rmSync(dataDir, { recursive: true, force: true }));

  it('imports in pieces of any size, stores only ciphertext, and reports damage per chunk', async () => {
    const descriptor = { resourceId: 'audio-1', version: '1.0.0', mimeType: 'audio/mpeg', byteSize: size, sha256 };
    const pieces = [3, MiB, MiB, MiB, 2];
    const uploadId = (answers: LineAnswer[]) => (answers[0] as { ok: { uploadId: string } }).ok.uploadId;
    const offsets = pieces.map((_, i) => pieces.slice(0, i).reduce((a, b) => a + b, 0));
    const answers = await runStdioSequence(dataDir, [
      () => ({ cmd: 'resource_begin_import', args: { request: { accountId: 'acc', descriptor } } }),
      ...pieces.map((piece, i) => (answers: LineAnswer[]) => ({
        cmd: 'resource_append_import',
        args: { request: { uploadId: uploadId(answers), bytes: Array.from(plain.subarray(offsets[i], offsets[i]! + piece)) } },
      })),
      (answers) => ({ cmd: 'resource_finish_import', args: { request: { uploadId: uploadId(answers) } } }),
    ]);
    expect(answers[0]).toMatchObject({ ok: { chunkSize: MiB } });
    expect(answers.slice(1, -1)).toEqual(pieces.map(() => ({ ok: null })));
    expect(answers.at(-1)).toEqual({
      ok: { resourceId: 'audio-1', version: '1.0.0', mimeType: 'audio/mpeg', byteSize: size, sha256, state: 'valid', chunkSize: MiB, chunkCount: 4 },
    });

    const root = join(dataDir, 'resources-v1');
    const files = readdirSync(root).filter((name) => name.endsWith('.pres'));
    expect(files).toHaveLength(1);
    const stored = readFileSync(join(root, files[0]!));
    expect(stored.length).toBe(44 + size + 16 * 4);
    expect(stored.subarray(0, 8).toString()).toBe('VMRSC001');
    for (let at = 0; at + 64 <= size; at += 8191) expect(stored.indexOf(plain.subarray(at, at + 64))).toBe(-1);

    // One byte of chunk 2 flipped on disk.
    const fd = openSync(join(root, files[0]!), 'r+');
    const position = 44 + 2 * (MiB + 16) + 77;
    const byte = Buffer.alloc(1);
    readSync(fd, byte, 0, 1, position);
    byte[0] ^= 0x40;
    writeSync(fd, byte, 0, 1, position);
    closeSync(fd);

    const [inspection, chunk1, chunk2] = runStdio(dataDir, [
      { cmd: 'resource_inspect', args: { request: identity } },
      { cmd: 'resource_read_chunk', args: { request: { ...identity, chunkIndex: 1 } } },
      { cmd: 'resource_read_chunk', args: { request: { ...identity, chunkIndex: 2 } } },
    ]);
    expect(inspection).toMatchObject({ ok: { state: 'corrupt' } });
    expect(Buffer.from((chunk1 as { ok: number[] }).ok).equals(plain.subarray(MiB, 2 * MiB))).toBe(true);
    expect(chunk2).toEqual({ err: 'la ressource locale est corrompue ou sa clé est incorrecte' });
  });

  it('proves the three protections and leaves nothing behind', () => {
    const [verdicts] = runStdio(dataDir, [{ cmd: 'run_security_probes' }]);
    expect(verdicts).toEqual({
      ok: {
        sqlcipher: { status: 'passed', detail: 'SQLCipher 4.14.0 community : écriture, réouverture et refus d’une mauvaise clé validés.' },
        encryptedMedia: { status: 'passed', detail: '4 segments : lecture partielle, mauvaise clé et altération testées sans fichier clair.' },
        osKeyStore: { status: 'passed', detail: 'Écriture, lecture et suppression validées dans le coffre natif du système, sans repli en clair.' },
      },
    });
    expect(readdirSync(tmpdir()).filter((name) => name.startsWith('vorameline-sqlcipher-'))).toEqual([]);
    expect(secretTool(['search', '--all', 'service', 'org.quillore.vorameline.probe']).stdout).toBe('');
  });
});

