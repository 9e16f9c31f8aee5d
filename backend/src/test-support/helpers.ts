import type { Config } from "../config.ts";
import { randomBytes } from "node:crypto";
import { createServer } from "node:net";
import pg from "pg";

// A port nothing listens on right now (the OS picks it, then it is released).
export function freePort(): Promise<number> {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address() as { port: number };
      server.close(() => resolve(port));
    });
  });
}

// A new empty database in the test cluster, so tests never see each other's data.
export async function createDatabase(clusterUrl: string): Promise<string> {
  const name = `test_${randomBytes(6).toString("hex")}`;
  const admin = new pg.Client({ connectionString: clusterUrl });
  await admin.connect();
  try {
    await admin.query(`create database ${name}`);
  } finally {
    await admin.end();
  }
  const url = new URL(clusterUrl);
  url.pathname = `/${name}`;
  return url.toString();
}

// Connected clients that are closed after each test.
export function clientPool() {
  const clients: pg.Client[] = [];
  return {
    async connect(url: string): Promise<pg.Client> {
      const client = new pg.Client({ connectionString: url });
      await client.connect();
      clients.push(client);
      return client;
    },
    async closeAll(): Promise<void> {
      await Promise.all(clients.splice(0).map((client) => client.end()));
    },
  };
}

// Gateway settings for tests: a free port and a secret of their own.
export function testConfig(databaseUrl: string, overrides: Partial<Config> = {}): Config {
  return {
    host: "127.0.0.1",
    port: 0,
    databaseUrl,
    jwtSecret: "test-secret-that-is-only-for-tests",
    publishableKey: "sb_publishable_test-key-for-tests",
    jwtExpirySeconds: 3600,
    emailConfirmation: true,
    siteUrl: "http://localhost:5173",
    testControls: false,
    ...overrides,
  };
}
