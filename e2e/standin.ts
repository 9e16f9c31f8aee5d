// A throw-away backend stand-in for the program window: its own PostgreSQL cluster on a free port,
// migrated and seeded with the demo data by the backend's own code, and its gateway on the address
// the program was built with (127.0.0.1:54321).

import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { pathToFileURL } from 'node:url';

export const STANDIN_PORT = 54321;
// Where the program keeps the member's session: the keyring of the D-Bus session, not the data folder.
const SESSION_SERVICE = 'org.quillore.vorameline.session';
const BACKEND_DIR = resolve(import.meta.dirname, '..', 'backend');
const CLUSTER_SCRIPT = join(BACKEND_DIR, 'scripts/pg-cluster.sh');
const PG_BIN = process.env.PG_BIN ?? '/usr/lib/postgresql/15/bin';

function portFree(port: number): Promise<boolean> {
  return new Promise((done) => {
    const server = createServer();
    server.once('error', () => done(false));
    server.listen(port, '127.0.0.1', () => server.close(() => done(true)));
  });
}

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

function postgresUserExists(): boolean {
  try {
    execFileSync('id', ['postgres'], { stdio: 'ignore' });
    return true;
  } catch {
    return false;
  }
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

/** Why the stand-in cannot run here, or null when it can. */
export async function standInUnavailable(): Promise<string | null> {
  if (process.env.VORAMELINE_BACKEND_TESTS === 'off') return 'backend tests turned off (VORAMELINE_BACKEND_TESTS=off)';
  if (!existsSync(join(PG_BIN, 'pg_ctl'))) return `PostgreSQL 15 not found in ${PG_BIN}`;
  if (!existsSync(join(BACKEND_DIR, 'node_modules/pg/package.json'))) return 'the backend dependencies are not installed (backend/node_modules)';
  if (process.getuid?.() === 0 && !postgresUserExists()) return 'running as root without a postgres user';
  if (!process.env.DBUS_SESSION_BUS_ADDRESS) return 'no D-Bus session (run under scripts/with-keyring.sh)';
  const kept = keptSessions();
  if (kept === null) return 'secret-tool cannot read the keyring';
  if (kept > 0) return 'this keyring already holds a program session, so the first face would not be the sign-in';
  if (!(await portFree(STANDIN_PORT))) return `port ${STANDIN_PORT} on 127.0.0.1 is busy (the program is built to reach its backend there)`;
  return null;
}

// The backend's modules are loaded by path at run time, so this folder's type check never walks them.
interface PoolClient {
  release(): void;
}
interface Gateway {
  pool: { connect(): Promise<PoolClient> };
  listen(): Promise<{ port: number }>;
  close(): Promise<void>;
}

export interface StandIn {
  url: string;
  /** Stops the gateway and its database; safe to call twice. */
  stop(): Promise<void>;
}

export async function startStandIn(): Promise<StandIn> {
  const load = (file: string) => import(/* @vite-ignore */ pathToFileURL(join(BACKEND_DIR, 'src', file)).href);
  const [config, migrate, seed, server] = await Promise.all([load('config.ts'), load('migrate.ts'), load('seed.ts'), load('server.ts')]);
  const dir = await mkdtemp(join(tmpdir(), 'vm-e2e-standin-'));
  const cluster = (args: string[]) =>
    execFileSync(CLUSTER_SCRIPT, args, { stdio: ['ignore', 'ignore', 'inherit'], env: { ...process.env, VORAMELINE_PG_FAST: '1' } });
  let gateway: Gateway | null = null;
  let stopped: Promise<void> | null = null;
  const stop = () =>
    (stopped ??= (async () => {
      try {
        await gateway?.close();
      } finally {
        cluster(['stop', dir]);
        await rm(dir, { recursive: true, force: true });
      }
    })());
  try {
    const databasePort = await freePort();
    cluster(['start', dir, String(databasePort)]);
    const env = {
      VORAMELINE_DATABASE_URL: `postgres://postgres@127.0.0.1:${databasePort}/postgres`,
      VORAMELINE_BACKEND_HOST: '127.0.0.1',
      VORAMELINE_BACKEND_PORT: String(STANDIN_PORT),
    };
    gateway = server.createGateway(config.loadConfig(env), { log: () => undefined }) as Gateway;
    const setup = await gateway.pool.connect();
    try {
      await migrate.migrate(setup);
      await seed.seedDatabase(setup, env);
    } finally {
      setup.release();
    }
    const { port } = await gateway.listen();
    return { url: `http://127.0.0.1:${port}`, stop };
  } catch (error) {
    await stop().catch(() => undefined);
    throw error;
  }
}
