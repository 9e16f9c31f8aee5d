// Runs the program's line-protocol door: one command per line in, one answer per line out.

import { spawnSync } from 'node:child_process';
import { programPath } from './window';

export interface LineRequest {
  cmd: string;
  args?: Record<string, unknown>;
}

export type LineAnswer = { ok: unknown } | { err: unknown };

// Sends every request in one run of the program (commands answer in order: they all run on
// the door's thread) and returns the answers in request order.
export function runStdio(dataDir: string, requests: LineRequest[]): LineAnswer[] {
  const input = requests.map((request, id) => JSON.stringify({ id, ...request })).join('\n') + '\n';
  const run = spawnSync(programPath, ['--data-dir', dataDir, '--ipc-stdio'], { input, encoding: 'utf8', timeout: 30_000 });
  if (run.status !== 0) throw new Error(`the program exited with ${run.status}: ${run.stderr}`);
  const answers = new Map<number, LineAnswer>();
  for (const line of run.stdout.split('\n').filter(Boolean)) {
    const { id, ...answer } = JSON.parse(line) as { id: number } & LineAnswer;
    answers.set(id, answer);
  }
  return requests.map((_, id) => answers.get(id) ?? { err: 'no answer' });
}

export function secretTool(args: string[], input?: string): { status: number | null; stdout: string } {
  const run = spawnSync('secret-tool', args, { input, encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout };
}

export const keyEntry = ['service', 'org.quillore.vorameline', 'user', 'desktop-database-key-v1'];
