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

// Starts the program with a throw-away data folder and opens a WebDriver session on its window.
export async function openProgramWindow(extraArgs: string[] = []): Promise<ProgramWindow> {
  const dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-'));
  const port = await freePort();
  const webDriver = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  try {
    await waitForDriver(port, webDriver);
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'vorameline',
        'webkitgtk:browserOptions': { binary: programPath, args: ['--automation', '--data-dir', dataDir, ...extraArgs] },
      })
      .build();
    return {
      driver,
      dataDir,
      async close() {
        await driver.quit().catch(() => undefined);
        webDriver.kill('SIGTERM');
        rmSync(dataDir, { recursive: true, force: true });
      },
    };
  } catch (error) {
    webDriver.kill('SIGTERM');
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
