// Gateway settings, read once from the environment so tests can pass their own.

export interface Config {
  host: string;
  port: number;
  databaseUrl: string;
  jwtSecret: string;
}

// Matches the port scripts/start.sh gives the cluster, so a bare `npm start`
// finds the database that start.sh brought up.
export const DEFAULT_DATABASE_URL = "postgres://postgres@127.0.0.1:54322/postgres";

// Only good for a developer's own machine; the hosted backend has its own secret.
export const DEVELOPMENT_JWT_SECRET = "vorameline-local-development-secret-not-for-production";

export function loadConfig(env: NodeJS.ProcessEnv = process.env): Config {
  return {
    host: nonEmpty(env.VORAMELINE_BACKEND_HOST) ?? "127.0.0.1",
    port: parsePort(env.VORAMELINE_BACKEND_PORT, "VORAMELINE_BACKEND_PORT", 54321),
    databaseUrl: nonEmpty(env.VORAMELINE_DATABASE_URL) ?? DEFAULT_DATABASE_URL,
    jwtSecret: nonEmpty(env.VORAMELINE_JWT_SECRET) ?? DEVELOPMENT_JWT_SECRET,
  };
}

function nonEmpty(value: string | undefined): string | undefined {
  return value === undefined || value.trim() === "" ? undefined : value.trim();
}

function parsePort(raw: string | undefined, name: string, fallback: number): number {
  const value = nonEmpty(raw);
  if (value === undefined) return fallback;
  // Port 0 is allowed on purpose: tests ask the OS for a free port.
  if (!/^\d+$/.test(value) || Number(value) > 65535) {
    throw new Error(`${name} must be a port number between 0 and 65535, got "${value}"`);
  }
  return Number(value);
}

// For log lines: the database URL may carry a password.
export function redactUrl(url: string): string {
  try {
    const parsed = new URL(url);
    if (parsed.password) parsed.password = "***";
    return parsed.toString();
  } catch {
    return "(unparsable database URL)";
  }
}
