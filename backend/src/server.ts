// The HTTP gateway: CORS, routing through the route table, one error shape,
// and a stop that lets requests in flight finish.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import pg from "pg";
import type { Config } from "./config.ts";
import { corsHeaders, isPreflight, preflightHeaders } from "./cors.ts";
import { HttpError, sendError } from "./http.ts";
import { Router, type GatewayDeps, type RouteModule } from "./router.ts";
import { routeModules } from "./routes/index.ts";
import { applyFault, takeFault, testControlRoutes, type TestState } from "./test-controls.ts";

export interface GatewayOptions {
  // Defaults to the real route table; tests plug in extra modules.
  routes?: RouteModule[];
  // One line per request; defaults to console.log.
  log?: (line: string) => void;
  // The clock tokens are checked against; defaults to Date.now.
  now?: () => number;
}

export interface Gateway {
  server: Server;
  pool: pg.Pool;
  listen(): Promise<AddressInfo>;
  close(): Promise<void>;
}

// The program's version headers, recorded on each request's log line so a
// developer can tell which build made a call. Cleaned so a header cannot forge log lines.
export function clientTag(req: IncomingMessage): string {
  const parts = ["x-quillore-client-version", "x-quillore-client-platform", "x-quillore-client-channel"].map((name) => {
    const value = req.headers[name];
    return typeof value === "string" ? value.replace(/[^0-9A-Za-z.+_-]/g, "?").slice(0, 64) : "";
  });
  return parts.every((part) => part === "") ? "" : ` client=${parts.map((part) => part || "-").join("/")}`;
}

// How long a stop waits for requests in flight before cutting connections.
const CLOSE_GRACE_MS = 5000;

export function createGateway(config: Config, options: GatewayOptions = {}): Gateway {
  const log = options.log ?? ((line: string) => console.log(line));
  const pool = new pg.Pool({
    connectionString: config.databaseUrl,
    max: 10,
    // Bounded, so /health reports a hung database instead of hanging itself.
    connectionTimeoutMillis: 3000,
    query_timeout: 5000,
    idleTimeoutMillis: 10_000,
  });
  // Without a listener, a database restart killing an idle connection would
  // crash the gateway; the next query simply reconnects.
  pool.on("error", (error) => log(`database connection lost: ${error.message}`));

  let closing: Promise<void> | undefined;
  const state: TestState = { clockOffsetMs: 0, faults: [] };
  const clock = options.now ?? Date.now;
  const deps: GatewayDeps = { config, pool, now: () => clock() + state.clockOffsetMs, log };
  const modules = [...(options.routes ?? routeModules), ...(config.testControls ? [testControlRoutes(state)] : [])];
  const router = new Router(modules.flatMap((module) => module(deps)));

  async function handle(req: IncomingMessage, res: ServerResponse): Promise<void> {
    if (isPreflight(req)) {
      res.writeHead(204, preflightHeaders(req));
      res.end();
      return;
    }
    for (const [name, value] of Object.entries(corsHeaders(req.headers.origin))) res.setHeader(name, value);

    const target = req.url ?? "/";
    // Origin-form only ("/path?query"); joining instead of resolving keeps a
    // path like "//x/health" from being read as a host name.
    if (!target.startsWith("/")) throw new HttpError(400, "bad_request", "request target must be a path");
    const url = new URL(`http://gateway.invalid${target}`);
    const fault = config.testControls ? takeFault(state, req, url.pathname) : undefined;
    if (fault && (await applyFault(fault, res))) return;
    const match = router.match(req.method ?? "GET", url.pathname);
    if (match.kind === "not_found") {
      throw new HttpError(404, "not_found", `no route for ${req.method} ${url.pathname}`);
    }
    if (match.kind === "method_not_allowed") {
      throw new HttpError(405, "method_not_allowed", `${req.method} is not allowed on ${url.pathname}`, {
        allow: match.allow.join(", "),
      });
    }
    await match.handler({ req, res, url, params: match.params });
  }

  // Responses not yet finished, so a stop can tell their connections to close
  // after them instead of idling in keep-alive until the grace period ends.
  const inFlight = new Set<ServerResponse>();

  const server = createServer((req, res) => {
    const started = process.hrtime.bigint();
    inFlight.add(res);
    if (closing) res.shouldKeepAlive = false;
    res.on("close", () => inFlight.delete(res));
    res.on("finish", () => {
      const ms = Number(process.hrtime.bigint() - started) / 1e6;
      // The path only: query strings may carry tokens.
      const path = (req.url ?? "/").split("?")[0];
      log(`${req.method} ${path} ${res.statusCode} ${ms.toFixed(1)}ms${clientTag(req)}`);
    });
    handle(req, res).catch((error: unknown) => {
      if (!(error instanceof HttpError)) {
        log(`internal error on ${req.method} ${(req.url ?? "/").split("?")[0]}: ${
          error instanceof Error ? (error.stack ?? error.message) : String(error)
        }`);
      }
      if (res.headersSent) {
        // Half a response is already out; cutting the connection is the only honest signal.
        res.destroy();
        return;
      }
      sendError(res, error instanceof HttpError ? error : new HttpError(500, "internal_error", "internal server error"));
    });
  });

  return {
    server,
    pool,
    listen: () =>
      new Promise((resolve, reject) => {
        server.once("error", reject);
        server.listen(config.port, config.host, () => {
          server.off("error", reject);
          resolve(server.address() as AddressInfo);
        });
      }),
    // Once only: a second signal or caller gets the same stop.
    close: () => (closing ??= stop()),
  };

  async function stop(): Promise<void> {
    const closed = new Promise<void>((resolve) => {
      if (!server.listening) return resolve();
      server.close(() => resolve());
    });
    server.closeIdleConnections();
    for (const res of inFlight) if (!res.headersSent) res.shouldKeepAlive = false;
    const force = setTimeout(() => server.closeAllConnections(), CLOSE_GRACE_MS);
    force.unref();
    await closed;
    clearTimeout(force);
    await pool.end();
  }
}
