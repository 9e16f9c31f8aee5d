// POST /rest/v1/rpc/<name>: calls a function of schema public with the
// body's members as named arguments. Each call is one transaction that runs
// as the caller's database role with the caller's claims in
// request.jwt.claims, so the functions themselves decide who may do what.
// Answers and errors have the shapes the program's database client parses.
import type { IncomingMessage } from "node:http";
import { resolveCaller, type Caller } from "../caller.ts";
import { HttpError, readBody, sendJson, unstorableTextError } from "../http.ts";
import type { RouteModule } from "../router.ts";

const SCHEMA = "public";
const OBJECT_MEDIA_TYPE = "application/vnd.pgrst.object+json";
// Program headers that functions may read (request.headers); the
// Authorization and apikey headers are deliberately left out.
const FORWARDED_HEADERS = ["x-quillore-client-version", "x-quillore-client-platform", "x-quillore-client-channel"];

class RestError extends Error {
  constructor(
    readonly status: number,
    readonly code: string,
    message: string,
    readonly details: string | null = null,
    readonly hint: string | null = null,
  ) {
    super(message);
  }
}

interface FunctionRow {
  returns_set: boolean;
  returns_void: boolean;
  ndefaults: number;
  names: string[];
  modes: string[];
  types: string[];
}

interface Candidate {
  returnsSet: boolean;
  returnsVoid: boolean;
  inputs: { name: string; type: string }[];
  required: Set<string>;
}

// Identifiers come from pg_proc, never from the request, but are still quoted.
function quoteIdent(name: string): string {
  return `"${name.replaceAll('"', '""')}"`;
}

function toCandidate(row: FunctionRow): Candidate | undefined {
  const inputs: { name: string; type: string }[] = [];
  for (let i = 0; i < row.types.length; i++) {
    const mode = row.modes[i] ?? "i";
    if (mode !== "i" && mode !== "b" && mode !== "v") continue;
    const name = row.names[i] ?? "";
    // An unnamed argument cannot be passed by name, so the function cannot be called from here.
    if (name === "") return undefined;
    inputs.push({ name, type: row.types[i]! });
  }
  const required = new Set(inputs.slice(0, inputs.length - row.ndefaults).map((input) => input.name));
  return { returnsSet: row.returns_set, returnsVoid: row.returns_void, inputs, required };
}

// Status for a PostgreSQL error, as the hosted API maps them. A function can
// also choose its own with SQLSTATE 'PTnnn'.
export function statusFor(sqlstate: string, role: Caller["role"]): number {
  const custom = /^PT([1-5]\d\d)$/.exec(sqlstate);
  if (custom) return Number(custom[1]);
  switch (sqlstate) {
    case "42501":
      // Not signed in: asking again with a session may work.
      return role === "anon" ? 401 : 403;
    case "P0001":
      return 400;
    case "23503":
    case "23505":
      return 409;
    case "42883":
    case "42P01":
      return 404;
    case "25006":
      return 405;
  }
  const sqlClass = sqlstate.slice(0, 2);
  if (sqlClass === "08" || sqlClass === "53") return 503;
  if (["22", "23", "42"].includes(sqlClass)) return 400;
  if (sqlClass === "28" || sqlClass === "0L" || sqlClass === "0P") return 403;
  return 500;
}

async function readArguments(req: IncomingMessage): Promise<Record<string, unknown>> {
  const raw = (await readBody(req)).toString("utf8");
  if (raw.trim() === "") return {};
  let body: unknown;
  try {
    body = JSON.parse(raw);
  } catch {
    throw new RestError(400, "PGRST102", "Empty or invalid json");
  }
  if (typeof body !== "object" || body === null || Array.isArray(body)) {
    throw new RestError(400, "PGRST102", "The arguments must be a JSON object");
  }
  return body as Record<string, unknown>;
}

export const rpcRoutes: RouteModule = (deps) => {
  const { pool, config } = deps;

  async function findFunction(name: string, given: string[]): Promise<Candidate> {
    const { rows } = await pool.query<FunctionRow>(
      `select p.proretset as returns_set,
              p.prorettype = 'void'::regtype as returns_void,
              p.pronargdefaults::int as ndefaults,
              coalesce(p.proargnames, '{}') as names,
              coalesce(p.proargmodes::text[], '{}') as modes,
              array(select format_type(t.oid, null)
                      from unnest(coalesce(p.proallargtypes, p.proargtypes::oid[])) with ordinality as t(oid, i)
                     order by t.i) as types
         from pg_catalog.pg_proc p
         join pg_catalog.pg_namespace n on n.oid = p.pronamespace
        where n.nspname = $1 and p.proname = $2 and p.prokind = 'f'`,
      [SCHEMA, name],
    );
    const fits = rows
      .map(toCandidate)
      .filter((c): c is Candidate => c !== undefined)
      .filter((c) => {
        const names = new Set(c.inputs.map((input) => input.name));
        return given.every((key) => names.has(key)) && [...c.required].every((key) => given.includes(key));
      });
    if (fits.length === 1) return fits[0]!;
    const signature = `${SCHEMA}.${name}(${[...given].sort().join(", ")})`;
    if (fits.length > 1) {
      throw new RestError(300, "PGRST203", `Could not choose the best candidate function between several for ${signature}`);
    }
    throw new RestError(
      404,
      "PGRST202",
      `Could not find the function ${signature} in the schema cache`,
      "Searched for the function with the given named arguments, but no matches were found.",
    );
  }

  async function call(name: string, req: IncomingMessage, caller: Caller): Promise<{ body: string | null }> {
    const args = await readArguments(req);
    const given = Object.keys(args);
    const fn = await findFunction(name, given);
    const inputs = fn.inputs.filter((input) => given.includes(input.name));
    // Only the arguments present are passed, so the others take their defaults.
    const namedArgs = inputs.map((input) => `${quoteIdent(input.name)} => a.${quoteIdent(input.name)}`).join(", ");
    const source = inputs.length
      ? `json_to_record($1::json) as a(${inputs.map((input) => `${quoteIdent(input.name)} ${input.type}`).join(", ")}), `
      : "";
    const invocation = `lateral ${quoteIdent(SCHEMA)}.${quoteIdent(name)}(${namedArgs}) as r`;
    const select = fn.returnsVoid
      ? "select null::text as v"
      : fn.returnsSet
        ? "select coalesce(json_agg(r), '[]'::json)::text as v"
        : "select to_json(r)::text as v";
    // Built in PostgreSQL so the driver's own type conversions play no part.
    const sql = `${select} from ${source}${invocation}`;

    const headers: Record<string, string> = {};
    for (const header of FORWARDED_HEADERS) {
      const value = req.headers[header];
      if (typeof value === "string") headers[header] = value;
    }
    const client = await pool.connect();
    try {
      await client.query("begin");
      await client.query(
        "select set_config('request.jwt.claims', $1, true), set_config('request.headers', $2, true), set_config('role', $3, true)",
        [JSON.stringify(caller.claims), JSON.stringify(headers), caller.role],
      );
      const { rows } = await client.query<{ v: string | null }>(sql, inputs.length ? [JSON.stringify(args)] : []);
      await client.query("commit");
      return { body: fn.returnsVoid ? null : (rows[0]?.v ?? "null") };
    } catch (error) {
      await client.query("rollback").catch(() => {});
      throw error;
    } finally {
      client.release();
    }
  }

  return [
    {
      method: "POST",
      path: "/rest/v1/rpc/:name",
      handler: async ({ req, res, params }) => {
        let role: Caller["role"] = "anon";
        try {
          const profile = req.headers["content-profile"];
          if (profile !== undefined && profile !== SCHEMA) {
            throw new RestError(406, "PGRST106", `The schema must be one of the following: ${SCHEMA}`);
          }
          const caller = await resolveCaller(req, config, pool, Math.floor(deps.now() / 1000));
          role = caller.role;
          const { body } = await call(params.name!, req, caller);
          if (body === null) {
            res.writeHead(204);
            res.end();
            return;
          }
          let payload = body;
          // .single(): the client asks for one object instead of an array of one.
          if ((req.headers.accept ?? "").includes(OBJECT_MEDIA_TYPE)) {
            const value: unknown = JSON.parse(body);
            if (Array.isArray(value)) {
              if (value.length !== 1) {
                throw new RestError(
                  406,
                  "PGRST116",
                  "JSON object requested, multiple (or no) rows returned",
                  `The result contains ${value.length} rows`,
                );
              }
              payload = JSON.stringify(value[0]);
            }
          }
          res.writeHead(200, {
            "content-type": "application/json; charset=utf-8",
            "content-length": Buffer.byteLength(payload),
          });
          res.end(payload);
        } catch (error) {
          const failure = toRestError(error, role, params.name!, deps.log);
          if (!failure) throw error;
          sendJson(res, failure.status, {
            code: failure.code,
            message: failure.message,
            details: failure.details,
            hint: failure.hint,
          });
        }
      },
    },
  ];
};

// A refusal a function raised itself (RAISE) is meant for the caller and
// passes as it is. Anything else PostgreSQL says (a constraint, a type, a
// missing relation) names tables and constraints: the caller gets a message
// that says only what kind of failure it was, and the log keeps the detail.
function toRestError(error: unknown, role: Caller["role"], functionName: string, log: (line: string) => void): RestError | undefined {
  if (error instanceof RestError) return error;
  if (error instanceof HttpError) return new RestError(error.status, error.code, error.message);
  const pgError = error as { code?: unknown; message?: string; detail?: string; hint?: string; severity?: string; where?: string };
  // Errors PostgreSQL raised (they carry a severity); anything else is the gateway's own fault.
  if (typeof pgError.code !== "string" || !/^[0-9A-Z]{5}$/.test(pgError.code) || !pgError.severity) return undefined;
  const status = statusFor(pgError.code, role);
  if (raisedByFunction(pgError.code, pgError.where)) {
    return new RestError(status, pgError.code, pgError.message ?? "", pgError.detail ?? null, pgError.hint ?? null);
  }
  const unstorable = unstorableTextError(error);
  if (unstorable) return new RestError(unstorable.status, pgError.code, unstorable.message);
  log(
    `database error in ${functionName}: ${pgError.code} ${pgError.message ?? ""}` +
      `${pgError.detail ? ` (${pgError.detail})` : ""}${pgError.where ? ` at ${pgError.where.split("\n")[0]}` : ""}`,
  );
  return new RestError(status, pgError.code, genericMessage(pgError.code, status, functionName));
}

function raisedByFunction(sqlstate: string, where: string | undefined): boolean {
  // The innermost frame comes first: "PL/pgSQL function f(...) line 4 at RAISE".
  return sqlstate === "P0001" || /^PT\d\d\d$/.test(sqlstate) || /\bat RAISE$/.test((where ?? "").split("\n")[0]!);
}

function genericMessage(sqlstate: string, status: number, functionName: string): string {
  // Only what the caller named itself: the function it asked for.
  if (sqlstate === "42501") return `permission denied for function ${functionName}`;
  if (status === 409) return "the request conflicts with data already stored";
  if (status === 400) return "the request holds a value the database cannot accept";
  if (status === 503) return "the database is unavailable";
  return "the database could not complete the request";
}
