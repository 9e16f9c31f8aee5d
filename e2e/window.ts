// Drives the real program window through WebKitWebDriver. The program must be built
// (build/vorameline) and a display must be available (the test command runs under Xvfb).

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, type WebDriver } from 'selenium-webdriver';

export const programPath = resolve(import.meta.dirname, '..', process.env.VORAMELINE_BUILD_DIR ?? 'build', 'vorameline');

async function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const address = server.address();
      server.close(() => (typeof address === 'object' && address ? done(address.port) : fail(new Error('no port'))));
    });
  });
}

async function waitForDriver(port: number, driver: ChildProcess): Promise<void> {
  for (let attempt = 0; attempt < 100; attempt++) {
    if (driver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${driver.exitCode}`);
    try {
      const answer = await fetch(`http://127.0.0.1:${port}/status`);
      if (answer.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((wake) => setTimeout(wake, 100));
  }
  throw new Error('WebKitWebDriver did not start');
}

export interface ProgramWindow {
  driver: WebDriver;
  dataDir: string;
  close(): Promise<void>;
}

export interface OpenedProgram {
  driver: WebDriver;
  /** Wall-clock time (ms since the epoch) when the session was asked for: the program starts then. */
  requestedAt: number;
  /** Quits the program and its driver; the data folder stays. */
  close(): Promise<void>;
}

const withKeyring = resolve(import.meta.dirname, '..', 'scripts', 'with-keyring.sh');

// The driver, and with it the program, either in the caller's D-Bus session or, for a second
// device, in a throw-away session with a keyring of its own (the display is shared).
function startDriver(port: number, ownKeyring: boolean): { process: ChildProcess; stop(): Promise<void> } {
  if (!ownKeyring) {
    const webDriver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
    return { process: webDriver, stop: async () => void webDriver.kill('SIGTERM') };
  }
  // A kept keyring home would make the two devices share one keyring.
  const { VORAMELINE_KEYRING_HOME: _shared, ...env } = process.env;
  // Its own process group: the bus, the keyring daemon and the driver leave together, and the
  // wrapper removes its throw-away home on the way out.
  const wrapped = spawn(withKeyring, ['WebKitWebDriver', `--port=${port}`], { stdio: 'ignore', env, detached: true });
  const exited = new Promise<void>((done) => (wrapped.exitCode !== null || wrapped.signalCode !== null ? done() : wrapped.once('exit', () => done())));
  return {
    process: wrapped,
    async stop() {
      try {
        process.kill(-wrapped.pid!, 'SIGTERM');
      } catch {
        // already gone
      }
      await exited;
    },
  };
}

// Opens a WebDriver session on the program started on an existing data folder.
export async function openProgramOn(
  dataDir: string,
  { extraArgs = [], ownKeyring = false }: { extraArgs?: string[]; ownKeyring?: boolean } = {},
): Promise<OpenedProgram> {
  const port = await freePort();
  const webDriver = startDriver(port, ownKeyring);
  try {
    await waitForDriver(port, webDriver.process);
    const requestedAt = Date.now();
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'vorameline',
        'webkitgtk:browserOptions': { binary: programPath, args: ['--automation', '--data-dir', dataDir, ...extraArgs] },
      })
      .build();
    return {
      driver,
      requestedAt,
      async close() {
        await driver.quit().catch(() => undefined);
        await webDriver.stop();
      },
    };
  } catch (error) {
    await webDriver.stop();
    throw error;
  }
}

// Starts the program with a throw-away data folder and opens a WebDriver session on its window.
export async function openProgramWindow(extraArgs: string[] = []): Promise<ProgramWindow> {
  const dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-'));
  try {
    const { driver, close } = await openProgramOn(dataDir, { extraArgs });
    return {
      driver,
      dataDir,
      async close() {
        await close();
        rmSync(dataDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    rmSync(dataDir, { recursive: true, force: true });
    throw error;
  }
}

// A screenshot right after a change can show the previous frame: let two frames pass first.
export async function settledScreenshot(driver: WebDriver): Promise<Buffer> {
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
  return Buffer.from(await driver.takeScreenshot(), 'base64');
}
