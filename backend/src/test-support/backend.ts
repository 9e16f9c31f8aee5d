// A migrated database of its own and a gateway in front of it, plus the
// program's own JS client pointed at that gateway.
import { createClient, type SupabaseClient } from "@supabase/supabase-js";
import pg from "pg";
import { inject } from "vitest";
import WebSocket from "ws";
import type { Config } from "../config.ts";
import { migrate } from "../migrate.ts";
import { hashPassword } from "../routes/auth.ts";
import { seedDatabase } from "../seed.ts";
import { createGateway, type Gateway } from "../server.ts";
import { createDatabase, testConfig } from "./helpers.ts";

export interface TestBackend {
  url: string;
  config: Config;
  db: pg.Pool;
  gateway: Gateway;
  // Moves the gateway's clock (token expiry) by this many seconds.
  advance(seconds: number): void;
  // headers: sent on every request, as the program sends its version headers.
  client(headers?: Record<string, string>): SupabaseClient;
  createUser(email: string, password: string, options?: { confirmed?: boolean }): Promise<string>;
  close(): Promise<void>;
}

export async function startBackend(overrides: Partial<Config> = {}): Promise<TestBackend> {
  const databaseUrl = await createDatabase(inject("databaseUrl"));
  const db = new pg.Pool({ connectionString: databaseUrl, max: 2 });
  const setup = await db.connect();
  try {
    await migrate(setup);
  } finally {
    setup.release();
  }
  const config = testConfig(databaseUrl, overrides);
  let offset = 0;
  const gateway = createGateway(config, { log: () => {}, now: () => Date.now() + offset });
  const { port } = await gateway.listen();
  const url = `http://127.0.0.1:${port}`;
  return {
    url,
    config,
    db,
    gateway,
    advance: (seconds) => {
      offset += seconds * 1000;
    },
    client: (headers = {}) =>
      createClient(url, config.publishableKey, {
        global: { headers },
        // Node 20 has no WebSocket of its own; realtime is never used but the client insists.
        realtime: { transport: WebSocket as never },
        auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      }),
    createUser: async (email, password, options = {}) => {
      const { rows } = await db.query<{ id: string }>(
        `insert into auth.users (email, encrypted_password, email_confirmed_at)
         values ($1, $2, case when $3 then now() end) returning id`,
        [email, await hashPassword(password), options.confirmed ?? true],
      );
      return rows[0]!.id;
    },
    close: async () => {
      await gateway.close();
      await db.end();
    },
  };
}

// A backend holding the demo accounts and library.
export async function startSeededBackend(): Promise<TestBackend> {
  const backend = await startBackend();
  const db = await backend.db.connect();
  try {
    await seedDatabase(db, {});
  } finally {
    db.release();
  }
  return backend;
}

// Fetch with the publishable key, as the program sends it.
export function keyHeaders(backend: TestBackend, token?: string): Record<string, string> {
  return {
    apikey: backend.config.publishableKey,
    authorization: `Bearer ${token ?? backend.config.publishableKey}`,
    "content-type": "application/json",
  };
}
