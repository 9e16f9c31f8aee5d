// The member's space with the keyboard alone, in the real window against a local stand-in: sign in,
// the library, a text opened from it, the reader's drawer, back to the library, the settings and
// their offline dialog, the skip link. After each step focus is where a keyboard user expects it:
// on the heading of a view that appears, back on the opener once a view or dialog closes. Keys go
// through WebDriver actions; scripts only read which element has focus.

import { mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { focused } from './accessibility';
import { DEMO_MEMBER } from './member';
import { endMemberSuite, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

const TEXT = 'Gāyatrī mantra';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`keyboard walk skipped: ${unavailable}`);

type Focus = Awaited<ReturnType<typeof focused>>;

const press = (driver: WebDriver, key: string) => driver.actions().sendKeys(key).perform();
const pressShiftTab = (driver: WebDriver) => driver.actions().keyDown(Key.SHIFT).sendKeys(Key.TAB).keyUp(Key.SHIFT).perform();

/** Presses Tab (Shift+Tab when `back`) until focus is on what `wanted` accepts; the number of presses. */
async function tabTo(driver: WebDriver, wanted: (focus: Focus) => boolean, { back = false, most = 60 } = {}): Promise<number> {
  for (let presses = 0; presses <= most; presses++) {
    if (wanted(await focused(driver))) return presses;
    if (back) await pressShiftTab(driver);
    else await press(driver, Key.TAB);
  }
  throw new Error(`focus never reached the element after ${most} presses; it is on ${JSON.stringify(await focused(driver))}`);
}

/** Waits until focus is on what `wanted` accepts (a view draws, then focuses its heading). */
async function focusSettles(driver: WebDriver, wanted: (focus: Focus) => boolean, what: string): Promise<Focus> {
  let last: Focus | null = null;
  const reached = await driver
    .wait(async () => wanted((last = await focused(driver))), 15_000)
    .catch(() => false);
  if (!reached) throw new Error(`focus is not on ${what} but on ${JSON.stringify(last)}`);
  return last as unknown as Focus;
}

const heading = (text: string) => (focus: Focus) => /^h[1-6]$/.test(focus.tag) && focus.text === text;
const button = (text: string) => (focus: Focus) => focus.tag === 'button' && focus.text === text;

describe.skipIf(unavailable !== null)('the member’s space with the keyboard alone', () => {
  let standIn: StandIn | null = null;
  let dataDir = '';
  let window: OpenedProgram | null = null;
  let driver: WebDriver;

  beforeAll(async () => {
    standIn = await startStandIn();
    dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-keyboard-'));
    window = await openProgramOn(dataDir);
    driver = window.driver;
  }, 180_000);

  afterAll(() => endMemberSuite(window, standIn, dataDir), 60_000);

  it('signs in: focus goes to the home heading', async () => {
    await driver.wait(until.elementLocated(By.css('input[name=email]')), 30_000);
    // The email field, then the password field, then Enter submits the form.
    await tabTo(driver, (focus) => focus.name === 'email', { most: 10 });
    await press(driver, DEMO_MEMBER.email);
    await press(driver, Key.TAB);
    expect((await focused(driver)).name).toBe('password');
    await press(driver, DEMO_MEMBER.password + Key.ENTER);
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    await focusSettles(driver, heading('Zodozi Quillore'), 'the home heading');
  }, 90_000);

  it('opens the library from the sidebar: focus on its heading', async () => {
    await tabTo(driver, button('Bibliothèque'), { back: true });
    await press(driver, Key.ENTER);
    await focusSettles(driver, heading('Bibliothèque'), 'the library heading');
  }, 60_000);

  it('opens a text: focus on the reading’s title', async () => {
    await driver.wait(until.elementLocated(By.xpath(`//button[contains(@class,'entry-open')][normalize-space()=${JSON.stringify(TEXT)}]`)), 30_000);
    await tabTo(driver, (focus) => focus.className.includes('entry-open') && focus.text === TEXT, { most: 80 });
    await press(driver, Key.ENTER);
    await focusSettles(driver, heading(TEXT), 'the reading’s title');
  }, 60_000);

  it('opens the reader’s drawer on its contents, and Escape gives focus back to its tab', async () => {
    await tabTo(driver, (focus) => focus.className.includes('reader-drawer-tab'), { most: 15 });
    await press(driver, Key.ENTER);
    await focusSettles(driver, heading('Sommaire'), 'the drawer’s contents');
    await press(driver, Key.ESCAPE);
    await focusSettles(driver, (focus) => focus.className.includes('reader-drawer-tab'), 'the drawer’s tab');
    expect(await driver.findElements(By.css('.reader-drawer'))).toHaveLength(0);
  }, 60_000);

  it('goes back to the library: focus on the entry the text was opened from', async () => {
    await tabTo(driver, button('Retourner à la bibliothèque'), { back: true, most: 15 });
    await press(driver, Key.ENTER);
    const entry = await focusSettles(driver, (focus) => focus.className.includes('entry-open'), 'the entry of the text');
    expect(entry.text).toBe(TEXT);
  }, 60_000);

  it('reaches the settings from there: focus on their heading', async () => {
    // The sidebar comes before the library in the page: a few presses back, not the whole list.
    const presses = await tabTo(driver, button('Paramètres'), { back: true, most: 30 });
    expect(presses).toBeLessThan(30);
    await press(driver, Key.ENTER);
    await focusSettles(driver, heading('Paramètres'), 'the settings heading');
  }, 60_000);

  it('opens the offline dialog: focus on its title, Tab kept inside, Escape back to its opener', async () => {
    await tabTo(driver, button('Voir les réglages hors connexion'), { most: 20 });
    await press(driver, Key.ENTER);
    await focusSettles(driver, heading('Hors connexion'), 'the dialog’s title');
    for (let presses = 0; presses < 6; presses++) {
      await press(driver, Key.TAB);
      expect(await driver.executeScript('return document.activeElement.closest("dialog") !== null')).toBe(true);
    }
    await press(driver, Key.ESCAPE);
    await focusSettles(driver, button('Voir les réglages hors connexion'), 'the dialog’s opener');
    expect(await driver.findElements(By.css('dialog'))).toHaveLength(0);
  }, 60_000);

  it('skips to the content from the first stop of the page', async () => {
    await tabTo(driver, (focus) => focus.tag === 'a' && focus.text === 'Aller au contenu', { back: true, most: 40 });
    await press(driver, Key.ENTER);
    await focusSettles(driver, (focus) => focus.tag === 'main', 'the main region');
  }, 60_000);
});
