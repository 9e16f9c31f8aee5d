// CORS for the program's own front ends: the packaged app (app://localhost)
// and the Vite dev server. Other origins get no CORS headers, so browsers
// refuse them; non-browser clients are unaffected.
import type { IncomingMessage } from "node:http";
import { HttpError } from "./http.ts";

export const ALLOWED_ORIGINS: ReadonlySet<string> = new Set([
  "app://localhost",
  "http://localhost:5173",
  "http://127.0.0.1:5173",
]);

// Lower-case: request header names are compared case-insensitively.
export const ALLOWED_HEADERS: readonly string[] = [
  "apikey",
  "authorization",
  "content-type",
  "content-profile",
  "accept-profile",
  "prefer",
  "range",
  "x-client-info",
  // The backend's official JS client sends its API version and reads error codes only when echoed.
  "x-supabase-api-version",
  "x-quillore-client-version",
  "x-quillore-client-platform",
  "x-quillore-client-channel",
  // Uploads (storage): no overwrite, and the file's cache lifetime.
  "x-upsert",
  "cache-control",
  // Uploads sent in pieces.
  "tus-resumable",
  "upload-length",
  "upload-metadata",
  "upload-offset",
];

// Media elements and PDF viewers read the range headers of signed-URL answers.
export const EXPOSED_HEADERS: readonly string[] = [
  "content-range",
  "content-length",
  "accept-ranges",
  "etag",
  "x-supabase-api-version",
  // Where an upload sent in pieces lives and how far it got.
  "location",
  "upload-offset",
  "upload-length",
  "tus-resumable",
];

export const ALLOWED_METHODS: readonly string[] = ["GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"];

const allowedHeaderSet = new Set(ALLOWED_HEADERS);

// Headers for an ordinary (non-preflight) response. Vary: Origin always,
// because the answer differs by origin and caches must not mix them up.
export function corsHeaders(origin: string | undefined): Record<string, string> {
  if (origin === undefined || !ALLOWED_ORIGINS.has(origin)) return { vary: "Origin" };
  return {
    vary: "Origin",
    "access-control-allow-origin": origin,
    "access-control-expose-headers": EXPOSED_HEADERS.join(", "),
  };
}

export function isPreflight(req: IncomingMessage): boolean {
  return (
    req.method === "OPTIONS" &&
    req.headers.origin !== undefined &&
    req.headers["access-control-request-method"] !== undefined
  );
}

// Answers a preflight, or throws an HttpError that says what was refused:
// a browser only reports "CORS failed", so the reason is for whoever reads
// the network panel.
export function preflightHeaders(req: IncomingMessage): Record<string, string> {
  const origin = req.headers.origin ?? "";
  if (!ALLOWED_ORIGINS.has(origin)) {
    throw new HttpError(403, "cors_origin_not_allowed", `origin ${origin} is not allowed`, { vary: "Origin" });
  }
  const base = corsHeaders(origin);
  const method = String(req.headers["access-control-request-method"]).toUpperCase();
  if (!ALLOWED_METHODS.includes(method)) {
    throw new HttpError(403, "cors_method_not_allowed", `method ${method} is not allowed`, base);
  }
  const requested = String(req.headers["access-control-request-headers"] ?? "")
    .split(",")
    .map((name) => name.trim().toLowerCase())
    .filter((name) => name !== "");
  const refused = requested.filter((name) => !allowedHeaderSet.has(name));
  if (refused.length > 0) {
    throw new HttpError(403, "cors_header_not_allowed", `request headers not allowed: ${refused.join(", ")}`, base);
  }
  return {
    ...base,
    "access-control-allow-methods": ALLOWED_METHODS.join(", "),
    "access-control-allow-headers": ALLOWED_HEADERS.join(", "),
    "access-control-max-age": "600",
  };
}
