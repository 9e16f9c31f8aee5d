// /storage/v1: signed URLs for stored files, and the GET of such a URL.
// Signing asks PostgreSQL (private.can_sign_object) whether the caller may
// have the file, so the rules of who reads what live in one place. A signed
// URL carries a token naming bucket/path and its expiry; fetching it needs
// no other credential (media elements and the download engine send none).
import { createHash, type Hash } from "node:crypto";
import type { IncomingMessage, ServerResponse } from "node:http";
import type { Readable } from "node:stream";
import Busboy from "@fastify/busboy";
import type pg from "pg";
import { resolveCaller, type Caller } from "../caller.ts";
import { HttpError, readBody, sendJson, unstorableTextError } from "../http.ts";
import { JwtError, signJwt, verifyJwt } from "../jwt.ts";
import type { RequestContext, RouteModule } from "../router.ts";

// A week: the longest any caller asks for is 8 h (catalogue builds).
const MAX_EXPIRES_IN = 7 * 24 * 3600;
const MAX_PATHS_PER_BATCH = 1000;
// Largest upload: a draft's files (recordings, videos) up to 512 MiB; icons
// and images far less.
const DRAFT_UPLOAD_BYTES = 512 * 1024 * 1024;
const OTHER_UPLOAD_BYTES = 64 * 1024 * 1024;
// Room for a form's boundaries and part headers around the file.
const FORM_OVERHEAD_BYTES = 64 * 1024;
// Stored files are written and read in parts of this size, so neither an
// upload nor a download holds a whole file in memory. Small enough that the
// database reuses its memory from one part to the next (parts of 4 MiB cost
// it fresh pages for every copy it makes, twice the time per byte) and that
// a resumable piece (6 MiB, a whole number of parts) waits little after its
// last byte for its last part.
const PART_BYTES = 512 * 1024;
const NOT_FOUND_TEXT = "Either the object does not exist or you do not have access to it";

class StorageError extends Error {
  constructor(
    readonly status: number,
    readonly error: string,
    message: string,
    // The hosted store puts its own status, as text, in the body.
    readonly statusCode: string = String(status),
  ) {
    super(message);
  }
}

function sendStorageError(res: ServerResponse, failure: StorageError): void {
  sendJson(res, failure.status, { statusCode: failure.statusCode, error: failure.error, message: failure.message });
}

function parseExpiresIn(value: unknown): number {
  const seconds = typeof value === "string" ? Number(value) : value;
  if (typeof seconds !== "number" || !Number.isInteger(seconds) || seconds < 1 || seconds > MAX_EXPIRES_IN) {
    throw new StorageError(400, "invalid_expires_in", `expiresIn must be a whole number of seconds from 1 to ${MAX_EXPIRES_IN}`);
  }
  return seconds;
}

async function readObject(req: Parameters<typeof readBody>[0]): Promise<Record<string, unknown>> {
  const raw = (await readBody(req, 256 * 1024)).toString("utf8");
  try {
    const body: unknown = raw.trim() === "" ? {} : JSON.parse(raw);
    if (typeof body === "object" && body !== null && !Array.isArray(body)) return body as Record<string, unknown>;
  } catch {
    // Falls through to the refusal below.
  }
  throw new StorageError(400, "invalid_json", "the request body must be a JSON object");
}

// "bytes=a-b", "bytes=a-" or "bytes=-n"; one range only (what media
// elements and PDF viewers send). undefined: no usable Range, send it all.
export function parseRange(header: string | undefined, size: number): { start: number; end: number } | "unsatisfiable" | undefined {
  if (!header) return undefined;
  const match = /^bytes=(\d*)-(\d*)$/.exec(header.trim());
  if (!match || (match[1] === "" && match[2] === "")) return undefined;
  let start: number;
  let end: number;
  if (match[1] === "") {
    const suffix = Number(match[2]);
    if (suffix === 0) return "unsatisfiable";
    start = Math.max(0, size - suffix);
    end = size - 1;
  } else {
    start = Number(match[1]);
    end = match[2] === "" ? size - 1 : Math.min(Number(match[2]), size - 1);
    if (match[2] !== "" && Number(match[2]) < start) return undefined;
  }
  if (start >= size) return "unsatisfiable";
  return { start, end };
}

// What an upload carries: the file's bytes as they arrive, its type, and
// its cache control, known only once the whole body is read (a form may
// send that field after the file). `done` settles when the body is read.
interface Upload {
  file: AsyncIterable<Buffer>;
  mimeType: string;
  cacheControl(): string;
  done: Promise<void>;
}

// The bytes of a body, a failure to read them becoming the sender's fault.
async function* bytesOf(stream: AsyncIterable<Buffer>, failure: () => StorageError): AsyncIterable<Buffer> {
  try {
    for await (const chunk of stream) yield chunk;
  } catch (error) {
    throw error instanceof StorageError ? error : failure();
  }
}

function cacheControlOf(seconds: unknown): string | undefined {
  return typeof seconds === "string" && /^\d+$/.test(seconds) ? `max-age=${seconds}` : undefined;
}

// A multipart form (what the client sends for a File or Blob, with a
// cacheControl field) or the raw body. A form is parsed as it streams.
function openUpload(req: IncomingMessage): Promise<Upload> {
  const contentType = req.headers["content-type"] ?? "application/octet-stream";
  if (!/^multipart\/form-data/i.test(contentType)) {
    const cache = req.headers["cache-control"];
    return Promise.resolve({
      file: bytesOf(req, () => new StorageError(400, "invalid_body", "the upload was cut short")),
      mimeType: contentType,
      cacheControl: () => (typeof cache === "string" && /^max-age=\d+$/.test(cache) ? cache : "max-age=3600"),
      done: Promise.resolve(),
    });
  }
  return new Promise((resolve, reject) => {
    const unreadable = () => new StorageError(400, "invalid_body", "the multipart body cannot be read");
    let form: ReturnType<typeof Busboy>;
    try {
      form = Busboy({ headers: { ...req.headers, "content-type": contentType }, limits: { files: 1, fields: 16, fieldSize: 1024 } });
    } catch {
      return reject(unreadable());
    }
    let seconds: string | undefined;
    let file: Readable | undefined;
    const done = new Promise<void>((finished, failed) => {
      form.on("finish", finished);
      form.on("error", () => failed(unreadable()));
    });
    // Awaited once the file is read; a failure before then reaches the file's reader instead.
    done.catch(() => {});
    form.on("field", (name: string, value: string) => {
      if (name === "cacheControl") seconds = value;
    });
    form.on("file", (_name: string, stream: Readable, _filename: string, _encoding: string, mimeType: string) => {
      if (file) return stream.resume();
      file = stream;
      resolve({
        file: bytesOf(stream, unreadable),
        mimeType: mimeType || "application/octet-stream",
        cacheControl: () => cacheControlOf(seconds) ?? "max-age=3600",
        done,
      });
    });
    form.on("error", () => {
      file?.destroy(unreadable());
      reject(unreadable());
    });
    form.on("finish", () => reject(new StorageError(400, "invalid_body", "the form holds no file")));
    // A body cut short never finishes the form: the file's reader must not wait for ever.
    req.on("close", () => {
      if (!req.complete) {
        const cut = new StorageError(400, "invalid_body", "the upload was cut short");
        file?.destroy(cut);
        reject(cut);
      }
    });
    req.pipe(form);
  });
}

// Writes the upload's bytes as parts of the object from byte `from`, adding
// them to `hash` as they pass. A part is inserted while the next one is
// read, so at most two are held in memory and the sender waits after its
// last byte only for the last part. Answers the offset after the last byte
// written; past `limit` bytes it refuses.
async function storeParts(
  client: pg.PoolClient,
  objectId: string,
  file: AsyncIterable<Buffer>,
  { from, limit, hash }: { from: number; limit: number; hash: Hash },
): Promise<number> {
  // One part fills while the other's insert runs; a part is refilled only once its insert is done.
  const parts = [Buffer.allocUnsafe(PART_BYTES), Buffer.allocUnsafe(PART_BYTES)];
  let part = parts[0]!;
  let filled = 0;
  let written = from;
  let inserting: Promise<unknown> = Promise.resolve();
  const flush = async () => {
    await inserting;
    if (filled === 0) return;
    inserting = client.query("insert into storage.object_parts (object_id, byte_offset, data) values ($1, $2, $3)", [
      objectId,
      written,
      part.subarray(0, filled),
    ]);
    // Met at the next flush; until then its failure must not count as unhandled.
    inserting.catch(() => {});
    written += filled;
    part = part === parts[0] ? parts[1]! : parts[0]!;
    filled = 0;
  };
  try {
    for await (const chunk of file) {
      if (written + filled + chunk.length > limit) throw tooLarge(limit);
      hash.update(chunk);
      for (let offset = 0; offset < chunk.length; ) {
        const n = Math.min(PART_BYTES - filled, chunk.length - offset);
        chunk.copy(part, filled, offset, offset + n);
        filled += n;
        offset += n;
        if (filled === PART_BYTES) await flush();
      }
    }
    await flush();
    await inserting;
  } catch (error) {
    // The caller rolls back: not before the insert on its way has ended.
    await inserting.catch(() => {});
    throw error;
  }
  return written;
}

// The digest state of the first `upTo` bytes already stored, read back a
// part at a time: for an upload continued after the gateway restarted.
async function digestStored(client: pg.PoolClient, objectId: string, upTo: number): Promise<Hash> {
  const hash = createHash("sha256");
  for (let at = 0; at < upTo; ) {
    const { rows } = await client.query<{ data: Buffer | null }>("select private.object_slice($1, $2, $3) as data", [
      objectId,
      at,
      Math.min(PART_BYTES, upTo - at),
    ]);
    const data = rows[0]?.data;
    if (!data || data.length === 0) throw new Error(`upload ${objectId} holds fewer bytes than recorded`);
    hash.update(data);
    at += data.length;
  }
  return hash;
}

// "key base64,key base64": what a resumable upload says of its file.
export function parseUploadMetadata(header: string | string[] | undefined): Record<string, string> {
  const fields: Record<string, string> = {};
  for (const pair of String(header ?? "").split(",")) {
    const [key, value = ""] = pair.trim().split(/\s+/);
    if (key) fields[key] = Buffer.from(value, "base64").toString("utf8");
  }
  return fields;
}

const TUS_HEADERS = { "tus-resumable": "1.0.0", "cache-control": "no-store" };
const UPLOAD_ID = /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/;
const RESUMABLE_PATH = "/storage/v1/upload/resumable";

function noSuchUpload(): StorageError {
  return new StorageError(404, "not_found", "Upload not found", "404");
}

function tooLarge(limit: number): StorageError {
  return new StorageError(413, "Payload too large", `The object exceeded the maximum allowed size of ${limit} bytes`, "413");
}

async function recordObject(client: pg.PoolClient, objectId: string, size: number, hash: Hash, mimeType: string, cacheControl: string): Promise<void> {
  await client.query(
    `insert into storage.object_data (object_id, byte_size, sha256, mime_type, cache_control, data)
     values ($1, $2, $3, $4, $5, null)`,
    [objectId, size, hash.digest("hex"), mimeType, cacheControl],
  );
}

// What a refusal left unread is read and dropped, so the answer reaches the sender.
function dropUnread(req: IncomingMessage): void {
  if (!req.complete) {
    req.unpipe();
    req.resume();
  }
}

// Resolves once the response may take more bytes, or is gone.
function writable(res: ServerResponse): Promise<void> {
  return new Promise((resolve) => {
    const settle = () => {
      res.off("drain", settle);
      res.off("close", settle);
      resolve();
    };
    res.on("drain", settle);
    res.on("close", settle);
  });
}

export function uploadLimit(path: string): number {
  return path.startsWith("drafts/") ? DRAFT_UPLOAD_BYTES : OTHER_UPLOAD_BYTES;
}

export const storageRoutes: RouteModule = (deps) => {
  const { pool, config } = deps;
  const nowSeconds = () => Math.floor(deps.now() / 1000);
  // The digest of each unfinished resumable upload so far, so a piece hashes
  // only its own bytes; lost on a restart, it is read back from the parts.
  const digests = new Map<string, { at: number; hash: Hash }>();

  function signedUrl(bucket: string, path: string, expiresIn: number): string {
    const iat = nowSeconds();
    const token = signJwt({ url: `${bucket}/${path}`, iat, exp: iat + expiresIn }, config.jwtSecret);
    // Relative to /storage/v1 and not percent-encoded: the client encodes the whole URL itself.
    return `/object/sign/${bucket}/${path}?token=${token}`;
  }

  // The paths of `paths` this caller may have, in one query.
  async function signable(caller: Caller, bucket: string, paths: string[]): Promise<Set<string>> {
    if (caller.role !== "authenticated") {
      // Nobody signed in gets nothing; server tools (service_role) get what exists.
      if (caller.role === "anon") return new Set();
      const { rows } = await pool.query<{ name: string }>(
        `select o.name from storage.objects o join storage.object_data d on d.object_id = o.id
          where o.bucket_id = $1 and o.name = any($2::text[])`,
        [bucket, paths],
      );
      return new Set(rows.map((row) => row.name));
    }
    const { rows } = await pool.query<{ path: string }>(
      // A file still arriving in pieces has no object_data yet and is not signed.
      `select p as path from unnest($3::text[]) as p
        where private.can_sign_object($1::uuid, $2, p)
          and exists (select 1 from storage.objects o join storage.object_data d on d.object_id = o.id where o.bucket_id = $2 and o.name = p)`,
      [caller.claims.sub, bucket, paths],
    );
    return new Set(rows.map((row) => row.path));
  }

  async function requireUploadRight(caller: Caller, bucket: string, path: string): Promise<void> {
    if (caller.role !== "authenticated") throw new StorageError(403, "Unauthorized", "sign in to upload", "403");
    const allowed = await pool.query<{ ok: boolean }>("select private.can_upload_object($1::uuid, $2, $3) as ok", [
      caller.claims.sub,
      bucket,
      path,
    ]);
    if (!allowed.rows[0]?.ok) {
      throw new StorageError(403, "Unauthorized", "new row violates row-level security policy", "403");
    }
  }

  // Never replaces a file, whatever x-upsert says: a stored file may be
  // served by a published version under its path.
  async function reserveObject(client: pg.PoolClient, caller: Caller, bucket: string, path: string): Promise<string> {
    const { rows } = await client.query<{ id: string }>(
      `insert into storage.objects (bucket_id, name, owner) values ($1, $2, $3)
       on conflict (bucket_id, name) do nothing returning id`,
      [bucket, path, caller.claims.sub],
    );
    if (!rows[0]) throw new StorageError(409, "Duplicate", "The resource already exists", "409");
    return rows[0].id;
  }

  async function callerOf(req: IncomingMessage): Promise<Caller> {
    try {
      return await resolveCaller(req, config, pool, nowSeconds());
    } catch (error) {
      if (error instanceof HttpError) throw new StorageError(error.status === 401 ? 400 : error.status, "InvalidJWT", error.message, "403");
      throw error;
    }
  }

  // Storage answers carry their own error shape.
  const guarded =
    (run: (ctx: RequestContext) => Promise<void>) =>
    async (ctx: RequestContext): Promise<void> => {
      try {
        await run(ctx);
      } catch (error) {
        if (ctx.res.headersSent) throw error;
        if (error instanceof StorageError) return sendStorageError(ctx.res, error);
        const asHttp = error instanceof HttpError ? error : unstorableTextError(error);
        if (asHttp) return sendStorageError(ctx.res, new StorageError(asHttp.status, asHttp.code, asHttp.message));
        throw error;
      }
    };

  return [
    {
      method: "POST",
      path: "/storage/v1/object/sign/:bucket",
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const body = await readObject(req);
        const expiresIn = parseExpiresIn(body.expiresIn);
        const paths = body.paths;
        if (!Array.isArray(paths) || paths.length === 0 || paths.length > MAX_PATHS_PER_BATCH || !paths.every((p) => typeof p === "string")) {
          throw new StorageError(400, "invalid_paths", `paths must be a list of 1 to ${MAX_PATHS_PER_BATCH} texts`);
        }
        const allowed = await signable(caller, params.bucket!, paths as string[]);
        // One answer per asked path, in order; a refusal looks like a missing file.
        sendJson(
          res,
          200,
          (paths as string[]).map((path) =>
            allowed.has(path)
              ? { error: null, path, signedURL: signedUrl(params.bucket!, path, expiresIn) }
              : { error: NOT_FOUND_TEXT, path, signedURL: null },
          ),
        );
      }),
    },
    {
      method: "POST",
      path: "/storage/v1/object/sign/:bucket/*",
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const expiresIn = parseExpiresIn((await readObject(req)).expiresIn);
        const path = params["*"]!;
        if (!(await signable(caller, params.bucket!, [path])).has(path)) {
          throw new StorageError(400, "not_found", "Object not found", "404");
        }
        sendJson(res, 200, { signedURL: signedUrl(params.bucket!, path, expiresIn) });
      }),
    },
    {
      // After the signing routes, which would otherwise read as uploads to a bucket named "sign".
      method: "POST",
      path: "/storage/v1/object/:bucket/*",
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const bucket = params.bucket!;
        const path = params["*"]!;
        await requireUploadRight(caller, bucket, path);
        const limit = uploadLimit(path);
        const declared = Number(req.headers["content-length"]);
        if (Number.isFinite(declared) && declared > limit + FORM_OVERHEAD_BYTES) throw tooLarge(limit);
        const client = await pool.connect();
        try {
          await client.query("begin");
          const id = await reserveObject(client, caller, bucket, path);
          const upload = await openUpload(req);
          const hash = createHash("sha256");
          const size = await storeParts(client, id, upload.file, { from: 0, limit, hash });
          await upload.done;
          if (size === 0) throw new StorageError(400, "invalid_body", "the file is empty");
          await recordObject(client, id, size, hash, upload.mimeType, upload.cacheControl());
          await client.query("commit");
          sendJson(res, 200, { Id: id, Key: `${bucket}/${path}` });
        } catch (error) {
          await client.query("rollback").catch(() => {});
          throw error;
        } finally {
          client.release();
          dropUnread(req);
        }
      }),
    },
    {
      // A file sent in pieces: this reserves its path and says where the pieces go.
      method: "POST",
      path: RESUMABLE_PATH,
      handler: guarded(async ({ req, res }) => {
        const caller = await callerOf(req);
        const metadata = parseUploadMetadata(req.headers["upload-metadata"]);
        const bucket = metadata.bucketName ?? "";
        const path = metadata.objectName ?? "";
        await requireUploadRight(caller, bucket, path);
        const length = Number(req.headers["upload-length"]);
        if (!Number.isSafeInteger(length) || length < 1) {
          throw new StorageError(400, "invalid_upload_length", "Upload-Length must be a whole number of bytes above 0");
        }
        const limit = uploadLimit(path);
        if (length > limit) throw tooLarge(limit);
        const client = await pool.connect();
        try {
          await client.query("begin");
          const id = await reserveObject(client, caller, bucket, path);
          await client.query(
            `insert into storage.resumable_uploads (object_id, owner, upload_length, mime_type, cache_control)
             values ($1, $2, $3, $4, $5)`,
            [id, caller.claims.sub, length, metadata.contentType || "application/octet-stream", cacheControlOf(metadata.cacheControl) ?? "max-age=3600"],
          );
          await client.query("commit");
          res.writeHead(201, { ...TUS_HEADERS, location: `${RESUMABLE_PATH}/${id}`, "content-length": 0 });
          res.end();
        } catch (error) {
          await client.query("rollback").catch(() => {});
          throw error;
        } finally {
          client.release();
        }
      }),
    },
    {
      // The next piece, appended where the upload stands; the last one makes the file.
      method: "PATCH",
      path: `${RESUMABLE_PATH}/:id`,
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const id = params.id!;
        if (!/^application\/offset\+octet-stream$/i.test(req.headers["content-type"] ?? "")) {
          throw new StorageError(415, "invalid_content_type", "a piece is sent as application/offset+octet-stream", "415");
        }
        const offset = Number(req.headers["upload-offset"]);
        if (!Number.isSafeInteger(offset) || offset < 0) {
          throw new StorageError(400, "invalid_upload_offset", "Upload-Offset must be a whole number of bytes");
        }
        if (caller.role !== "authenticated" || !UPLOAD_ID.test(id)) throw noSuchUpload();
        const client = await pool.connect();
        try {
          await client.query("begin");
          // Locked: two pieces sent at once are appended one after the other, the second refused.
          const { rows } = await client.query<{ upload_length: string; received: string; mime_type: string; cache_control: string }>(
            `select upload_length, received, mime_type, cache_control from storage.resumable_uploads
              where object_id = $1 and owner = $2 for update`,
            [id, caller.claims.sub],
          );
          const upload = rows[0];
          if (!upload) throw noSuchUpload();
          const length = Number(upload.upload_length);
          const received = Number(upload.received);
          if (offset !== received) throw new StorageError(409, "Conflict", `the upload stands at byte ${received}`, "409");
          const known = digests.get(id);
          const hash = known?.at === received ? known.hash.copy() : await digestStored(client, id, received);
          const piece = bytesOf(req, () => new StorageError(400, "invalid_body", "the piece was cut short"));
          const end = await storeParts(client, id, piece, { from: received, limit: length, hash });
          if (end === length) {
            await recordObject(client, id, length, hash, upload.mime_type, upload.cache_control);
            await client.query("delete from storage.resumable_uploads where object_id = $1", [id]);
          } else {
            await client.query("update storage.resumable_uploads set received = $2 where object_id = $1", [id, end]);
          }
          await client.query("commit");
          if (end === length) digests.delete(id);
          else digests.set(id, { at: end, hash });
          res.writeHead(204, { ...TUS_HEADERS, "upload-offset": end });
          res.end();
        } catch (error) {
          await client.query("rollback").catch(() => {});
          throw error;
        } finally {
          client.release();
          dropUnread(req);
        }
      }),
    },
    {
      // Where an upload stands, for its creator to continue it; a finished one stands at its end.
      method: "HEAD",
      path: `${RESUMABLE_PATH}/:id`,
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const id = params.id!;
        if (caller.role !== "authenticated" || !UPLOAD_ID.test(id)) throw noSuchUpload();
        const { rows } = await pool.query<{ upload_length: string; received: string }>(
          `select coalesce(u.upload_length, d.byte_size) as upload_length, coalesce(u.received, d.byte_size) as received
             from storage.objects o
             left join storage.resumable_uploads u on u.object_id = o.id
             left join storage.object_data d on d.object_id = o.id
            where o.id = $1 and o.owner = $2 and (u.object_id is not null or d.object_id is not null)`,
          [id, caller.claims.sub],
        );
        if (!rows[0]) throw noSuchUpload();
        res.writeHead(200, { ...TUS_HEADERS, "upload-offset": rows[0].received, "upload-length": rows[0].upload_length });
        res.end();
      }),
    },
    {
      method: "DELETE",
      path: "/storage/v1/object/:bucket",
      handler: guarded(async ({ req, res, params }) => {
        const caller = await callerOf(req);
        const prefixes = (await readObject(req)).prefixes;
        if (!Array.isArray(prefixes) || prefixes.length > MAX_PATHS_PER_BATCH || !prefixes.every((p) => typeof p === "string")) {
          throw new StorageError(400, "invalid_prefixes", `prefixes must be a list of at most ${MAX_PATHS_PER_BATCH} texts`);
        }
        if (caller.role !== "authenticated") return sendJson(res, 200, []);
        // Answers what was removed; refused and missing files are left out, as the client expects.
        const { rows } = await pool.query(
          `delete from storage.objects o
            where o.bucket_id = $2 and o.name = any($3::text[])
              and private.can_remove_object($1::uuid, o.bucket_id, o.name)
           returning o.id, o.name, o.bucket_id, o.owner, private.iso(o.created_at) as created_at`,
          [caller.claims.sub, params.bucket!, prefixes],
        );
        sendJson(res, 200, rows);
      }),
    },
    {
      method: "GET",
      path: "/storage/v1/object/sign/:bucket/*",
      handler: guarded(async ({ req, res, params, url }) => {
        const bucket = params.bucket!;
        const path = params["*"]!;
        let claims;
        try {
          claims = verifyJwt(url.searchParams.get("token") ?? "", config.jwtSecret, nowSeconds());
        } catch (error) {
          if (!(error instanceof JwtError)) throw error;
          throw new StorageError(400, "InvalidJWT", error.reason === "expired" ? "jwt expired" : "invalid signature", "400");
        }
        // The token names the one file it was made for.
        if (claims.url !== `${bucket}/${path}`) {
          throw new StorageError(400, "InvalidSignature", "the token does not match this object", "400");
        }
        const { rows } = await pool.query<{ id: string; byte_size: string; sha256: string; mime_type: string; cache_control: string }>(
          `select o.id, d.byte_size, d.sha256, d.mime_type, d.cache_control
             from storage.objects o join storage.object_data d on d.object_id = o.id
            where o.bucket_id = $1 and o.name = $2`,
          [bucket, path],
        );
        const object = rows[0];
        if (!object) throw new StorageError(400, "not_found", "Object not found", "404");
        const size = Number(object.byte_size);
        const range = parseRange(typeof req.headers.range === "string" ? req.headers.range : undefined, size);
        const headers: Record<string, string | number> = {
          "content-type": object.mime_type,
          "accept-ranges": "bytes",
          etag: `"${object.sha256}"`,
          "cache-control": object.cache_control,
          // Served as stored: a browser must not guess a type (an uploaded file run as HTML).
          "x-content-type-options": "nosniff",
        };
        if (range === "unsatisfiable") {
          res.writeHead(416, { ...headers, "content-range": `bytes */${size}`, "content-length": 0 });
          res.end();
          return;
        }
        const start = range?.start ?? 0;
        const length = range ? range.end - range.start + 1 : size;
        res.writeHead(range ? 206 : 200, {
          ...headers,
          "content-length": length,
          ...(range ? { "content-range": `bytes ${range.start}-${range.end}/${size}` } : {}),
        });
        if (req.method === "HEAD") return void res.end();
        // Only the asked slice leaves the database, at most a part at a time.
        for (let at = start; at < start + length && !res.destroyed; ) {
          const { rows: slice } = await pool.query<{ data: Buffer | null }>("select private.object_slice($1, $2, $3) as data", [
            object.id,
            at,
            Math.min(PART_BYTES, start + length - at),
          ]);
          const data = slice[0]?.data;
          // Removed or cut while being served: cutting the connection says the body is incomplete.
          if (!data || data.length === 0) throw new Error(`stored file ${bucket}/${path} ended early while served`);
          at += data.length;
          if (!res.write(data)) await writable(res);
        }
        res.end();
      }),
    },
  ];
};
