// Starts a throw-away cluster on a free port in a temp dir for the test run,
// and removes it afterwards. Tests get its URL through inject("databaseUrl").
import { execFileSync } from "node:child_process";
import { mkdtemp, rm } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import type { TestProject } from "vitest/node";
import pg from "pg";
import { migrate } from "../migrate.ts";
import { freePort } from "./helpers.ts";

declare module "vitest" {
  export interface ProvidedContext {
    databaseUrl: string;
  }
}

const CLUSTER_SCRIPT = fileURLToPath(new URL("../../scripts/pg-cluster.sh", import.meta.url));

function cluster(args: string[]): void {
  execFileSync(CLUSTER_SCRIPT, args, {
    stdio: ["ignore", "ignore", "inherit"],
    env: { ...process.env, VORAMELINE_PG_FAST: "1" },
  });
}

export default async function setup(project: TestProject): Promise<() => Promise<void>> {
  const dir = await mkdtemp(join(tmpdir(), "vorameline-test-pg-"));
  const teardown = async () => {
    try {
      cluster(["stop", dir]);
    } finally {
      await rm(dir, { recursive: true, force: true });
    }
  };
  try {
    const port = await freePort();
    cluster(["start", dir, String(port)]);
    const url = `postgres://postgres@127.0.0.1:${port}/postgres`;
    // Roles are cluster-wide: made once here, so test databases migrated in
    // parallel do not race to create them.
    const client = new pg.Client({ connectionString: url });
    await client.connect();
    try {
      await migrate(client);
    } finally {
      await client.end();
    }
    project.provide("databaseUrl", url);
  } catch (error) {
    await teardown();
    throw error;
  }
  return teardown;
}
