// A small route table. Each feature (health now; auth, rest, storage later)
// is a module that returns its routes, and the gateway only asks the table.
//
// Paths are matched segment by segment: ":name" captures one segment
// (percent-decoded) and a final "*" captures the rest as params["*"].
import type { IncomingMessage, ServerResponse } from "node:http";
import type pg from "pg";
import type { Config } from "./config.ts";
import { HttpError } from "./http.ts";

export interface GatewayDeps {
  config: Config;
  pool: pg.Pool;
  // Milliseconds since the epoch; tests pass their own to move token expiry without waiting.
  now: () => number;
  // One line per event worth a developer's attention (the request log's sink).
  log: (line: string) => void;
}

export interface RequestContext {
  req: IncomingMessage;
  res: ServerResponse;
  url: URL;
  params: Record<string, string>;
}

export type Handler = (ctx: RequestContext) => void | Promise<void>;

export interface Route {
  method: string;
  path: string;
  handler: Handler;
}

export type RouteModule = (deps: GatewayDeps) => Route[];

export type Match =
  | { kind: "found"; handler: Handler; params: Record<string, string> }
  | { kind: "method_not_allowed"; allow: string[] }
  | { kind: "not_found" };

interface CompiledRoute extends Route {
  segments: string[];
}

export class Router {
  private readonly routes: CompiledRoute[] = [];

  constructor(routes: Route[]) {
    const seen = new Set<string>();
    for (const route of routes) {
      const method = route.method.toUpperCase();
      // Two modules claiming the same route would make one of them silently dead.
      const key = `${method} ${route.path}`;
      if (seen.has(key)) throw new Error(`route registered twice: ${key}`);
      seen.add(key);
      const segments = split(route.path);
      const star = segments.indexOf("*");
      if (star !== -1 && star !== segments.length - 1) {
        throw new Error(`"*" must be the last segment in route ${route.path}`);
      }
      this.routes.push({ ...route, method, segments });
    }
  }

  match(method: string, pathname: string): Match {
    const wanted = method.toUpperCase();
    const segments = split(pathname);
    const allow = new Set<string>();
    for (const route of this.routes) {
      const params = matchSegments(route.segments, segments);
      if (!params) continue;
      // A GET route answers HEAD too; node leaves the body out by itself.
      if (route.method === wanted || (wanted === "HEAD" && route.method === "GET")) {
        return { kind: "found", handler: route.handler, params };
      }
      allow.add(route.method);
      if (route.method === "GET") allow.add("HEAD");
    }
    return allow.size > 0 ? { kind: "method_not_allowed", allow: [...allow] } : { kind: "not_found" };
  }
}

function split(path: string): string[] {
  return path === "/" ? [] : path.replace(/^\//, "").split("/");
}

function matchSegments(pattern: string[], actual: string[]): Record<string, string> | null {
  const params: Record<string, string> = {};
  for (let i = 0; i < pattern.length; i++) {
    const part = pattern[i]!;
    if (part === "*") {
      params["*"] = actual.slice(i).map(decode).join("/");
      return params;
    }
    const value = actual[i];
    if (value === undefined) return null;
    if (part.startsWith(":")) {
      if (value === "") return null;
      params[part.slice(1)] = decode(value);
    } else if (part !== value) {
      return null;
    }
  }
  return pattern.length === actual.length ? params : null;
}

function decode(segment: string): string {
  try {
    return decodeURIComponent(segment);
  } catch {
    throw new HttpError(400, "bad_request", "malformed percent-encoding in path");
  }
}
