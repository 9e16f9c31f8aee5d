import { mkdtemp, rm, writeFile } from "node:fs/promises";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterEach, describe, expect, inject, it } from "vitest";
import { loadMigrations, migrate } from "./migrate.ts";
import { clientPool, createDatabase } from "./test-support/helpers.ts";

const clusterUrl = inject("databaseUrl");
const clients = clientPool();
const tempDirs: string[] = [];

afterEach(async () => {
  await clients.closeAll();
  await Promise.all(tempDirs.splice(0).map((dir) => rm(dir, { recursive: true, force: true })));
});

async function migrationsDir(files: Record<string, string>): Promise<string> {
  const dir = await mkdtemp(join(tmpdir(), "vorameline-migrations-"));
  tempDirs.push(dir);
  for (const [name, sql] of Object.entries(files)) await writeFile(join(dir, name), sql);
  return dir;
}

describe("the project's migrations", () => {
  it("apply once, and a second run applies nothing, also where the roles already exist", async () => {
    const files = (await loadMigrations()).map((migration) => migration.file);
    expect(files[0]).toBe("0001_foundation.sql");

    // Roles are cluster-wide: the second database finds them made by the first.
    for (const attempt of [1, 2]) {
      const client = await clients.connect(await createDatabase(clusterUrl));
      expect(await migrate(client), `first run, database ${attempt}`).toEqual(files);
      expect(await migrate(client), `second run, database ${attempt}`).toEqual([]);

      const recorded = await client.query("select file from public.schema_migrations order by version");
      expect(recorded.rows.map((row) => row.file)).toEqual(files);
      const roles = await client.query(
        "select rolname, rolcanlogin from pg_roles where rolname in ('anon', 'authenticated', 'service_role') order by 1",
      );
      expect(roles.rows).toEqual([
        { rolname: "anon", rolcanlogin: false },
        { rolname: "authenticated", rolcanlogin: false },
        { rolname: "service_role", rolcanlogin: false },
      ]);
      const schemas = await client.query(
        "select nspname from pg_namespace where nspname in ('auth', 'storage') order by 1",
      );
      expect(schemas.rows.map((row) => row.nspname)).toEqual(["auth", "storage"]);
    }
  });

  it("apply each migration once when two runners start together", async () => {
    const url = await createDatabase(clusterUrl);
    const [a, b] = await Promise.all([clients.connect(url), clients.connect(url)]);
    const results = await Promise.all([migrate(a), migrate(b)]);
    const files = (await loadMigrations()).map((migration) => migration.file);
    expect(results.flat().sort()).toEqual([...files].sort());
  });
});

describe("the migration runner", () => {
  it("orders by number, rolls a failing file back whole, and resumes after the fix", async () => {
    const client = await clients.connect(await createDatabase(clusterUrl));
    // 10 after 9 (not before, as text would sort); 10 needs the table 9 makes.
    const dir = await migrationsDir({
      "9_first.sql": "create table first (id int primary key);",
      "10_second.sql": "create table second (id int references first);\nselect * from no_such_table;",
      "notes.txt": "not a migration",
    });

    await expect(migrate(client, dir)).rejects.toThrow(
      /10_second\.sql failed at line 2: relation "no_such_table" does not exist/,
    );
    const state = await client.query(
      "select to_regclass('first') is not null as first, to_regclass('second') is not null as second, " +
        "(select array_agg(version order by version) from public.schema_migrations) as versions",
    );
    expect(state.rows[0]).toEqual({ first: true, second: false, versions: ["9"] });

    await writeFile(join(dir, "10_second.sql"), "create table second (id int references first);");
    expect(await migrate(client, dir)).toEqual(["10_second.sql"]);
  });

  it("refuses an applied migration that was edited, misnamed files and duplicate versions", async () => {
    const client = await clients.connect(await createDatabase(clusterUrl));
    const dir = await migrationsDir({ "0001_a.sql": "create table a (id int);" });
    await migrate(client, dir);

    await writeFile(join(dir, "0001_a.sql"), "create table a (id bigint);");
    await expect(migrate(client, dir)).rejects.toThrow(/0001_a\.sql was changed after it was applied/);

    await expect(loadMigrations(await migrationsDir({ "0002-b.sql": "" }))).rejects.toThrow(
      /0002-b\.sql does not match NNNN_name\.sql/,
    );
    await expect(loadMigrations(await migrationsDir({ "0003_c.sql": "", "3_d.sql": "" }))).rejects.toThrow(
      /two migrations share version 3/,
    );
  });
});
