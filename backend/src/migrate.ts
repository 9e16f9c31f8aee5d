// Applies migrations/NNNN_name.sql in version order, each in its own
// transaction, and records each in public.schema_migrations so a second run
// applies nothing. `npm run migrate` runs it against VORAMELINE_DATABASE_URL.
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { join } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import pg from "pg";
import { loadConfig, redactUrl } from "./config.ts";

export const MIGRATIONS_DIR = fileURLToPath(new URL("../migrations", import.meta.url));

// Any fixed number: it only has to be the same for every runner.
const MIGRATION_LOCK_KEY = 0x566f72616d; // "Voram"

const FILE_NAME = /^(\d+)_([a-z0-9_]+)\.sql$/;

export interface Migration {
  version: number;
  file: string;
  sql: string;
  checksum: string;
}

export async function loadMigrations(dir: string = MIGRATIONS_DIR): Promise<Migration[]> {
  const migrations: Migration[] = [];
  for (const file of await readdir(dir)) {
    if (!file.endsWith(".sql")) continue;
    const match = FILE_NAME.exec(file);
    // A misnamed file would otherwise be skipped without a word.
    if (!match) throw new Error(`migration file name ${file} does not match NNNN_name.sql`);
    const sql = await readFile(join(dir, file), "utf8");
    migrations.push({
      version: Number(match[1]),
      file,
      sql,
      checksum: createHash("sha256").update(sql).digest("hex"),
    });
  }
  migrations.sort((a, b) => a.version - b.version);
  for (let i = 1; i < migrations.length; i++) {
    if (migrations[i]!.version === migrations[i - 1]!.version) {
      throw new Error(`two migrations share version ${migrations[i]!.version}: ${migrations[i - 1]!.file}, ${migrations[i]!.file}`);
    }
  }
  return migrations;
}

// Returns the files it applied (empty when the database was up to date).
export async function migrate(client: pg.ClientBase, dir: string = MIGRATIONS_DIR): Promise<string[]> {
  const migrations = await loadMigrations(dir);
  // Serialises runners (two start scripts at once) for the whole run.
  await client.query("select pg_advisory_lock($1)", [MIGRATION_LOCK_KEY]);
  try {
    await client.query(`
      create table if not exists public.schema_migrations (
        version bigint primary key,
        file text not null,
        checksum text not null,
        applied_at timestamptz not null default now()
      )`);
    const { rows } = await client.query<{ version: string; file: string; checksum: string }>(
      "select version, file, checksum from public.schema_migrations",
    );
    const applied = new Map(rows.map((row) => [Number(row.version), row]));

    const done: string[] = [];
    for (const migration of migrations) {
      const previous = applied.get(migration.version);
      if (previous) {
        // Editing an applied migration would leave databases that differ
        // depending on when they were migrated.
        if (previous.checksum !== migration.checksum) {
          throw new Error(
            `migration ${migration.file} was changed after it was applied (as ${previous.file}); ` +
              "put the change in a new migration",
          );
        }
        continue;
      }
      await runInTransaction(client, migration.file, migration.sql, async () => {
        await client.query("insert into public.schema_migrations (version, file, checksum) values ($1, $2, $3)", [
          migration.version,
          migration.file,
          migration.checksum,
        ]);
      });
      done.push(migration.file);
    }
    return done;
  } finally {
    await client.query("select pg_advisory_unlock($1)", [MIGRATION_LOCK_KEY]);
  }
}

// Runs a whole SQL file (several statements) in one transaction; on failure
// nothing of it stays, and the error names the file and line.
export async function runInTransaction(
  client: pg.ClientBase,
  label: string,
  sql: string,
  after?: () => Promise<void>,
): Promise<void> {
  await client.query("begin");
  try {
    await client.query(sql);
    await after?.();
    await client.query("commit");
  } catch (error) {
    await client.query("rollback").catch(() => {});
    throw new Error(`${label} failed${lineOf(sql, error)}: ${(error as Error).message}`, { cause: error });
  }
}

function lineOf(sql: string, error: unknown): string {
  const position = Number((error as { position?: string }).position);
  if (!Number.isInteger(position) || position < 1) return "";
  return ` at line ${sql.slice(0, position - 1).split("\n").length}`;
}

// Shared by the migrate and seed commands: one connection, clear failure, exit code.
export async function runCommand(task: (client: pg.Client) => Promise<void>): Promise<void> {
  const { databaseUrl } = loadConfig();
  const client = new pg.Client({ connectionString: databaseUrl, connectionTimeoutMillis: 10_000 });
  try {
    await client.connect();
  } catch (error) {
    console.error(`cannot connect to ${redactUrl(databaseUrl)}: ${(error as Error).message}`);
    process.exitCode = 1;
    return;
  }
  try {
    await task(client);
  } catch (error) {
    console.error((error as Error).message);
    process.exitCode = 1;
  } finally {
    await client.end();
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  await runCommand(async (client) => {
    const applied = await migrate(client);
    console.log(applied.length === 0 ? "migrations: up to date" : `migrations: applied ${applied.join(", ")}`);
  });
}
