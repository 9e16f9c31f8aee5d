// `npm run seed`: demo accounts (seed/accounts.ts), then seed/demo.sql, in
// one transaction. start.sh runs it on every start, so it must be safe to run
// again: existing accounts and rows are left as they are.
import { createHash } from "node:crypto";
import { readdir, readFile } from "node:fs/promises";
import { join, relative, sep } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import type pg from "pg";
import { demoAccounts } from "../seed/accounts.ts";
import { makeRecitation, RECORDING_PATH } from "../seed/recording.ts";
import { runCommand } from "./migrate.ts";
import { hashPassword } from "./routes/auth.ts";

const SEED_DIR = fileURLToPath(new URL("../seed", import.meta.url));
export const SEED_FILES_DIR = join(SEED_DIR, "files");

export const CONTENT_BUCKET = "vorameline-content-resources";

const MIME_TYPES: Record<string, string> = {
  json: "application/vnd.vorameline.document+json",
  pdf: "application/pdf",
  ogg: "audio/ogg",
  mp3: "audio/mpeg",
  wav: "audio/wav",
  png: "image/png",
  jpg: "image/jpeg",
  webp: "image/webp",
};

function mimeType(path: string): string {
  if (path.endsWith(".html.json")) return "application/vnd.vorameline.html-document+json";
  return MIME_TYPES[path.split(".").pop() ?? ""] ?? "application/octet-stream";
}

export interface SeedFile {
  path: string;
  byteSize: number;
  sha256: string;
  // Pixel size of PNG images (read from their header), else null.
  width: number | null;
  height: number | null;
  bytes: Buffer;
}

function pngSize(bytes: Buffer): { width: number; height: number } | undefined {
  const signature = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  if (bytes.length < 24 || !bytes.subarray(0, 8).equals(signature)) return undefined;
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// Every file under seed/files, measured now: sizes and digests in the
// database always match the bytes that will be served.
export async function measureSeedFiles(dir: string = SEED_FILES_DIR): Promise<SeedFile[]> {
  const files: SeedFile[] = [];
  for (const entry of await readdir(dir, { recursive: true, withFileTypes: true })) {
    if (!entry.isFile()) continue;
    const full = join(entry.parentPath, entry.name);
    files.push(measure(relative(dir, full).split(sep).join("/"), await readFile(full)));
  }
  return files.sort((a, b) => a.path.localeCompare(b.path));
}

function measure(path: string, bytes: Buffer): SeedFile {
  return {
    path,
    byteSize: bytes.length,
    sha256: createHash("sha256").update(bytes).digest("hex"),
    width: pngSize(bytes)?.width ?? null,
    height: pngSize(bytes)?.height ?? null,
    bytes,
  };
}

// Files made while seeding, once per process: the recording differs at each
// making (its container carries a random serial), and stored files are kept once anyway.
let generated: Promise<SeedFile[]> | undefined;
export function generatedSeedFiles(): Promise<SeedFile[]> {
  generated ??= makeRecitation().then((result) => {
    if ("bytes" in result) return [measure(RECORDING_PATH, result.bytes)];
    console.warn(`seed: ${result.missing} not found, so the demo recitation (${RECORDING_PATH}) is left out; install them with scripts/install-deps.sh`);
    return [];
  });
  return generated;
}

// `before` runs first inside the same transaction (a reset empties tables there).
export async function seedDatabase(
  client: pg.ClientBase,
  env: NodeJS.ProcessEnv = process.env,
  before?: () => Promise<void>,
): Promise<void> {
  const accounts = demoAccounts(env);
  const hashes = await Promise.all(accounts.map((account) => hashPassword(account.password)));
  const files = [...(await measureSeedFiles()), ...(await generatedSeedFiles())];
  const sql = await readFile(join(SEED_DIR, "demo.sql"), "utf8");
  await client.query("begin");
  try {
    await before?.();
    for (const [i, account] of accounts.entries()) {
      // A changed password setting is not applied to an existing account:
      // the developer may have changed it through the program on purpose.
      await client.query(
        `insert into auth.users (id, email, encrypted_password, email_confirmed_at)
         values ($1, $2, $3, now()) on conflict do nothing`,
        [account.id, account.email, hashes[i]],
      );
      await client.query(
        "update public.profiles set display_name = $2, status = $3 where id = $1 and display_name = ''",
        [account.id, account.displayName, account.status],
      );
    }
    await client.query("create temporary table seed_files (path text primary key, byte_size bigint, sha256 text, width int, height int) on commit drop");
    for (const file of files) {
      await client.query("insert into pg_temp.seed_files values ($1, $2, $3, $4, $5)", [
        file.path,
        file.byteSize,
        file.sha256,
        file.width,
        file.height,
      ]);
      // Stored once; a file changed on disk needs a new data directory (or a new path).
      await client.query(
        `with o as (
           insert into storage.objects (bucket_id, name) values ($1, $2)
           on conflict (bucket_id, name) do nothing returning id
         )
         insert into storage.object_data (object_id, byte_size, sha256, mime_type, data)
         select o.id, $3, $4, $5, $6 from o`,
        [CONTENT_BUCKET, file.path, file.byteSize, file.sha256, mimeType(file.path), file.bytes],
      );
    }
    await client.query(sql);
    await client.query("commit");
  } catch (error) {
    await client.query("rollback").catch(() => {});
    throw new Error(`seed failed: ${(error as Error).message}`, { cause: error });
  }
}

if (process.argv[1] && import.meta.url === pathToFileURL(process.argv[1]).href) {
  await runCommand(async (client) => {
    await seedDatabase(client);
    console.log("seed: demo accounts and library applied");
  });
}
