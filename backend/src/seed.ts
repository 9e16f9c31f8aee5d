// `npm run seed`: loads seed/demo.sql in one transaction. start.sh runs it on
// every start, so the seed file must be safe to run again (ON CONFLICT DO NOTHING).
import { readFile } from "node:fs/promises";
import { fileURLToPath } from "node:url";
import { runCommand, runInTransaction } from "./migrate.ts";

const SEED_FILE = fileURLToPath(new URL("../seed/demo.sql", import.meta.url));

await runCommand(async (client) => {
  await runInTransaction(client, "seed/demo.sql", await readFile(SEED_FILE, "utf8"));
  console.log("seed: applied seed/demo.sql");
});
