// The member's space in the real program window against a local backend stand-in: sign in, the
// demo library, a favourite, a restart on the same data folder (same keyring), then a start with
// the stand-in down. Skipped, with the reason, where the stand-in cannot run. Leaves the keyring
// without a program session, as it found it.

import { spawn, type ChildProcess } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { Builder, By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { forgetSessions, startStandIn, standInUnavailable, type StandIn } from './standin';
import { programPath, settledScreenshot } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');
const MEMBER = { email: 'membre@demo.vorameline.test', password: 'membre-demo' };
const FAVOURITE = 'Gāyatrī mantra';
// Seeded for every member; the restricted text is for the practice group only.
const SEEDED = ['Gāyatrī mantra', 'Śānti mantra : pūrṇam adaḥ', 'Śānti mantra : saha nāv avatu', 'Bhagavad-gītā 2.47'];
const RESTRICTED = 'Mahāmṛtyuñjaya mantra';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`member space walk skipped: ${unavailable}`);

function freePort(): Promise<number> {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address() as { port: number };
      server.close(() => done(port));
    });
  });
}

interface Opened {
  driver: WebDriver;
  close(): Promise<void>;
}

// Like openProgramWindow, but on a data folder that outlives the window.
async function openOn(dataDir: string): Promise<Opened> {
  const port = await freePort();
  const webDriver: ChildProcess = spawn('WebKitWebDriver', [`--port=${port}`], { stdio: 'ignore' });
  try {
    for (let attempt = 0; ; attempt++) {
      if (webDriver.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${webDriver.exitCode}`);
      if (attempt === 100) throw new Error('WebKitWebDriver did not start');
      const up = await fetch(`http://127.0.0.1:${port}/status`).then((answer) => answer.ok, () => false);
      if (up) break;
      await new Promise((wake) => setTimeout(wake, 100));
    }
    const driver = await new Builder()
      .usingServer(`http://127.0.0.1:${port}`)
      .withCapabilities({
        browserName: 'vorameline',
        'webkitgtk:browserOptions': { binary: programPath, args: ['--automation', '--data-dir', dataDir] },
      })
      .build();
    return {
      driver,
      async close() {
        await driver.quit().catch(() => undefined);
        webDriver.kill('SIGTERM');
      },
    };
  } catch (error) {
    webDriver.kill('SIGTERM');
    throw error;
  }
}

async function save(driver: WebDriver, name: string) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `member-space-${name}.png`), await settledScreenshot(driver));
}

async function openLibrary(driver: WebDriver): Promise<string[]> {
  await driver.findElement(By.xpath("//nav//button[normalize-space()='Bibliothèque']")).click();
  await driver.wait(until.elementLocated(By.css('.library-entry')), 30_000);
  return Promise.all((await driver.findElements(By.css('.library-entry strong'))).map((title) => title.getText()));
}

const favouriteButton = (driver: WebDriver) =>
  driver.findElement(
    By.xpath(`//li[contains(@class,'library-entry')][.//strong[normalize-space()='${FAVOURITE}']]//button[contains(@class,'favorite')]`),
  );
const favourited = async (driver: WebDriver) => (await (await favouriteButton(driver)).getAttribute('aria-pressed')) === 'true';

describe.skipIf(unavailable !== null)('the member space against the local backend', () => {
  let standIn: StandIn | null = null;
  let dataDir = '';
  let window: Opened | null = null;

  beforeAll(async () => {
    standIn = await startStandIn();
    dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-member-'));
  }, 180_000);

  afterAll(async () => {
    await window?.close();
    try {
      await standIn?.stop();
    } finally {
      if (dataDir !== '') rmSync(dataDir, { recursive: true, force: true });
      // The session outlives the data folder; the next suites expect a signed-out first face.
      forgetSessions();
    }
  }, 60_000);

  async function start() {
    await window?.close();
    window = null;
    window = await openOn(dataDir);
    return window.driver;
  }

  it('signs in and lists the demo library', async () => {
    const driver = await start();
    await driver.wait(until.elementLocated(By.css('input[name=email]')), 30_000);
    await save(driver, '1-sign-in');
    await driver.findElement(By.css('input[name=email]')).sendKeys(MEMBER.email);
    await driver.findElement(By.css('input[name=password]')).sendKeys(MEMBER.password);
    await driver.findElement(By.css('button[type=submit]')).click();
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);

    const titles = await openLibrary(driver);
    expect(titles).toEqual(expect.arrayContaining(SEEDED));
    expect(titles).not.toContain(RESTRICTED);
    await save(driver, '2-library');
  }, 120_000);

  it('keeps a favourite', async () => {
    const driver = window!.driver;
    expect(await favourited(driver)).toBe(false);
    await (await favouriteButton(driver)).click();
    await driver.wait(() => favourited(driver), 10_000);
    await driver.wait(until.elementTextIs(driver.findElement(By.css('.favorites-status')), 'Synchronisés avec ton compte'), 30_000);
    await save(driver, '3-favourite');
  }, 60_000);

  it('is still signed in after a restart, with the favourite', async () => {
    const driver = await start();
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    expect(await driver.findElements(By.css('.face-auth'))).toHaveLength(0);
    expect(await openLibrary(driver)).toEqual(expect.arrayContaining(SEEDED));
    await driver.wait(() => favourited(driver), 15_000);
    await save(driver, '4-restart');
  }, 120_000);

  it('shows the cached library with a connection problem when the backend is down', async () => {
    await window?.close();
    window = null;
    await standIn!.stop();
    const driver = await start();
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    expect(await openLibrary(driver)).toEqual(expect.arrayContaining(SEEDED));
    await driver.wait(() => favourited(driver), 15_000);
    await driver.wait(until.elementTextIs(driver.findElement(By.css('.network-status')), 'Problème de connexion'), 30_000);
    await save(driver, '5-offline');
  }, 120_000);
});
