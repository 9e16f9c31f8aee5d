// Gateway settings, read once from the environment so tests can pass their own.

export interface Config {
  host: string;
  port: number;
  databaseUrl: string;
  jwtSecret: string;
  // The key the program is built with; requests without it are refused.
  publishableKey: string;
  // Lifetime of access tokens, in seconds.
  jwtExpirySeconds: number;
  // When true, a new account or a new address signs in only after the link sent to it is followed.
  emailConfirmation: boolean;
  // Where e-mail links lead once followed, unless the request names another allowed address.
  siteUrl: string;
  // Reset, clock and fault controls under /_test; loopback only.
  testControls: boolean;
}

// Matches the port scripts/start.sh gives the cluster, so a bare `npm start`
// finds the database that start.sh brought up.
export const DEFAULT_DATABASE_URL = "postgres://postgres@127.0.0.1:54322/postgres";

// Only good for a developer's own machine; the hosted backend has its own secret.
export const DEVELOPMENT_JWT_SECRET = "vorameline-local-development-secret-not-for-production";

// Same shape as the hosted keys (prefix, then letters), so the program's key check accepts it.
export const DEVELOPMENT_PUBLISHABLE_KEY = "sb_publishable_vorameline-local-development";

export function loadConfig(env: NodeJS.ProcessEnv = process.env): Config {
  const config: Config = {
    host: nonEmpty(env.VORAMELINE_BACKEND_HOST) ?? "127.0.0.1",
    port: parsePort(env.VORAMELINE_BACKEND_PORT, "VORAMELINE_BACKEND_PORT", 54321),
    databaseUrl: nonEmpty(env.VORAMELINE_DATABASE_URL) ?? DEFAULT_DATABASE_URL,
    jwtSecret: nonEmpty(env.VORAMELINE_JWT_SECRET) ?? DEVELOPMENT_JWT_SECRET,
    publishableKey: nonEmpty(env.VORAMELINE_PUBLISHABLE_KEY) ?? DEVELOPMENT_PUBLISHABLE_KEY,
    jwtExpirySeconds: parseSeconds(env.VORAMELINE_JWT_EXPIRY_SECONDS, "VORAMELINE_JWT_EXPIRY_SECONDS", 3600),
    emailConfirmation: parseBoolean(env.VORAMELINE_AUTH_EMAIL_CONFIRMATION, "VORAMELINE_AUTH_EMAIL_CONFIRMATION", true),
    siteUrl: nonEmpty(env.VORAMELINE_AUTH_SITE_URL) ?? "http://localhost:5173",
    testControls: parseBoolean(env.VORAMELINE_TEST_CONTROLS, "VORAMELINE_TEST_CONTROLS", false),
  };
  // Anyone who can reach them can wipe the data: never off this machine.
  if (config.testControls && !isLoopbackHost(config.host)) {
    throw new Error(`VORAMELINE_TEST_CONTROLS needs a loopback VORAMELINE_BACKEND_HOST, got "${config.host}"`);
  }
  // The development secret is in the repository: with it anyone could sign a
  // service_role token, so it never leaves this machine.
  if (config.jwtSecret === DEVELOPMENT_JWT_SECRET && !isLoopbackHost(config.host)) {
    throw new Error(`VORAMELINE_JWT_SECRET must be set to a secret of its own to listen on "${config.host}" (not loopback)`);
  }
  return config;
}

export function isLoopbackHost(host: string): boolean {
  return host === "localhost" || host === "::1" || /^127\.\d+\.\d+\.\d+$/.test(host);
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

function parseSeconds(raw: string | undefined, name: string, fallback: number): number {
  const value = nonEmpty(raw);
  if (value === undefined) return fallback;
  if (!/^\d+$/.test(value) || Number(value) < 1) throw new Error(`${name} must be a whole number of seconds, got "${value}"`);
  return Number(value);
}

function parseBoolean(raw: string | undefined, name: string, fallback: boolean): boolean {
  const value = nonEmpty(raw)?.toLowerCase();
  if (value === undefined) return fallback;
  if (["1", "true", "on", "yes"].includes(value)) return true;
  if (["0", "false", "off", "no"].includes(value)) return false;
  throw new Error(`${name} must be true or false, got "${value}"`);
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
