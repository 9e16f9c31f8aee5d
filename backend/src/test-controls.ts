// Controls for end-to-end tests of the program against this backend: reset
// and reseed, move the clock (token and signed-URL expiry), inject a fault
// on a path, and change the dev channel's compatibility policy. Off unless VORAMELINE_TEST_CONTROLS is set, refused on a
// non-loopback listen address, and answered to loopback callers only.
import type { IncomingMessage, ServerResponse } from "node:http";
import type pg from "pg";
import { HttpError, readBody, sendJson } from "./http.ts";
import type { RouteModule } from "./router.ts";
import { seedDatabase } from "./seed.ts";

export const CONTROL_PREFIX = "/_test";

export interface Fault {
  method?: string;
  // Matches paths that start with it.
  pathPrefix: string;
  status?: number;
  delayMs?: number;
  // Sends the headers and half the body, then cuts the connection.
  cutBody?: boolean;
  // How many requests it hits; unlimited when absent.
  remaining?: number;
}

export interface TestState {
  clockOffsetMs: number;
  faults: Fault[];
}

const LOOPBACK = new Set(["127.0.0.1", "::1", "::ffff:127.0.0.1"]);

// Tables kept by a reset: the migration record, the buckets and the
// compatibility policy (which migrations, not the seed, provide).
const KEPT_TABLES = new Set(["public.schema_migrations", "storage.buckets", "public.client_compatibility_policies"]);

// The fault for a request, if any, counting it down.
export function takeFault(state: TestState, req: IncomingMessage, pathname: string): Fault | undefined {
  if (pathname.startsWith(CONTROL_PREFIX)) return undefined;
  const fault = state.faults.find(
    (f) => pathname.startsWith(f.pathPrefix) && (f.method === undefined || f.method === req.method),
  );
  if (!fault) return undefined;
  if (fault.remaining !== undefined) {
    fault.remaining -= 1;
    if (fault.remaining <= 0) state.faults.splice(state.faults.indexOf(fault), 1);
  }
  return fault;
}

export async function applyFault(fault: Fault, res: ServerResponse): Promise<boolean> {
  if (fault.delayMs) await new Promise((resolve) => setTimeout(resolve, fault.delayMs));
  if (fault.cutBody) {
    const body = JSON.stringify({ code: "injected_fault", message: "this answer is cut on purpose" });
    res.writeHead(fault.status ?? 200, { "content-type": "application/json", "content-length": Buffer.byteLength(body) });
    res.write(body.slice(0, Math.floor(body.length / 2)));
    // Let the half body leave before the connection drops.
    await new Promise((resolve) => setImmediate(resolve));
    res.destroy();
    return true;
  }
  if (fault.status) {
    sendJson(res, fault.status, { code: "injected_fault", message: `status ${fault.status} injected for ${fault.pathPrefix}` });
    return true;
  }
  return false;
}

function parseFault(body: unknown): Fault {
  const f = body as Record<string, unknown>;
  const bad = (why: string) => new HttpError(400, "bad_fault", why);
  if (typeof f !== "object" || f === null) throw bad("a fault is a JSON object");
  if (typeof f.pathPrefix !== "string" || !f.pathPrefix.startsWith("/")) throw bad("pathPrefix must be a path");
  if (f.status !== undefined && (!Number.isInteger(f.status) || (f.status as number) < 100 || (f.status as number) > 599)) {
    throw bad("status must be an HTTP status");
  }
  if (f.delayMs !== undefined && (!Number.isInteger(f.delayMs) || (f.delayMs as number) < 0 || (f.delayMs as number) > 60_000)) {
    throw bad("delayMs must be 0 to 60000");
  }
  if (f.remaining !== undefined && (!Number.isInteger(f.remaining) || (f.remaining as number) < 1)) throw bad("remaining must be positive");
  if (f.status === undefined && f.delayMs === undefined && f.cutBody !== true) throw bad("a fault needs status, delayMs or cutBody");
  return {
    pathPrefix: f.pathPrefix,
    ...(typeof f.method === "string" ? { method: f.method.toUpperCase() } : {}),
    ...(f.status !== undefined ? { status: f.status as number } : {}),
    ...(f.delayMs !== undefined ? { delayMs: f.delayMs as number } : {}),
    ...(f.cutBody === true ? { cutBody: true } : {}),
    ...(f.remaining !== undefined ? { remaining: f.remaining as number } : {}),
  };
}

// The policy's version fields as the program names them, and their columns.
const POLICY_COLUMNS = {
  recommendedVersion: "recommended_version",
  minOnlineVersion: "min_online_version",
  minWriteVersion: "min_write_version",
  minAdminVersion: "min_admin_version",
  hardMinVersion: "hard_min_version",
} as const;
type PolicyField = keyof typeof POLICY_COLUMNS;
type PolicyVersions = Record<PolicyField, string>;

// What the migrations install. A reset keeps the policy, so a test that
// changed it sends {"reset": true} to put these back (or sends back the
// `previous` versions the change answered).
export const MIGRATION_POLICY: PolicyVersions = {
  recommendedVersion: "0.16.3",
  minOnlineVersion: "0.1.0",
  minWriteVersion: "0.1.0",
  minAdminVersion: "0.1.0",
  hardMinVersion: "0.1.0",
};

const SEMVER = /^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(-[0-9A-Za-z.-]+)?(\+[0-9A-Za-z.-]+)?$/;

function parsePolicyChange(body: Record<string, unknown>): Partial<PolicyVersions> {
  const bad = (why: string) => new HttpError(400, "bad_policy", why);
  if (typeof body !== "object" || body === null || Array.isArray(body)) throw bad("a policy change is a JSON object");
  const { reset, ...fields } = body;
  if (reset !== undefined) {
    if (reset !== true || Object.keys(fields).length > 0) throw bad("reset is true, and alone");
    return MIGRATION_POLICY;
  }
  const change: Partial<PolicyVersions> = {};
  for (const [key, value] of Object.entries(fields)) {
    if (!Object.hasOwn(POLICY_COLUMNS, key)) throw bad(`unknown policy field ${key}`);
    if (typeof value !== "string" || !SEMVER.test(value)) throw bad(`${key} must be a semantic version`);
    change[key as PolicyField] = value;
  }
  if (Object.keys(change).length === 0) throw bad(`give reset or one of ${Object.keys(POLICY_COLUMNS).join(", ")}`);
  return change;
}

const POLICY_SELECT = Object.entries(POLICY_COLUMNS)
  .map(([field, column]) => `${column} as "${field}"`)
  .join(", ");

async function changeDevPolicy(pool: pg.Pool, change: Partial<PolicyVersions>): Promise<{ previous: PolicyVersions; policy: PolicyVersions }> {
  const fields = Object.keys(change) as PolicyField[];
  // Column names come from POLICY_COLUMNS, never from the request.
  const assignments = fields.map((field, i) => `${POLICY_COLUMNS[field]} = $${i + 1}`).join(", ");
  const client = await pool.connect();
  try {
    await client.query("begin");
    const previous = await client.query<PolicyVersions>(
      `select ${POLICY_SELECT} from public.client_compatibility_policies where channel = 'dev' for update`,
    );
    const updated = await client.query<PolicyVersions>(
      `update public.client_compatibility_policies set ${assignments}, updated_at = now() where channel = 'dev' returning ${POLICY_SELECT}`,
      fields.map((field) => change[field]),
    );
    await client.query("commit");
    return { previous: previous.rows[0]!, policy: updated.rows[0]! };
  } catch (error) {
    await client.query("rollback").catch(() => {});
    throw error;
  } finally {
    client.release();
  }
}

async function jsonBody(req: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = (await readBody(req, 64 * 1024)).toString("utf8");
  try {
    return raw.trim() === "" ? {} : (JSON.parse(raw) as Record<string, unknown>);
  } catch {
    throw new HttpError(400, "bad_json", "the body is not JSON");
  }
}

export function testControlRoutes(state: TestState): RouteModule {
  return ({ pool, now }) => {
    const guard = (req: IncomingMessage) => {
      if (!LOOPBACK.has(req.socket.remoteAddress ?? "")) throw new HttpError(403, "forbidden", "test controls answer loopback callers only");
    };
    return [
      {
        method: "POST",
        path: `${CONTROL_PREFIX}/reset`,
        handler: async ({ req, res }) => {
          guard(req);
          const client = await pool.connect();
          try {
            // In the seed's transaction: a failed reseed leaves the data as it was.
            await seedDatabase(client, process.env, async () => {
              const { rows } = await client.query<{ name: string; plain: string }>(
                `select format('%I.%I', schemaname, tablename) as name, schemaname || '.' || tablename as plain
                   from pg_catalog.pg_tables where schemaname in ('public', 'auth', 'storage')`,
              );
              const names = rows.filter((row) => !KEPT_TABLES.has(row.plain)).map((row) => row.name);
              // Names come from the catalogue and are quoted by format('%I').
              if (names.length > 0) await client.query(`truncate ${names.join(", ")} restart identity cascade`);
            });
          } finally {
            client.release();
          }
          state.faults.length = 0;
          state.clockOffsetMs = 0;
          sendJson(res, 200, { reset: true });
        },
      },
      {
        method: "POST",
        path: `${CONTROL_PREFIX}/clock`,
        handler: async ({ req, res }) => {
          guard(req);
          const body = await jsonBody(req);
          if (body.offsetSeconds !== undefined) {
            if (!Number.isInteger(body.offsetSeconds)) throw new HttpError(400, "bad_clock", "offsetSeconds must be whole seconds");
            state.clockOffsetMs = (body.offsetSeconds as number) * 1000;
          } else if (body.advanceSeconds !== undefined) {
            if (!Number.isInteger(body.advanceSeconds)) throw new HttpError(400, "bad_clock", "advanceSeconds must be whole seconds");
            state.clockOffsetMs += (body.advanceSeconds as number) * 1000;
          } else {
            throw new HttpError(400, "bad_clock", "give offsetSeconds or advanceSeconds");
          }
          sendJson(res, 200, { offsetSeconds: state.clockOffsetMs / 1000, now: new Date(now()).toISOString() });
        },
      },
      {
        method: "POST",
        path: `${CONTROL_PREFIX}/faults`,
        handler: async ({ req, res }) => {
          guard(req);
          state.faults.push(parseFault(await jsonBody(req)));
          sendJson(res, 200, { faults: state.faults });
        },
      },
      {
        method: "POST",
        path: `${CONTROL_PREFIX}/compatibility`,
        handler: async ({ req, res }) => {
          guard(req);
          sendJson(res, 200, await changeDevPolicy(pool, parsePolicyChange(await jsonBody(req))));
        },
      },
      {
        method: "DELETE",
        path: `${CONTROL_PREFIX}/faults`,
        handler: ({ req, res }) => {
          guard(req);
          state.faults.length = 0;
          sendJson(res, 200, { faults: [] });
        },
      },
    ];
  };
}
