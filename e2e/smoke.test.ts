import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openProgramWindow, settledScreenshot, type ProgramWindow } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');

describe('the program window', () => {
  let window: ProgramWindow;
  beforeAll(async () => {
    window = await openProgramWindow();
  }, 60_000);
  afterAll(async () => window?.close());

  it('shows the client layer under its title, from the embedded files, with the host bridge', async () => {
    const { driver } = window;
    await driver.wait(until.titleIs('Zodozi Quillore'), 15_000);
    expect(await driver.getCurrentUrl()).toBe('app://localhost/index.html');
    // The loading face gives way to the next one at any moment: read whichever face is there.
    const headingReads = async () => {
      try {
        return await driver.findElement(By.css('main h1')).getText();
      } catch {
        return '';
      }
    };
    await driver.wait(async () => (await headingReads()) === 'Zodozi Quillore', 15_000);
    // The inline start script ran, so the policy allowed exactly it.
    expect(await driver.executeScript('return document.documentElement.dataset.theme')).toBe('cream');
    expect(await driver.executeScript('return typeof window.__VORAMELINE_HOST__?.invoke')).toBe('function');

    const png = await settledScreenshot(driver);
    expect(png.subarray(1, 4).toString()).toBe('PNG');
    mkdirSync(artifacts, { recursive: true });
    writeFileSync(join(artifacts, 'first-face.png'), png);
  }, 60_000);

  it('refuses a script that the policy does not name', async () => {
    const { driver } = window;
    const blocked = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      document.addEventListener('securitypolicyviolation', (e) => done(e.violatedDirective), { once: true });
      const s = document.createElement('script');
      s.textContent = 'window.__injected = true';
      document.head.appendChild(s);
      setTimeout(() => done(window.__injected ? 'ran' : 'silent'), 2000);
    `);
    expect(blocked).toMatch(/^script-src/);
  }, 30_000);

  it('answers an unknown command with the command layer refusal', async () => {
    const { driver } = window;
    const answer = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      window.__VORAMELINE_HOST__.invoke('no_such_command', {}).then((v) => done({ ok: v }), (e) => done({ err: e }));
    `);
    expect(answer).toEqual({ err: 'command no_such_command not found' });
  }, 30_000);
});
