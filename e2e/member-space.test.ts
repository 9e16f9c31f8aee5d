// The member's space in the real program window against a local backend stand-in: sign in, the
// demo library, a favourite, a restart on the same data folder (same keyring), a second device
// (its own folder and keyring), then a start with the stand-in down. Screenshots of each face go
// to artifacts/, and each screen shown passes axe-core's checks. Skipped, with the reason, where the stand-in cannot run. Leaves the keyring
// without a program session, as it found it.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, error as error_, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { expectAccessible } from './accessibility';
import { clickInView, openLibrary, signInAsDemoMember } from './member';
import { endMemberSuite, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, settledScreenshot, type OpenedProgram } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');
const FAVOURITE = 'Gāyatrī mantra';
// Seeded for every member; the restricted text is for the practice group only.
const SEEDED = ['Gāyatrī mantra', 'Śānti mantra : pūrṇam adaḥ', 'Śānti mantra : saha nāv avatu', 'Bhagavad-gītā 2.47'];
const RESTRICTED = 'Mahāmṛtyuñjaya mantra';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`member space walk skipped: ${unavailable}`);

// The loading face gets none: it is gone (~0.1 s into the page) before the window's first frame
// can be captured (~0.5 s after the session opens). Every screen saved is checked for accessibility.
async function save(driver: WebDriver, name: string) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `member-space-${name}.png`), await settledScreenshot(driver));
  await expectAccessible(driver, name);
}

const favouriteButton = (driver: WebDriver) =>
  driver.findElement(
    By.xpath(`//li[contains(@class,'library-entry')][.//strong[normalize-space()='${FAVOURITE}']]//button[contains(@class,'favorite')]`),
  );
const favourited = async (driver: WebDriver) => (await (await favouriteButton(driver)).getAttribute('aria-pressed')) === 'true';

describe.skipIf(unavailable !== null)('the member space against the local backend', () => {
  let standIn: StandIn | null = null;
  let dataDir = '';
  let window: OpenedProgram | null = null;

  beforeAll(async () => {
    standIn = await startStandIn();
    dataDir = mkdtempSync(join(tmpdir(), 'vm-e2e-member-'));
  }, 180_000);

  afterAll(() => endMemberSuite(window, standIn, dataDir), 60_000);

  async function start() {
    await window?.close();
    window = null;
    window = await openProgramOn(dataDir);
    return window.driver;
  }

  it('signs in and lists the demo library', async () => {
    const driver = await start();
    await driver.wait(until.elementLocated(By.css('input[name=email]')), 30_000);
    await save(driver, '1-sign-in');
    await signInAsDemoMember(driver);
    await save(driver, '2-home');

    const titles = await openLibrary(driver);
    expect(titles).toEqual(expect.arrayContaining(SEEDED));
    expect(titles).not.toContain(RESTRICTED);
    await save(driver, '3-library');
  }, 120_000);

  it('keeps a favourite', async () => {
    const driver = window!.driver;
    expect(await favourited(driver)).toBe(false);
    await (await favouriteButton(driver)).click();
    await driver.wait(() => favourited(driver), 10_000);
    await driver.wait(until.elementTextIs(driver.findElement(By.css('.favorites-status')), 'Synchronisés avec ton compte'), 30_000);
    await save(driver, '4-favourite');
  }, 60_000);

  it('checks for updates against the local manifest and shows the settings', async () => {
    const driver = window!.driver;
    await driver.findElement(By.xpath("//nav//button[normalize-space()='Paramètres']")).click();
    const settings = await driver.wait(until.elementLocated(By.css('.settings')), 10_000);
    await driver.wait(async () => (await settings.getText()).includes('Zodozi Quillore est à jour.'), 30_000);
    expect(await settings.getText()).toContain('Version 0.16.3 · canal dev');
    expect(await driver.findElements(By.css('.update-banner'))).toHaveLength(0);
    await save(driver, '4b-settings');
    // The offline settings of this device open from there, as from the network status.
    await driver.findElement(By.xpath("//button[normalize-space()='Voir les réglages hors connexion']")).click();
    const dialog = await driver.wait(until.elementLocated(By.css('.offline-dialog')), 10_000);
    await save(driver, '4b-offline');
    await dialog.findElement(By.css('.offline-dialog-close')).click();
  }, 60_000);

  it('reads a text: layers, a note in a pop-over, a recitation in the media pop-over, back to the library', async () => {
    const driver = window!.driver;
    await openLibrary(driver);
    await clickInView(driver, await driver.findElement(By.xpath("//button[contains(@class,'entry-open')][normalize-space()='Śānti mantra : asato mā sad gamaya']")));
    // The text declares an option group (its closing peace): the options come first.
    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Commencer']")), 15_000).click();
    const text = await driver.wait(until.elementLocated(By.css('.reader .native-html-document')), 10_000);
    expect(await text.getText()).toContain('Mène-moi de l’irréel au réel.');
    // Explanations are hidden until the member shows them; every other layer shows.
    expect(await driver.findElements(By.css('[data-vm-layer="explanation"]:not([hidden])'))).toHaveLength(0);
    expect(await driver.findElements(By.css('[data-vm-layer="translation"]:not([hidden])'))).not.toHaveLength(0);

    await driver.findElement(By.css('.reader a.vm-note-ref')).click();
    const note = await driver.wait(until.elementLocated(By.css('.reader-popover')), 10_000);
    expect(await note.getText()).toMatch(/^Note 1/);
    await save(driver, '4c-reader-note');
    await driver.findElement(By.xpath("//button[normalize-space()='Fermer la note']")).click();

    const play = await driver.findElement(By.css('.reader button.vm-context-media-button'));
    expect(await play.getAttribute('disabled')).toBeNull();
    await play.click();
    await driver.wait(until.elementLocated(By.css('.reader-media audio')), 10_000);
    await save(driver, '4d-reader-media');
    await driver.findElement(By.xpath("//button[normalize-space()='Fermer le média']")).click();

    // The reader's keys: 3 steps forward, 2 opens the drawer with the contents.
    const scrolled = () => driver.executeScript<number>('return document.scrollingElement.scrollTop');
    await driver.executeScript('document.activeElement?.blur(); window.scrollTo(0, 0)');
    await driver.actions().sendKeys('3').perform();
    await driver.wait(async () => (await scrolled()) > 0, 10_000);
    await driver.actions().sendKeys('2').perform();
    const drawer = await driver.wait(until.elementLocated(By.css('.reader-drawer')), 10_000);
    expect(await drawer.getText()).toContain('Touches : 1/3 naviguer · 5 ouvrir · 2 fermer');
    await save(driver, '4e-reader-drawer');

    await driver.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
    await driver.wait(until.elementLocated(By.css('.library-entry')), 10_000);
  }, 60_000);

  it('reads an official practice after its options, and composes a personal practice', async () => {
    const driver = window!.driver;
    await openLibrary(driver);
    await driver.findElement(By.xpath("//button[contains(@class,'entry-open')][normalize-space()='Sandhyā du matin']")).click();
    const start = await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Commencer']")), 15_000);
    await save(driver, '4g-practice-options');
    await start.click();
    const column = await driver.wait(until.elementLocated(By.css('.reader-column article.reader-part')), 15_000);
    expect(await column.getText()).not.toBe('');
    const parts = await driver.findElements(By.css('.reader-column article.reader-part'));
    if (parts.length > 1) expect(await driver.findElement(By.css('.reader-practice-header')).getText()).toContain(`Pratique en ${parts.length} parties`);
    await save(driver, '4h-practice');
    await driver.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();

    await driver.wait(until.elementLocated(By.xpath("//button[normalize-space()='Composer ma pratique']")), 10_000).click();
    await driver.findElement(By.xpath(`//li[contains(@class,'library-entry')][.//strong[normalize-space()='${FAVOURITE}']]//button[normalize-space()='Ajouter à la pratique']`)).click();
    await driver.wait(async () => (await driver.findElement(By.css('.notification')).getText()).includes('ajouté à la pratique courante'), 10_000);
    await save(driver, '4i-composer');
  }, 60_000);

  it('keeps a text offline: the choice goes to the backend and the copy is downloaded into the encrypted store', async () => {
    const driver = window!.driver;
    await openLibrary(driver);
    const toggle = () =>
      driver.findElement(By.xpath("//li[contains(@class,'library-entry')][.//strong[normalize-space()='Vakratuṇḍa mahākāya']]//button[contains(@class,'offline-toggle')]"));
    await (await toggle()).click();
    await driver.wait(async () => ((await (await toggle()).getAttribute('title')) ?? '').startsWith('Disponible hors connexion'), 60_000);
    await save(driver, '4k-offline-copy');
  }, 90_000);

  it('imports a personal PDF, reads it in the PDF viewer, and deletes it', async () => {
    const driver = window!.driver;
    await openLibrary(driver);
    const input = await driver.findElement(By.css('.library input[type=file]'));
    await driver.executeScript('arguments[0].hidden = false', input);
    await input.sendKeys(resolve(import.meta.dirname, '../backend/seed/files/library/gayatri-mantra.pdf'));
    const notice = await driver.wait(until.elementLocated(By.css('.notification')), 15_000);
    await driver.wait(async () => (await notice.getText()).includes('document personnel importé'), 15_000);
    const entry = await driver.wait(until.elementLocated(By.xpath("//li[contains(@class,'library-entry')][.//button[normalize-space()='Supprimer']]")), 10_000);
    await entry.findElement(By.css('.entry-open')).click();
    await driver.wait(until.elementLocated(By.css('.reader canvas')), 20_000);
    await save(driver, '4j-personal-pdf');
    await driver.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
    await driver.executeScript('window.confirm = () => true');
    await driver.wait(until.elementLocated(By.xpath("//li[contains(@class,'library-entry')]//button[normalize-space()='Supprimer']")), 10_000).click();
    // The list redraws while the entry goes: a search that meets a row being removed just looks again.
    await driver.wait(
      async () => (await driver.findElements(By.xpath("//button[normalize-space()='Supprimer']")).catch((error: unknown) => (error instanceof error_.StaleElementReferenceError ? [null] : Promise.reject(error)))).length === 0,
      10_000,
    );
  }, 90_000);

  it('opens the academy from its submenu: the seeded path and its lessons', async () => {
    const driver = window!.driver;
    await driver.findElement(By.xpath("//nav//button[normalize-space()='Académie']")).click();
    const entry = await driver.wait(until.elementLocated(By.xpath("//nav//a[normalize-space()='Initiation à la récitation']")), 30_000);
    await entry.click();
    const academy = await driver.wait(until.elementLocated(By.css('.content')), 10_000);
    await driver.wait(async () => (await academy.getText()).includes('Le souffle'), 30_000);
    expect(await academy.getText()).toContain('Initiation à la récitation');
    await save(driver, '4f-academy');
  }, 60_000);

  it('is still signed in after a restart, with the favourite', async () => {
    const driver = await start();
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    expect(await driver.findElements(By.css('.face-auth'))).toHaveLength(0);
    expect(await openLibrary(driver)).toEqual(expect.arrayContaining(SEEDED));
    await driver.wait(() => favourited(driver), 15_000);
    await save(driver, '5-restart');
  }, 120_000);

  // Another device: its own data folder and its own keyring, where the session kept by the
  // first one cannot be read. The favourite reaches it through the account.
  it('asks a second device to sign in, then shows it the favourite', async () => {
    const otherDir = mkdtempSync(join(tmpdir(), 'vm-e2e-member-other-'));
    let other: OpenedProgram | null = null;
    try {
      other = await openProgramOn(otherDir, { ownKeyring: true });
      const driver = other.driver;
      await driver.wait(until.elementLocated(By.css('.face-auth input[name=email]')), 30_000);
      expect(await driver.findElements(By.css('.space'))).toHaveLength(0);
      await save(driver, '6-other-device-sign-in');
      await signInAsDemoMember(driver);

      const titles = await openLibrary(driver);
      expect(titles).toEqual(expect.arrayContaining(SEEDED));
      expect(titles).not.toContain(RESTRICTED);
      await driver.wait(() => favourited(driver), 15_000);
      await save(driver, '7-other-device-library');
    } finally {
      await other?.close();
      rmSync(otherDir, { recursive: true, force: true });
    }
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
    await save(driver, '8-offline');
  }, 120_000);
});
