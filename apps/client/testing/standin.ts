// The backend's throw-away stand-in, for the client's integration tests. Loaded by path at run
// time, so the client's type check never walks the backend's sources (they import with ".ts").

import { existsSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

export const BACKEND_DIR = fileURLToPath(new URL('../../../backend/', import.meta.url));

export interface StandIn {
  url: string;
  publishableKey: string;
  stop(): Promise<void>;
}

interface StandInModule {
  standInUnavailable(): string | null;
  startStandIn(options: { log?: (line: string) => void }): Promise<StandIn>;
}

const standInModule = (): Promise<StandInModule> =>
  import(/* @vite-ignore */ new URL('src/test-support/standin.ts', `file://${BACKEND_DIR}`).href);

/** True when the backend's packages are installed and a cluster can start here. */
export async function standInCanRun(): Promise<boolean> {
  return (
    existsSync(join(BACKEND_DIR, 'node_modules/pg/package.json')) &&
    existsSync(join(BACKEND_DIR, 'node_modules/bcryptjs/package.json')) &&
    (await standInModule()).standInUnavailable() === null
  );
}

export async function startStandIn(log?: (line: string) => void): Promise<StandIn> {
  return (await standInModule()).startStandIn(log ? { log } : {});
}
