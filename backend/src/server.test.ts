import { afterAll, afterEach, beforeAll, describe, expect, inject, it } from "vitest";
import { sendJson } from "./http.ts";
import type { RouteModule } from "./router.ts";
import { healthRoutes } from "./routes/health.ts";
import { createGateway, type Gateway, type GatewayOptions } from "./server.ts";
import { freePort, testConfig } from "./test-support/helpers.ts";

const quiet = () => {};
const started: Gateway[] = [];

async function startGateway(databaseUrl: string, options: GatewayOptions = {}): Promise<string> {
  const gateway = createGateway(testConfig(databaseUrl), { log: quiet, ...options });
  started.push(gateway);
  const { port } = await gateway.listen();
  return `http://127.0.0.1:${port}`;
}

afterEach(async () => {
  // Gateways made inside a test; the shared one is closed in afterAll.
  await Promise.all(started.splice(1).map((gateway) => gateway.close()));
});
afterAll(async () => {
  await Promise.all(started.splice(0).map((gateway) => gateway.close()));
});

let base: string;
beforeAll(async () => {
  base = await startGateway(inject("databaseUrl"));
});

describe("GET /health", () => {
  it("says whether the database answers", async () => {
    const up = await fetch(`${base}/health`);
    expect(up.status).toBe(200);
    expect(await up.json()).toEqual({ status: "ok", database: true });

    const nowhere = await startGateway(`postgres://postgres@127.0.0.1:${await freePort()}/postgres`, {
      routes: [healthRoutes],
    });
    const down = await fetch(`${nowhere}/health`);
    expect(down.status).toBe(200);
    expect(await down.json()).toEqual({ status: "ok", database: false });
  });
});

describe("CORS", () => {
  it("answers a preflight from the app, comparing header names without case", async () => {
    const res = await fetch(`${base}/rest/v1/rpc/anything`, {
      method: "OPTIONS",
      headers: {
        origin: "app://localhost",
        "access-control-request-method": "POST",
        "access-control-request-headers": "Authorization, APIKEY, content-type, Prefer, X-Quillore-Client-Version",
      },
    });
    expect(res.status).toBe(204);
    expect(res.headers.get("access-control-allow-origin")).toBe("app://localhost");
    expect(res.headers.get("vary")).toBe("Origin");
    expect(res.headers.get("access-control-allow-methods")).toContain("POST");
    const allowed = res.headers.get("access-control-allow-headers")!.split(", ");
    for (const name of ["apikey", "authorization", "content-type", "x-client-info", "x-quillore-client-channel"]) {
      expect(allowed).toContain(name);
    }

    // The actual request after the preflight, from the Vite dev server.
    const get = await fetch(`${base}/health`, { headers: { origin: "http://127.0.0.1:5173" } });
    expect(get.headers.get("access-control-allow-origin")).toBe("http://127.0.0.1:5173");
    expect(get.headers.get("access-control-expose-headers")).toContain("content-range");
  });

  it("gives other origins no CORS headers and refuses unlisted request headers", async () => {
    const foreign = await fetch(`${base}/health`, {
      method: "OPTIONS",
      headers: { origin: "https://elsewhere.example", "access-control-request-method": "GET" },
    });
    expect(foreign.status).toBe(403);
    expect(foreign.headers.get("access-control-allow-origin")).toBeNull();
    expect(await foreign.json()).toMatchObject({ code: "cors_origin_not_allowed" });

    const get = await fetch(`${base}/health`, { headers: { origin: "https://elsewhere.example" } });
    expect(get.status).toBe(200);
    expect(get.headers.get("access-control-allow-origin")).toBeNull();

    const header = await fetch(`${base}/health`, {
      method: "OPTIONS",
      headers: {
        origin: "http://localhost:5173",
        "access-control-request-method": "GET",
        "access-control-request-headers": "authorization, X-Debug-Token",
      },
    });
    expect(header.status).toBe(403);
    expect(await header.json()).toEqual({
      code: "cors_header_not_allowed",
      message: "request headers not allowed: x-debug-token",
    });
  });
});

describe("routing", () => {
  it("answers unknown paths and wrong methods with JSON errors", async () => {
    const missing = await fetch(`${base}/rest/v1/nothing?select=*`);
    expect(missing.status).toBe(404);
    expect(missing.headers.get("content-type")).toMatch(/^application\/json/);
    expect(await missing.json()).toEqual({ code: "not_found", message: "no route for GET /rest/v1/nothing" });

    // "//host/health" is a path here, not a host name followed by /health.
    expect((await fetch(`${base}//elsewhere/health`)).status).toBe(404);

    const wrongMethod = await fetch(`${base}/health`, { method: "POST" });
    expect(wrongMethod.status).toBe(405);
    expect(wrongMethod.headers.get("allow")).toBe("GET, HEAD");
    expect(await wrongMethod.json()).toMatchObject({ code: "method_not_allowed" });
  });

  it("hands decoded path parameters to a plugged-in module and hides its internal errors", async () => {
    const rpc: RouteModule = () => [
      { method: "POST", path: "/rest/v1/rpc/:name", handler: ({ res, params }) => sendJson(res, 200, params) },
      {
        method: "GET",
        path: "/storage/v1/object/*",
        handler: () => {
          throw new Error("connection string postgres://user:hunter2@db");
        },
      },
    ];
    const url = await startGateway(inject("databaseUrl"), { routes: [healthRoutes, rpc] });

    const call = await fetch(`${url}/rest/v1/rpc/list%20notes`, { method: "POST" });
    expect(await call.json()).toEqual({ name: "list notes" });

    const broken = await fetch(`${url}/storage/v1/object/a/b.png`);
    expect(broken.status).toBe(500);
    expect(await broken.json()).toEqual({ code: "internal_error", message: "internal server error" });
  });

  it("refuses two modules claiming the same route", () => {
    expect(() =>
      createGateway(
        testConfig(inject("databaseUrl")),
        { routes: [healthRoutes, healthRoutes], log: quiet },
      ),
    ).toThrow(/route registered twice: GET \/health/);
  });
});

describe("request log", () => {
  it("records the program's version headers, cleaned, and never the query string", async () => {
    const lines: string[] = [];
    const url = await startGateway(inject("databaseUrl"), { routes: [healthRoutes], log: (line) => lines.push(line) });
    await fetch(`${url}/health?token=secret-value`, {
      headers: { "x-quillore-client-version": "0.16.3 GET /forged 200", "x-quillore-client-platform": "desktop" },
    });
    await fetch(`${url}/health`);
    expect(lines).toEqual([
      expect.stringMatching(/^GET \/health 200 [\d.]+ms client=0\.16\.3\?GET\?\?forged\?200\/desktop\/-$/),
      expect.stringMatching(/^GET \/health 200 [\d.]+ms$/),
    ]);
  });
});

describe("stopping", () => {
  it("lets a request in flight finish before closing", async () => {
    let release!: () => void;
    const gate = new Promise<void>((resolve) => (release = resolve));
    let entered!: () => void;
    const inHandler = new Promise<void>((resolve) => (entered = resolve));
    const slow: RouteModule = () => [
      {
        method: "GET",
        path: "/slow",
        handler: async ({ res }) => {
          entered();
          await gate;
          sendJson(res, 200, { done: true });
        },
      },
    ];
    const url = await startGateway(inject("databaseUrl"), { routes: [slow] });
    const gateway = started.at(-1)!;

    const response = fetch(`${url}/slow`);
    await inHandler;
    const closed = gateway.close();
    release();
    expect(await (await response).json()).toEqual({ done: true });
    await closed;
    await expect(fetch(`${url}/slow`)).rejects.toThrow();
  });
});
