// Measures what one large upload costs the stand-in (its own throw-away
// cluster): time to store and to read back whole, database and log growth,
// and the memory of this process, which runs both the sender and the gateway.
// Run: npx tsx scripts/measure-upload.ts [MiB]
import { createHash, randomUUID } from "node:crypto";
import { request } from "node:http";
import pg from "pg";
import { demoAccounts } from "../seed/accounts.ts";
import { startStandIn } from "../src/test-support/standin.ts";

const MiB = 1024 * 1024;
const size = Number(process.argv[2] ?? 200) * MiB;
const standIn = await startStandIn();
try {
  const editor = demoAccounts({}).find((a) => a.setting === "EDITOR")!;
  const headers = { apikey: standIn.publishableKey, "content-type": "application/json" };
  const session = (await (
    await fetch(`${standIn.url}/auth/v1/token?grant_type=password`, {
      method: "POST",
      headers,
      body: JSON.stringify({ email: editor.email, password: editor.password }),
    })
  ).json()) as { access_token: string };
  const auth = { apikey: standIn.publishableKey, authorization: `Bearer ${session.access_token}` };
  const path = `drafts/${editor.id}/mesure/video/${randomUUID()}.mp4`;
  const db = new pg.Client({ connectionString: standIn.databaseUrl });
  await db.connect();
  const footprint = async () =>
    (
      await db.query<{ bytes: string; wal: string }>(
        "select pg_database_size(current_database())::text as bytes, pg_current_wal_lsn()::text as wal",
      )
    ).rows[0]!;
  const before = await footprint();
  const rss = () => Math.round(process.memoryUsage().rss / MiB);
  const baseline = rss();
  let peak = baseline;
  const sampler = setInterval(() => (peak = Math.max(peak, rss())), 50);

  const sentDigest = createHash("sha256");
  const started = performance.now();
  await new Promise<void>((resolve, reject) => {
    const req = request(`${standIn.url}/storage/v1/object/vorameline-content-resources/${path}`, {
      method: "POST",
      headers: { ...auth, "content-type": "video/mp4", "content-length": size },
    });
    req.on("response", (res) => {
      res.resume();
      res.on("end", () => (res.statusCode === 200 ? resolve() : reject(new Error(`status ${res.statusCode}`))));
    });
    req.on("error", reject);
    let sent = 0;
    const pump = () => {
      while (sent < size) {
        const piece = Buffer.alloc(Math.min(MiB, size - sent), sent / MiB);
        sentDigest.update(piece);
        sent += piece.length;
        if (!req.write(piece)) return void req.once("drain", pump);
      }
      req.end();
    };
    pump();
  });
  const stored = performance.now();

  const signed = (await (
    await fetch(`${standIn.url}/storage/v1/object/sign/vorameline-content-resources/${path}`, {
      method: "POST",
      headers: { ...auth, "content-type": "application/json" },
      body: JSON.stringify({ expiresIn: 600 }),
    })
  ).json()) as { signedURL: string };
  const digest = createHash("sha256");
  for await (const chunk of (await fetch(`${standIn.url}/storage/v1${signed.signedURL}`)).body!) digest.update(chunk);
  const read = performance.now();
  clearInterval(sampler);
  const after = await footprint();
  if (digest.digest("hex") !== sentDigest.digest("hex")) throw new Error("the file read back differs from the one sent");
  const walBytes = Number((await db.query<{ d: string }>("select pg_wal_lsn_diff($1, $2)::text as d", [after.wal, before.wal])).rows[0]!.d);
  await db.end();
  console.log(
    `${size / MiB} MiB: stored in ${((stored - started) / 1000).toFixed(1)} s, read back in ${((read - stored) / 1000).toFixed(1)} s; ` +
      `database grew ${Math.round((Number(after.bytes) - Number(before.bytes)) / MiB)} MiB, ` +
      `${Math.round(walBytes / MiB)} MiB of write-ahead log; ` +
      `memory of this process (client and gateway together) ${baseline} MiB before, ${peak} MiB at most`,
  );
} finally {
  await standIn.stop();
}
