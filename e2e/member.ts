// The demo member's steps in the window, shared by the member walk and the window benchmarks.

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { forgetSessions, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

export interface DemoAccount {
  email: string;
  password: string;
  displayName: string;
}

export const DEMO_MEMBER: DemoAccount = { email: 'membre@demo.vorameline.test', password: 'membre-demo', displayName: 'Membre de démonstration' };
export const DEMO_EDITOR: DemoAccount = { email: 'editeur@demo.vorameline.test', password: 'editeur-demo', displayName: 'Éditeur de démonstration' };
export const DEMO_ADMIN: DemoAccount = { email: 'admin@demo.vorameline.test', password: 'admin-demo', displayName: 'Administrateur de démonstration' };

/** Fills the sign-in form once it shows and waits for the account's space. */
export async function signInAs(driver: WebDriver, account: DemoAccount): Promise<void> {
  await driver.wait(until.elementLocated(By.css('input[name=email]')), 30_000);
  await driver.findElement(By.css('input[name=email]')).sendKeys(account.email);
  await driver.findElement(By.css('input[name=password]')).sendKeys(account.password);
  await driver.findElement(By.css('button[type=submit]')).click();
  await driver.wait(until.elementLocated(By.css('.space')), 30_000);
}

export const signInAsDemoMember = (driver: WebDriver): Promise<void> => signInAs(driver, DEMO_MEMBER);

/** Opens the library from the sidebar; the titles listed. */
export async function openLibrary(driver: WebDriver): Promise<string[]> {
  await clickFound(driver, By.xpath("//nav//button[normalize-space()='Bibliothèque']"));
  await driver.wait(until.elementLocated(By.css('.library-entry')), 30_000);
  // Read again when the list is redrawn under the reading.
  let titles: string[] = [];
  await driver.wait(async () => {
    try {
      titles = await Promise.all((await driver.findElements(By.css('.library-entry strong'))).map((title) => title.getText()));
      return true;
    } catch {
      return false;
    }
  }, 10_000);
  return titles;
}

/** Opens the sidebar's "Administration" entry once the program allows it, then the page named `label`. */
export async function openAdministrationPage(driver: WebDriver, label: string): Promise<void> {
  const entry = await driver.wait(until.elementLocated(By.xpath("//nav//button[normalize-space()='Administration']")), 30_000);
  await driver.wait(async () => (await entry.getAttribute('aria-disabled')) !== 'true', 30_000);
  await entry.click();
  await driver.wait(until.elementLocated(By.xpath(`//nav//a[normalize-space()=${JSON.stringify(label)}]`)), 10_000).click();
}

/**
 * Clicks an element after bringing it to the middle of the window: scrolled only as far as the
 * bottom edge, it may sit under a notification, which then takes the click.
 */
export async function clickInView(driver: WebDriver, element: WebElement): Promise<void> {
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", element);
  await element.click();
}

/**
 * Finds and clicks an element, again if the page replaced it meanwhile (the library shows its kept
 * copy first and redraws when the live catalogue arrives).
 */
export async function clickFound(driver: WebDriver, locator: By, timeoutMs = 10_000): Promise<void> {
  let last: unknown = null;
  const clicked = await driver
    .wait(async () => {
      try {
        await clickInView(driver, await driver.findElement(locator));
        return true;
      } catch (error) {
        last = error;
        return false;
      }
    }, timeoutMs)
    .catch(() => false);
  if (!clicked) throw last ?? new Error(`nothing to click at ${locator.toString()}`);
}

/** The library's entries on screen: each title with its change badge ('' without one). */
export async function libraryEntries(driver: WebDriver): Promise<Map<string, string>> {
  const entries = new Map<string, string>();
  for (const entry of await driver.findElements(By.css('.library-entry'))) {
    const title = await entry.findElement(By.css('strong')).getText();
    const badges = await entry.findElements(By.css('.badge'));
    entries.set(title, badges[0] ? await badges[0].getText() : '');
  }
  return entries;
}

/**
 * Reloads the program and waits until its library shows what `expected` says: the copy kept on
 * the device shows first, and the live catalogue replaces it when it arrives.
 */
export async function reloadUntilLibraryShows(driver: WebDriver, expected: (entries: Map<string, string>) => boolean): Promise<Map<string, string>> {
  await driver.navigate().refresh();
  await driver.wait(until.elementLocated(By.css('.space')), 30_000);
  // Not openLibrary: the library may rightly be empty (a suspended member's).
  await clickFound(driver, By.xpath("//nav//button[normalize-space()='Bibliothèque']"));
  await driver.wait(until.elementLocated(By.css('.library')), 30_000);
  let entries = new Map<string, string>();
  await driver.wait(async () => {
    entries = await libraryEntries(driver).catch(() => new Map<string, string>());
    return expected(entries);
  }, 30_000);
  return entries;
}

/**
 * The programs a walk opens, each on a data folder of its own (another device when it also has a
 * keyring of its own), and the walk's end: the programs closed, the stand-in stopped, the folders
 * removed and the sessions forgotten (the next suites expect a signed-out first face).
 */
export function walkDevices() {
  const folders: string[] = [];
  const programs: OpenedProgram[] = [];
  const folder = (name: string) => {
    const made = mkdtempSync(join(tmpdir(), `vm-e2e-${name}-`));
    folders.push(made);
    return made;
  };
  return {
    folder,
    async open(name: string, ownKeyring: boolean, extraArgs: string[] = []): Promise<WebDriver> {
      const program = await openProgramOn(folder(name), { ownKeyring, extraArgs });
      programs.push(program);
      return program.driver;
    },
    async end(standIn: StandIn | null): Promise<void> {
      for (const program of programs.reverse()) await program.close();
      try {
        await standIn?.stop();
      } finally {
        for (const made of folders) rmSync(made, { recursive: true, force: true });
        forgetSessions();
      }
    },
  };
}
