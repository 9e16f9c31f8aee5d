// A recitation kept on the device plays with the backend gone: the member's choice to keep it
// (made elsewhere, pulled at sign-in), the first-time proposal downloads it into the encrypted
// store, the stand-in stops, the program starts again on the library it kept (no signed address
// for anything), and the asato mā's cue plays the recitation from the device, seeks and plays on.
// A copy the device lost cannot play offline, and the cue says so. Skipped, with the reason,
// where the stand-in cannot run.

import { randomUUID } from 'node:crypto';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendSession } from './backend-calls';
import { clickFound, clickInView, DEMO_MEMBER, openLibrary, signInAsDemoMember } from './member';
import { endMemberSuite, STANDIN_PORT, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

const RECITATION = 'shanti.asatoma.recitation';
const TEXT = 'Śānti mantra : asato mā sad gamaya';
const NOT_KEPT_OFFLINE = 'Cet enregistrement n’est pas disponible hors connexion : il n’est pas conservé sur cet appareil.';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`offline recitation skipped: ${unavailable}`);

const storedCopies = (dataDir: string) => {
  const root = join(dataDir, 'resources-v1');
  return existsSync(root) ? readdirSync(root).filter((name) => name.endsWith('.pres')) : [];
};

interface AudioState {
  src: string;
  paused: boolean;
  currentTime: number;
  duration: number;
  error: number | null;
}
const audioState = (driver: WebDriver) =>
  driver.executeScript<AudioState | null>(
    "const a = document.querySelector('.reader-media audio');" +
      'return a && { src: a.currentSrc || a.src, paused: a.paused, currentTime: a.currentTime, duration: a.duration, error: a.error && a.error.code };',
  );

describe.skipIf(unavailable !== null)('a recitation kept on the device', () => {
  let standIn: StandIn | null = null;
  let dataDir = '';
  let window: OpenedProgram | null = null;

  beforeAll(async () => {
    standIn = await startStandIn();
    dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-offline-media-'));
    // The member chose, on another device, to keep the recitation offline.
    const member = await backendSession(standIn, DEMO_MEMBER);
    await member.rpc('set_resource_keep_offline_v2', {
      p_resource_id: RECITATION,
      p_keep_offline: true,
      p_mutation_id: randomUUID(),
      p_format_version: 1,
    });
  }, 180_000);

  afterAll(() => endMemberSuite(window, standIn, dataDir), 60_000);

  it('downloads what the member keeps once the proposal is accepted', async () => {
    window = await openProgramOn(dataDir);
    const driver = window.driver;
    await signInAsDemoMember(driver);
    await clickFound(driver, By.xpath("//button[normalize-space()='Télécharger sur cet appareil']"), 60_000);
    await driver.wait(async () => storedCopies(dataDir).length === 1, 60_000);
    expect(readdirSync(join(dataDir, 'resources-v1', 'tmp'))).toEqual([]);
  }, 180_000);

  it('plays the kept recitation from the device after a start without the backend, seeks to the middle and plays on', async () => {
    await window!.close();
    await standIn!.stop();
    window = await openProgramOn(dataDir);
    const driver = window.driver;
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    await openLibrary(driver);
    await clickInView(driver, await driver.findElement(By.xpath(`//button[contains(@class,'entry-open')][normalize-space()=${JSON.stringify(TEXT)}]`)));
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Commencer']")), 15_000).click();
    // The last line's cue: from 15 s to the end of the 20-second recording.
    const cue = await driver.wait(until.elementLocated(By.css('.reader button.vm-context-media-button[data-vm-play-label="Écouter la ligne 4"]')), 10_000);
    await clickInView(driver, cue);

    let state: AudioState | null = null;
    await driver.wait(async () => {
      state = await audioState(driver);
      return state !== null && !state.paused && state.currentTime > 15.3;
    }, 20_000);
    const src = new URL(state!.src);
    expect(src.hostname).toBe('127.0.0.1');
    expect(src.port).not.toBe(String(STANDIN_PORT));
    expect(src.pathname.endsWith(`/${RECITATION}`)).toBe(true);

    const middle = state!.duration / 2;
    const seekMs = await driver.executeAsyncScript<number>(
      'const [middle, done] = arguments; const a = document.querySelector(".reader-media audio");' +
        'const started = performance.now(); a.addEventListener("seeked", () => done(performance.now() - started), { once: true });' +
        'a.currentTime = middle;',
      middle,
    );
    console.log(`offline recitation: seek to ${middle.toFixed(1)} s answered in ${seekMs.toFixed(1)} ms`);
    await driver.wait(async () => {
      state = await audioState(driver);
      return state !== null && !state.paused && state.currentTime > middle + 0.3 && state.currentTime < 15;
    }, 10_000);
    expect(state!.error).toBeNull();
    await driver.findElement(By.xpath("//button[normalize-space()='Fermer le média']")).click();
  }, 90_000);

  it('says a recitation the device does not keep cannot play offline', async () => {
    const driver = window!.driver;
    // The copy is lost from the disk: the store no longer holds it whole.
    for (const name of storedCopies(dataDir)) rmSync(join(dataDir, 'resources-v1', name));
    await clickInView(driver, await driver.findElement(By.css('.reader button.vm-context-media-button[data-vm-play-label="Écouter la ligne 1"]')));
    // The previous recitation may still be streaming from the device when the cue is pressed again.
    const message = await driver.wait(until.elementLocated(By.css('.reader-media .reader-media-unavailable')), 60_000);
    expect(await message.getText()).toBe(NOT_KEPT_OFFLINE);
  }, 90_000);
});
