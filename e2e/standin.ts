// A throw-away backend stand-in for the program window: its own PostgreSQL cluster on a free port,
// migrated and seeded with the demo data by the backend's own code, and its gateway on the address
// the program was built with (127.0.0.1:54321).

import { execFileSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const STANDIN_PORT = 54321;
// Where the program keeps the member's session: the keyring of the D-Bus session, not the data folder.
const SESSION_SERVICE = 'org.quillore.vorameline.session';
const BACKEND_DIR = resolve(import.meta.dirname, '..', 'backend');

function portFree(port: number): Promise<boolean> {
  return new Promise((done) => {
    const server = createServer();
    server.once('error', () => done(false));
    server.listen(port, '127.0.0.1', () => server.close(() => done(true)));
  });
}

/** How many program sessions the keyring holds, or null when it cannot be read. */
function keptSessions(): number | null {
  try {
    const found = execFileSync('secret-tool', ['search', '--all', 'service', SESSION_SERVICE], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
    return (found.match(/^\[\//gm) ?? []).length; // one "[/path]" line per entry
  } catch {
    return null;
  }
}

/** Drops the program sessions from the keyring, so later windows start signed out. */
export function forgetSessions(): void {
  execFileSync('secret-tool', ['clear', 'service', SESSION_SERVICE], { stdio: 'ignore' });
}

/**
 * A member suite's end: its window closed, the stand-in stopped, its data folder removed, and the
 * sessions forgotten (they outlive the data folder; the next suites expect a signed-out first face).
 */
export async function endMemberSuite(window: { close(): Promise<void> } | null, standIn: StandIn | null, folder: string): Promise<void> {
  await window?.close();
  try {
    await standIn?.stop();
  } finally {
    if (folder !== '') rmSync(folder, { recursive: true, force: true });
    forgetSessions();
  }
}

// The backend starts its own throw-away stand-ins; loaded by path at run time, so this folder's
// type check never walks the backend's sources.
interface StandInModule {
  standInUnavailable(): string | null;
  startStandIn(options: { gatewayPort?: number; testControls?: boolean; log?: (line: string) => void }): Promise<StandIn>;
}
const standInModule = (): Promise<StandInModule> =>
  import(/* @vite-ignore */ pathToFileURL(join(BACKEND_DIR, 'src/test-support/standin.ts')).href);

/** Why the stand-in cannot run here, or null when it can. */
export async function standInUnavailable(): Promise<string | null> {
  if (!existsSync(join(BACKEND_DIR, 'node_modules/pg/package.json'))) return 'the backend dependencies are not installed (backend/node_modules)';
  const backendReason = (await standInModule()).standInUnavailable();
  if (backendReason) return backendReason;
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) return 'no D-Bus session (run under scripts/with-keyring.sh)';
  const kept = keptSessions();
  if (kept === null) return 'secret-tool cannot read the keyring';
  if (kept > 0) return 'this keyring already holds a program session, so the first face would not be the sign-in';
  if (!(await portFree(STANDIN_PORT))) return `port ${STANDIN_PORT} on 127.0.0.1 is busy (the program is built to reach its backend there)`;
  return null;
}

export interface StandIn {
  url: string;
  /** The key the program sends as `apikey`. */
  publishableKey: string;
  /** Stops the gateway and its database; safe to call twice. */
  stop(): Promise<void>;
}

// The gateway listens where the program was built to reach its backend. Test controls (reset,
// clock, faults, policy) answer under /_test when asked for. `log` gets the gateway's lines (one per
// answered request, with its time).
export async function startStandIn(options: { testControls?: boolean; log?: (line: string) => void } = {}): Promise<StandIn> {
  return (await standInModule()).startStandIn({ gatewayPort: STANDIN_PORT, ...options });
}
