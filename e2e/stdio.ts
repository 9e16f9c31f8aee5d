// Runs the program's line-protocol door: one command per line in, one answer per line out.

import { spawn, spawnSync } from 'node:child_process';
import { programPath } from './window';

export interface LineRequest {
  cmd: string;
  args?: Record<string, unknown>;
}

export type LineAnswer = { ok: unknown } | { err: unknown };

// Sends every request in one run of the program (commands answer in order: they all run on
// the door's thread) and returns the answers in request order.
export function runStdio(dataDir: string, requests: LineRequest[], timeoutMs?: number): LineAnswer[] {
  return runStdioWithMessages(dataDir, requests, timeoutMs).answers;
}

// The same, keeping each request's channel messages ({channel, message}) in arrival order.
export function runStdioWithMessages(dataDir: string, requests: LineRequest[], timeoutMs = 60_000) {
  const input = requests.map((request, id) => JSON.stringify({ id, ...request })).join('\n') + '\n';
  const run = spawnSync(programPath, ['--data-dir', dataDir, '--ipc-stdio'], {
    input,
    encoding: 'utf8',
    timeout: timeoutMs,
    maxBuffer: 256 << 20,
  });
  if (run.status !== 0) throw new Error(`the program exited with ${run.status}: ${run.stderr}`);
  return parseLines(run.stdout, requests.length);
}

function parseLines(output: string, count: number) {
  const answers = new Map<number, LineAnswer>();
  const messages = Array.from({ length: count }, () => [] as Array<{ channel: string; message: unknown }>);
  for (const line of output.split('\n').filter(Boolean)) {
    const { id, ...rest } = JSON.parse(line) as { id: number } & Record<string, unknown>;
    if ('channel' in rest) messages[id]!.push(rest as { channel: string; message: unknown });
    else answers.set(id, rest as LineAnswer);
  }
  return { answers: Array.from({ length: count }, (_, id) => answers.get(id) ?? { err: 'no answer' }), messages };
}

export function secretTool(args: string[], input?: string): { status: number | null; stdout: string } {
  const run = spawnSync('secret-tool', args, { input, encoding: 'utf8' });
  return { status: run.status, stdout: run.stdout };
}

export const keyEntry = ['service', 'org.quillore.vorameline', 'user', 'desktop-database-key-v1'];

// Runs requests one after the other in one process, each built from the answers so far (an
// upload id learnt from a begin, say).
export function runStdioSequence(
  dataDir: string,
  steps: Array<(answers: LineAnswer[]) => LineRequest>,
): Promise<LineAnswer[]> {
  return new Promise((done, fail) => {
    const child = spawn(programPath, ['--data-dir', dataDir, '--ipc-stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
    const answers: LineAnswer[] = [];
    let buffered = '';
    const send = () => {
      if (answers.length === steps.length) return child.stdin.end();
      const request = steps[answers.length]!(answers);
      child.stdin.write(JSON.stringify({ id: answers.length, ...request }) + '\n');
    };
    child.stdout.on('data', (chunk: Buffer) => {
      buffered += chunk.toString('utf8');
      for (let newline = buffered.indexOf('\n'); newline >= 0; newline = buffered.indexOf('\n')) {
        const { id: _id, ...answer } = JSON.parse(buffered.slice(0, newline)) as { id: number } & LineAnswer;
        buffered = buffered.slice(newline + 1);
        answers.push(answer);
        send();
      }
    });
    child.on('error', fail);
    child.on('exit', (code) => (code === 0 ? done(answers) : fail(new Error(`the program exited with ${code}`))));
    send();
  });
}

// runStdioWithMessages without blocking this process (for tests that serve the program
// themselves, from the same event loop).
export function runStdioAsync(dataDir: string, requests: LineRequest[]) {
  return new Promise<ReturnType<typeof runStdioWithMessages>>((done, fail) => {
    const child = spawn(programPath, ['--data-dir', dataDir, '--ipc-stdio'], { stdio: ['pipe', 'pipe', 'inherit'] });
    let output = '';
    child.stdout.on('data', (chunk: Buffer) => (output += chunk.toString('utf8')));
    child.on('error', fail);
    child.on('exit', (code) => {
      if (code !== 0) return fail(new Error(`the program exited with ${code}`));
      done(parseLines(output, requests.length));
    });
    child.stdin.end(requests.map((request, id) => JSON.stringify({ id, ...request })).join('\n') + '\n');
  });
}
