// HS256 tokens: the access tokens auth hands out and the gateway checks on
// every call. Only HS256 is accepted, so a token cannot pick a weaker algorithm.
import { createHmac, timingSafeEqual } from "node:crypto";

export type Claims = Record<string, unknown> & { exp?: number; iat?: number; sub?: string; role?: string };

export class JwtError extends Error {
  constructor(
    readonly reason: "malformed" | "signature" | "expired",
    message: string,
  ) {
    super(message);
    this.name = "JwtError";
  }
}

const HEADER = base64url(JSON.stringify({ alg: "HS256", typ: "JWT" }));

function base64url(text: string | Buffer): string {
  return Buffer.from(text).toString("base64url");
}

function signature(secret: string, input: string): Buffer {
  return createHmac("sha256", secret).update(input).digest();
}

export function signJwt(claims: Claims, secret: string): string {
  const input = `${HEADER}.${base64url(JSON.stringify(claims))}`;
  return `${input}.${signature(secret, input).toString("base64url")}`;
}

// nowSeconds is passed in so callers share one clock.
export function verifyJwt(token: string, secret: string, nowSeconds: number): Claims {
  const parts = token.split(".");
  if (parts.length !== 3) throw new JwtError("malformed", "token is malformed");
  const [header, payload, sig] = parts as [string, string, string];
  let claims: unknown;
  try {
    const head = JSON.parse(Buffer.from(header, "base64url").toString("utf8")) as { alg?: unknown };
    if (head.alg !== "HS256") throw new JwtError("malformed", "token algorithm is not HS256");
    claims = JSON.parse(Buffer.from(payload, "base64url").toString("utf8"));
  } catch (error) {
    if (error instanceof JwtError) throw error;
    throw new JwtError("malformed", "token is malformed");
  }
  const expected = signature(secret, `${header}.${payload}`);
  const given = Buffer.from(sig, "base64url");
  if (given.length !== expected.length || !timingSafeEqual(given, expected)) {
    throw new JwtError("signature", "token signature is invalid");
  }
  if (typeof claims !== "object" || claims === null || Array.isArray(claims)) {
    throw new JwtError("malformed", "token claims are not an object");
  }
  const exp = (claims as Claims).exp;
  if (typeof exp !== "number") throw new JwtError("malformed", "token has no expiry");
  if (exp <= nowSeconds) throw new JwtError("expired", "token is expired");
  return claims as Claims;
}

// True when the text has the three-part shape of a token (to tell it from a plain key).
export function looksLikeJwt(text: string): boolean {
  return /^[A-Za-z0-9_-]+\.[A-Za-z0-9_-]+\.[A-Za-z0-9_-]*$/.test(text);
}
