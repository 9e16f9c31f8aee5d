// A throw-away stand-in for tests outside this folder (the client's integration test, the
// program's end-to-end walk): its own PostgreSQL cluster on a free port, migrated and seeded with
// the demo data, and its gateway on the port asked (0: a free one). Those tests load this module
// by path at run time.

import { execFileSync } from "node:child_process";
import { existsSync } from "node:fs";
import { mkdtemp, rm } from "node:fs/promises";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { loadConfig } from "../config.ts";
import { migrate } from "../migrate.ts";
import { seedDatabase } from "../seed.ts";
import { createGateway, type Gateway } from "../server.ts";

const BACKEND_DIR = fileURLToPath(new URL("../../", import.meta.url));
const CLUSTER_SCRIPT = join(BACKEND_DIR, "scripts/pg-cluster.sh");
const PG_BIN = process.env.PG_BIN ?? "/usr/lib/postgresql/15/bin";

export interface StandIn {
  url: string;
  publishableKey: string;
  // The stand-in's own database, for tools that look at what it stored.
  databaseUrl: string;
  /** Stops the gateway and its database; safe to call twice. */
  stop(): Promise<void>;
}

function postgresUserExists(): boolean {
  try {
    execFileSync("id", ["postgres"], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

export function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once("error", fail);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

/** Why a stand-in cannot start here, or null when it can. */
export function standInUnavailable(): string | null {
  if (process.env.VORAMELINE_BACKEND_TESTS === "off") return "backend tests turned off (VORAMELINE_BACKEND_TESTS=off)";
  if (!existsSync(join(PG_BIN, "pg_ctl"))) return `PostgreSQL 15 not found in ${PG_BIN}`;
  if (!existsSync(join(BACKEND_DIR, "node_modules/pg/package.json"))) return "the backend dependencies are not installed (backend/node_modules)";
  if (process.getuid?.() === 0 && !postgresUserExists()) return "running as root without a postgres user";
  return null;
}

export async function startStandIn(
  options: { gatewayPort?: number; log?: (line: string) => void; testControls?: boolean } = {},
): Promise<StandIn> {
  const dir = await mkdtemp(join(tmpdir(), "vorameline-standin-"));
  const cluster = (args: string[]) =>
    execFileSync(CLUSTER_SCRIPT, args, { stdio: ["ignore", "ignore", "inherit"], env: { ...process.env, VORAMELINE_PG_FAST: "1" } });
  let gateway: Gateway | null = null;
  let stopped: Promise<void> | null = null;
  const stop = () =>
    (stopped ??= (async () => {
      try {
        await gateway?.close();
      } finally {
        cluster(["stop", dir]);
        await rm(dir, { recursive: true, force: true });
      }
    })());
  try {
    const databasePort = await freePort();
    cluster(["start", dir, String(databasePort)]);
    const env = {
      VORAMELINE_DATABASE_URL: `postgres://postgres@127.0.0.1:${databasePort}/postgres`,
      VORAMELINE_BACKEND_HOST: "127.0.0.1",
      VORAMELINE_BACKEND_PORT: String(options.gatewayPort ?? 0),
      ...(options.testControls ? { VORAMELINE_TEST_CONTROLS: "1" } : {}),
    };
    const config = loadConfig(env);
    gateway = createGateway(config, { log: options.log ?? (() => undefined) });
    const setup = await gateway.pool.connect();
    try {
      await migrate(setup);
      await seedDatabase(setup, env);
    } finally {
      setup.release();
    }
    const { port } = await gateway.listen();
    return { url: `http://127.0.0.1:${port}`, publishableKey: config.publishableKey, databaseUrl: config.databaseUrl, stop };
  } catch (error) {
    await stop().catch(() => undefined);
    throw error;
  }
}
