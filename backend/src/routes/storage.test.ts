import { createHash, randomBytes, randomUUID } from "node:crypto";
import { request } from "node:http";
import type { SupabaseClient } from "@supabase/supabase-js";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { demoAccounts } from "../../seed/accounts.ts";
import { DEVELOPMENT_JWT_SECRET, loadConfig } from "../config.ts";
import { CONTENT_BUCKET } from "../seed.ts";
import { keyHeaders, startSeededBackend, type TestBackend } from "../test-support/backend.ts";

let backend: TestBackend;
const clients: Record<string, SupabaseClient> = {};
const RESTRICTED = "library/mahamrityunjaya.json";

interface Row {
  storage_path: string;
  byte_size: number;
  sha256: string;
}

const sha256 = (bytes: Buffer) => createHash("sha256").update(bytes).digest("hex");

beforeAll(async () => {
  backend = await startSeededBackend();
  for (const account of demoAccounts({})) {
    const client = backend.client();
    const { error } = await client.auth.signInWithPassword({ email: account.email, password: account.password });
    expect(error).toBeNull();
    clients[account.setting] = client;
  }
  clients.ANON = backend.client();
});
afterAll(async () => {
  await backend?.close();
});

async function signOne(who: string, path: string, expiresIn = 60): Promise<string> {
  const { data, error } = await clients[who]!.storage.from(CONTENT_BUCKET).createSignedUrl(path, expiresIn);
  expect(error, `${who} signs ${path}`).toBeNull();
  return data!.signedUrl;
}

describe("signed URLs", () => {
  it("give the member the exact bytes of every catalogue row, signed in one batch", async () => {
    const { data: rows } = await clients.MEMBER!.rpc("get_active_catalogue_binary");
    const paths = (rows as Row[]).map((row) => row.storage_path);
    expect(paths.length).toBeGreaterThan(0);
    const { data: signed, error } = await clients.MEMBER!.storage.from(CONTENT_BUCKET).createSignedUrls(paths, 28_800);
    expect(error).toBeNull();
    for (const row of rows as Row[]) {
      const entry = signed!.find((item) => item.path === row.storage_path)!;
      expect(entry.error).toBeNull();
      const res = await fetch(entry.signedUrl!);
      expect(res.status).toBe(200);
      expect(Number(res.headers.get("content-length"))).toBe(row.byte_size);
      const bytes = Buffer.from(await res.arrayBuffer());
      expect({ size: bytes.length, sha256: sha256(bytes) }).toEqual({ size: row.byte_size, sha256: row.sha256 });
    }
  });

  it.each([
    { who: "SUSPENDED", path: "library/gayatri-mantra.json", signed: false },
    { who: "MEMBER", path: RESTRICTED, signed: false },
    { who: "MEMBER", path: "library/no-such-file.json", signed: false },
    { who: "ANON", path: "library/gayatri-mantra.json", signed: false },
    { who: "EDITOR", path: RESTRICTED, signed: true },
  ])("are given to $who for $path: $signed", async ({ who, path, signed }) => {
    const batch = await clients[who]!.storage.from(CONTENT_BUCKET).createSignedUrls([path, path], 60);
    expect(batch.error).toBeNull();
    for (const entry of batch.data!) {
      expect(entry.path).toBe(path);
      expect(entry.signedUrl !== null && entry.error === null).toBe(signed);
    }
    const single = await clients[who]!.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60);
    expect(single.error === null).toBe(signed);
  });

  it("serve byte ranges for media and PDF viewers, with CORS for the app", async () => {
    const url = await signOne("MEMBER", "library/gayatri-mantra.json");
    const whole = Buffer.from(await (await fetch(url)).arrayBuffer());
    const get = (range: string) => fetch(url, { headers: { range, origin: "app://localhost" } });

    const first = await get("bytes=0-9");
    expect(first.status).toBe(206);
    expect(first.headers.get("content-range")).toBe(`bytes 0-9/${whole.length}`);
    expect(first.headers.get("access-control-allow-origin")).toBe("app://localhost");
    expect(first.headers.get("access-control-expose-headers")).toContain("content-range");
    expect(Buffer.from(await first.arrayBuffer())).toEqual(whole.subarray(0, 10));

    const tail = await get("bytes=-5");
    expect(tail.headers.get("content-range")).toBe(`bytes ${whole.length - 5}-${whole.length - 1}/${whole.length}`);
    expect(Buffer.from(await tail.arrayBuffer())).toEqual(whole.subarray(whole.length - 5));

    const rest = await get(`bytes=${whole.length - 3}-`);
    expect(Buffer.from(await rest.arrayBuffer())).toEqual(whole.subarray(whole.length - 3));

    const beyond = await get(`bytes=${whole.length}-`);
    expect(beyond.status).toBe(416);
    expect(beyond.headers.get("content-range")).toBe(`bytes */${whole.length}`);
  });

  it("refuse a token used for another file, a forged one and an expired one", async () => {
    const url = new URL(await signOne("MEMBER", "library/gayatri-mantra.json", 60));
    const token = url.searchParams.get("token")!;
    const other = new URL(url);
    other.pathname = other.pathname.replace("gayatri-mantra.json", "mahamrityunjaya.json");
    expect((await fetch(other)).status).toBe(400);

    const forged = new URL(url);
    forged.searchParams.set("token", `${token.slice(0, token.lastIndexOf("."))}.${"A".repeat(43)}`);
    expect((await fetch(forged)).status).toBe(400);

    backend.advance(61);
    try {
      const expired = await fetch(url);
      expect(expired.status).toBe(400);
      expect(await expired.json()).toMatchObject({ error: "InvalidJWT", message: "jwt expired" });
    } finally {
      backend.advance(-61);
    }
    expect((await fetch(url)).status).toBe(200);
  });

  it("refuse a bad expiry and a malformed batch", async () => {
    const token = (await clients.MEMBER!.auth.getSession()).data.session!.access_token;
    const post = (body: unknown) =>
      fetch(`${backend.url}/storage/v1/object/sign/${CONTENT_BUCKET}`, {
        method: "POST",
        headers: keyHeaders(backend, token),
        body: JSON.stringify(body),
      });
    for (const body of [{ expiresIn: 0, paths: ["a"] }, { expiresIn: 60, paths: [] }, { expiresIn: 60, paths: [1] }, { paths: ["a"] }]) {
      const res = await post(body);
      expect(res.status, JSON.stringify(body)).toBe(400);
      expect(Object.keys((await res.json()) as object).sort()).toEqual(["error", "message", "statusCode"]);
    }
  });
});

describe("uploads and removals", () => {
  const editorId = () => demoAccounts({}).find((a) => a.setting === "EDITOR")!.id;
  const memberId = () => demoAccounts({}).find((a) => a.setting === "MEMBER")!.id;
  const bucket = (who: string) => clients[who]!.storage.from(CONTENT_BUCKET);

  it("store an editor's file once, as sent in a form, and never replace it", async () => {
    const path = `drafts/${editorId()}/draft-1/text/${crypto.randomUUID()}.json`;
    const bytes = Buffer.from(JSON.stringify({ schema: "vorameline.document", title: "Brouillon ॐ" }));
    const file = new Blob([bytes], { type: "application/vnd.vorameline.document+json" });
    const first = await bucket("EDITOR").upload(path, file, { cacheControl: "0", upsert: false });
    expect(first.error).toBeNull();
    expect(first.data?.path).toBe(path);

    const served = await fetch(await signOne("EDITOR", path));
    expect(served.headers.get("content-type")).toBe("application/vnd.vorameline.document+json");
    expect(served.headers.get("cache-control")).toBe("max-age=0");
    expect(Buffer.from(await served.arrayBuffer())).toEqual(bytes);

    for (const upsert of [false, true]) {
      const again = await bucket("EDITOR").upload(path, new Blob(["other bytes"]), { upsert });
      expect(again.error?.message, `upsert ${upsert}`).toBe("The resource already exists");
    }
    expect(Buffer.from(await (await fetch(await signOne("EDITOR", path))).arrayBuffer())).toEqual(bytes);
  });

  it.each([
    { case: "a member under their own prefix", who: "MEMBER", path: () => `drafts/${memberId()}/d/x.json` },
    { case: "an editor under someone else's prefix", who: "EDITOR", path: () => `drafts/${memberId()}/d/x.json` },
    { case: "an editor outside the upload prefixes", who: "EDITOR", path: () => `library/${editorId()}/x.json` },
    { case: "a path climbing out of the prefix", who: "EDITOR", path: () => `drafts/${editorId()}/../${memberId()}/x.json` },
    { case: "nobody signed in", who: "ANON", path: () => `drafts/${editorId()}/d/x.json` },
  ])("are refused to $case", async ({ who, path }) => {
    const { error } = await bucket(who).upload(path(), Buffer.from("bytes"), { contentType: "application/json" });
    expect(error).not.toBeNull();
  });

  it("remove only files no content version serves, and only the remover's own unless administrator", async () => {
    const own = `shared-icons/${editorId()}/icon-1/${crypto.randomUUID()}.png`;
    expect((await bucket("EDITOR").upload(own, Buffer.from("png bytes"), { contentType: "image/png" })).error).toBeNull();
    const url = await signOne("EDITOR", own);

    // A member cannot remove it; the editor can; a file the catalogue serves stays whoever asks.
    expect((await bucket("MEMBER").remove([own])).data).toEqual([]);
    const removed = await bucket("EDITOR").remove([own, "library/gayatri-mantra.json"]);
    expect(removed.error).toBeNull();
    expect(removed.data?.map((object) => object.name)).toEqual([own]);
    expect((await fetch(url)).status).toBe(400);

    expect((await bucket("ADMIN").remove(["library/gayatri-mantra.json"])).data).toEqual([]);
    expect((await fetch(await signOne("MEMBER", "library/gayatri-mantra.json"))).status).toBe(200);
  });
});


describe("large uploads", () => {
  const MiB = 1024 * 1024;
  const SIZE = 200 * MiB;
  // Byte n of a streamed file: every mebibyte has its own value, so a part
  // stored or read at the wrong offset shows.
  const byteAt = (offset: number) => Math.floor(offset / MiB) % 251;

  // Sends a file of `size` bytes in a form, as the program uploads a File,
  // made a mebibyte at a time so the test never holds it whole. `ending`
  // "unclosed" leaves the form without its closing boundary, "cut" drops the
  // connection once the file is sent (the answer then has status 0).
  function streamUpload(path: string, token: string, size: number, declareLength: boolean, ending: "whole" | "unclosed" | "cut" = "whole") {
    const boundary = `vorameline-${randomUUID()}`;
    const head = Buffer.from(
      `--${boundary}\r\nContent-Disposition: form-data; name="cacheControl"\r\n\r\n0\r\n` +
        `--${boundary}\r\nContent-Disposition: form-data; name=""; filename="blob"\r\nContent-Type: video/mp4\r\n\r\n`,
    );
    const tail = Buffer.from(`\r\n--${boundary}--\r\n`);
    const hash = createHash("sha256");
    return new Promise<{ status: number; body: Record<string, unknown>; sha256: string }>((resolve, reject) => {
      let answered = false;
      const req = request(`${backend.url}/storage/v1/object/${CONTENT_BUCKET}/${path}`, {
        method: "POST",
        headers: {
          ...keyHeaders(backend, token),
          "content-type": `multipart/form-data; boundary=${boundary}`,
          ...(declareLength ? { "content-length": head.length + size + tail.length } : {}),
        },
      });
      req.on("response", (res) => {
        answered = true;
        const chunks: Buffer[] = [];
        res.on("data", (chunk: Buffer) => chunks.push(chunk));
        res.on("end", () => {
          req.destroy();
          resolve({ status: res.statusCode!, body: JSON.parse(Buffer.concat(chunks).toString("utf8")), sha256: hash.digest("hex") });
        });
      });
      // A refusal may come while the body is still on its way; the connection then closes under it.
      req.on("error", (error) => (answered ? undefined : reject(error)));
      let sent = 0;
      const pump = () => {
        if (sent === 0) req.write(head);
        while (sent < size && !answered) {
          const piece = Buffer.alloc(Math.min(MiB, size - sent), byteAt(sent));
          hash.update(piece);
          sent += piece.length;
          if (!req.write(piece)) return void req.once("drain", pump);
        }
        if (answered) return;
        if (ending === "whole") req.end(tail);
        else if (ending === "unclosed") req.end();
        else {
          answered = true;
          req.destroy();
          resolve({ status: 0, body: {}, sha256: hash.digest("hex") });
        }
      };
      pump();
    });
  }

  const stored = async (path: string) =>
    (
      await backend.db.query(
        "select d.byte_size::bigint::text as size, d.sha256 from storage.objects o join storage.object_data d on d.object_id = o.id where o.name = $1",
        [path],
      )
    ).rows[0];

  it.each([
    { where: "drafts/", prefix: "drafts", declareLength: true, status: 200 },
    { where: "shared-images/", prefix: "shared-images", declareLength: true, status: 413 },
    { where: "shared-images/, its length unannounced", prefix: "shared-images", declareLength: false, status: 413 },
  ])("of 200 MiB are answered $status under $where", { timeout: 180_000 }, async ({ prefix, declareLength, status }) => {
    const editor = demoAccounts({}).find((a) => a.setting === "EDITOR")!.id;
    const path = `${prefix}/${editor}/grand/${randomUUID()}.mp4`;
    const token = (await clients.EDITOR!.auth.getSession()).data.session!.access_token;
    const upload = await streamUpload(path, token, SIZE, declareLength);
    expect(upload.status).toBe(status);
    if (status !== 200) {
      expect(upload.body).toMatchObject({ statusCode: "413", error: "Payload too large" });
      expect(await stored(path)).toBeUndefined();
      return;
    }
    expect(await stored(path)).toEqual({ size: String(SIZE), sha256: upload.sha256 });

    // Read back whole, and across a boundary between stored parts.
    const url = await signOne("EDITOR", path);
    const whole = await fetch(url);
    expect(whole.headers.get("content-length")).toBe(String(SIZE));
    const digest = createHash("sha256");
    for await (const chunk of whole.body!) digest.update(chunk);
    expect(digest.digest("hex")).toBe(upload.sha256);
    const from = 4 * MiB - 3;
    const slice = await fetch(url, { headers: { range: `bytes=${from}-${from + 5}` } });
    expect([...Buffer.from(await slice.arrayBuffer())]).toEqual([0, 1, 2, 3, 4, 5].map((i) => byteAt(from + i)));
  });

  it("that end badly store nothing and hold no lock on their path", async () => {
    const editor = demoAccounts({}).find((a) => a.setting === "EDITOR")!.id;
    const path = `drafts/${editor}/coupe/${randomUUID()}.mp4`;
    const token = (await clients.EDITOR!.auth.getSession()).data.session!.access_token;
    const unclosed = await streamUpload(path, token, 5 * MiB, false, "unclosed");
    expect({ status: unclosed.status, message: unclosed.body.message }).toEqual({ status: 400, message: "the multipart body cannot be read" });
    await streamUpload(path, token, 5 * MiB, false, "cut");
    expect(await stored(path)).toBeUndefined();
    // Were the cut upload's transaction still open, this one would wait on its row for ever.
    const again = await streamUpload(path, token, 3 * MiB, true);
    expect(again.status).toBe(200);
    expect(await stored(path)).toEqual({ size: String(3 * MiB), sha256: again.sha256 });
  });
});

describe("uploads in pieces", () => {
  const MiB = 1024 * 1024;
  const idOf = (who: string) => demoAccounts({}).find((a) => a.setting === who)!.id;
  const b64 = (text: string) => Buffer.from(text).toString("base64");
  async function tusHeaders(who: string): Promise<Record<string, string>> {
    const token = who === "ANON" ? undefined : (await clients[who]!.auth.getSession()).data.session!.access_token;
    const { apikey, authorization } = keyHeaders(backend, token);
    return { apikey: apikey!, authorization: authorization!, "tus-resumable": "1.0.0", origin: "app://localhost" };
  }
  async function create(who: string, path: string, length: number) {
    const metadata = [["bucketName", CONTENT_BUCKET], ["objectName", path], ["contentType", "video/mp4"], ["cacheControl", "0"]];
    return fetch(`${backend.url}/storage/v1/upload/resumable`, {
      method: "POST",
      headers: {
        ...(await tusHeaders(who)),
        "upload-length": String(length),
        "upload-metadata": metadata.map(([key, value]) => `${key} ${b64(value!)}`).join(","),
        "x-upsert": "false",
      },
    });
  }
  async function append(who: string, location: string, offset: number, piece: Buffer) {
    return fetch(new URL(location, backend.url), {
      method: "PATCH",
      headers: { ...(await tusHeaders(who)), "upload-offset": String(offset), "content-type": "application/offset+octet-stream" },
      body: piece,
    });
  }
  async function standing(who: string, location: string) {
    const res = await fetch(new URL(location, backend.url), { method: "HEAD", headers: await tusHeaders(who) });
    return { status: res.status, offset: res.headers.get("upload-offset"), length: res.headers.get("upload-length") };
  }
  // Sends `sent` bytes of a piece announced as `declared` bytes long, then drops the connection.
  async function cutPiece(location: string, offset: number, declared: number, sent: Buffer) {
    const req = request(new URL(location, backend.url), {
      method: "PATCH",
      headers: { ...(await tusHeaders("EDITOR")), "upload-offset": offset, "content-type": "application/offset+octet-stream", "content-length": declared },
    });
    req.on("error", () => {});
    await new Promise<void>((resolve) => req.write(sent, () => resolve()));
    req.destroy();
  }
  const stored = async (path: string) =>
    (
      await backend.db.query(
        "select d.byte_size::bigint::text as size, d.sha256 from storage.objects o join storage.object_data d on d.object_id = o.id where o.name = $1",
        [path],
      )
    ).rows[0];

  it("make the file only with its last byte, appended where the upload stands and resumed after a cut piece", async () => {
    const path = `drafts/${idOf("EDITOR")}/pieces/${randomUUID()}.mp4`;
    const bytes = randomBytes(9 * MiB + 123);
    const created = await create("EDITOR", path, bytes.length);
    expect(created.status).toBe(201);
    const location = created.headers.get("location")!;
    expect(location).toMatch(/^\/storage\/v1\/upload\/resumable\/[0-9a-f-]{36}$/);
    expect(created.headers.get("access-control-expose-headers")).toMatch(/location.*upload-offset/);

    const first = await append("EDITOR", location, 0, bytes.subarray(0, 5 * MiB));
    expect({ status: first.status, offset: first.headers.get("upload-offset") }).toEqual({ status: 204, offset: String(5 * MiB) });
    // Unfinished: neither recorded, signed nor served, and no piece lands elsewhere than at its end.
    expect(await stored(path)).toBeUndefined();
    expect((await clients.EDITOR!.storage.from(CONTENT_BUCKET).createSignedUrl(path, 60)).error).not.toBeNull();
    expect((await append("EDITOR", location, 0, bytes.subarray(0, MiB))).status).toBe(409);
    expect((await append("EDITOR", location, 6 * MiB, bytes.subarray(6 * MiB, 7 * MiB))).status).toBe(409);

    await cutPiece(location, 5 * MiB, 4 * MiB, bytes.subarray(5 * MiB, 6 * MiB));
    const resumed = await standing("EDITOR", location);
    expect(resumed).toEqual({ status: 200, offset: String(5 * MiB), length: String(bytes.length) });
    const last = await append("EDITOR", location, Number(resumed.offset), bytes.subarray(Number(resumed.offset)));
    expect({ status: last.status, offset: last.headers.get("upload-offset") }).toEqual({ status: 204, offset: String(bytes.length) });

    expect(await stored(path)).toEqual({ size: String(bytes.length), sha256: sha256(bytes) });
    const served = await fetch(await signOne("EDITOR", path));
    expect(served.headers.get("content-type")).toBe("video/mp4");
    expect(served.headers.get("cache-control")).toBe("max-age=0");
    expect(Buffer.from(await served.arrayBuffer()).equals(bytes)).toBe(true);
    expect(await standing("EDITOR", location)).toEqual({ status: 200, offset: String(bytes.length), length: String(bytes.length) });
    expect((await create("EDITOR", path, 10)).status).toBe(409);
  });

  it("are continued by their creator only, and never past their length", async () => {
    const path = `drafts/${idOf("EDITOR")}/pieces/${randomUUID()}.mp4`;
    const location = (await create("EDITOR", path, 2 * MiB)).headers.get("location")!;
    for (const who of ["ADMIN", "MEMBER", "ANON"]) {
      expect((await append(who, location, 0, Buffer.alloc(MiB))).status, who).toBe(404);
      expect((await standing(who, location)).status, who).toBe(404);
    }
    expect((await append("EDITOR", location, 0, Buffer.alloc(2 * MiB + 1))).status).toBe(413);
    expect(await standing("EDITOR", location)).toMatchObject({ status: 200, offset: "0" });
    expect(await stored(path)).toBeUndefined();
  });

  it.each([
    { case: "a member under their own prefix", who: "MEMBER", path: () => `drafts/${idOf("MEMBER")}/d/x.mp4`, length: MiB, status: 403 },
    { case: "an editor under someone else's prefix", who: "EDITOR", path: () => `drafts/${idOf("MEMBER")}/d/x.mp4`, length: MiB, status: 403 },
    { case: "a path climbing out of the prefix", who: "EDITOR", path: () => `drafts/${idOf("EDITOR")}/../${idOf("MEMBER")}/x.mp4`, length: MiB, status: 403 },
    { case: "nobody signed in", who: "ANON", path: () => `drafts/${idOf("EDITOR")}/d/x.mp4`, length: MiB, status: 403 },
    { case: "a draft's file above 512 MiB", who: "EDITOR", path: () => `drafts/${idOf("EDITOR")}/d/${randomUUID()}.mp4`, length: 512 * MiB + 1, status: 413 },
    { case: "a shared image above 64 MiB", who: "EDITOR", path: () => `shared-images/${idOf("EDITOR")}/i/${randomUUID()}.png`, length: 64 * MiB + 1, status: 413 },
  ])("are refused to $case", async ({ who, path, length, status }) => {
    const res = await create(who, path(), length);
    expect(res.status).toBe(status);
    expect(res.headers.get("location")).toBeNull();
  });
});

describe("texts PostgreSQL cannot store", () => {
  const NUL = "\u0000";
  it.each([
    { case: "sign-in", path: "/auth/v1/token?grant_type=password", body: { email: `a${NUL}@example.test`, password: "whatever" } },
    { case: "sign-up", path: "/auth/v1/signup", body: { email: `a${NUL}@example.test`, password: "a good password" } },
    { case: "recovery", path: "/auth/v1/recover", body: { email: `a${NUL}@example.test` } },
    { case: "batch signing", path: `/storage/v1/object/sign/${CONTENT_BUCKET}`, body: { expiresIn: 60, paths: [`library/a${NUL}.json`] } },
    { case: "signing", path: `/storage/v1/object/sign/${CONTENT_BUCKET}/library/a%00.json`, body: { expiresIn: 60 } },
    { case: "an upload", path: `/storage/v1/object/${CONTENT_BUCKET}/drafts/a%00/x.json`, body: { any: "bytes" } },
  ])("in $case answer 400 with a message saying why", async ({ path, body }) => {
    const token = (await clients.EDITOR!.auth.getSession()).data.session!.access_token;
    const res = await fetch(`${backend.url}${path}`, { method: "POST", headers: keyHeaders(backend, token), body: JSON.stringify(body) });
    expect(res.status).toBe(400);
    expect(JSON.stringify(await res.json())).toContain("cannot be stored (such as a NUL byte)");
  });
});

describe("the signing secret", () => {
  it("is the development one on loopback only, and what it signs is served without type guessing", async () => {
    expect(loadConfig({}).jwtSecret).toBe(DEVELOPMENT_JWT_SECRET);
    for (const host of ["0.0.0.0", "::", "192.168.1.10"]) {
      expect(() => loadConfig({ VORAMELINE_BACKEND_HOST: host })).toThrow(/VORAMELINE_JWT_SECRET must be set/);
      expect(() => loadConfig({ VORAMELINE_BACKEND_HOST: host, VORAMELINE_JWT_SECRET: DEVELOPMENT_JWT_SECRET })).toThrow(/VORAMELINE_JWT_SECRET/);
      expect(loadConfig({ VORAMELINE_BACKEND_HOST: host, VORAMELINE_JWT_SECRET: "a secret of this host" }).jwtSecret).toBe("a secret of this host");
    }
    const download = await fetch(await signOne("MEMBER", "library/gayatri-mantra.json"));
    expect(download.headers.get("x-content-type-options")).toBe("nosniff");
  });
});
