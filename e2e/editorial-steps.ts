// The editor's and the member's steps around editorial pages, shared by the walks that publish:
// `.vome` packages made on the spot, the page's buttons and toasts, files chosen through hidden
// fields, and screenshots under artifacts/.

import { createHash } from 'node:crypto';
import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { zipSync } from 'fflate';
import { By, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { clickFound, clickInView } from './member';
import { settledScreenshot } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');

/** Saves screenshots as artifacts/`<walk>-<name>.png`. */
export const screenshots = (walk: string) => async (driver: WebDriver, name: string) => {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `${walk}-${name}.png`), await settledScreenshot(driver));
};

export const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');

/** A package resource's location: a file inside the package. */
export const local = (path: string, bytes: Uint8Array, mimeType: string) => ({ type: 'local', path, sha256: sha256(bytes), byteSize: bytes.length, mimeType });

/** A `.vome` package: its manifest and the files it names. */
export function packVome(manifest: object, files: Record<string, Uint8Array>): Uint8Array {
  return zipSync({ 'manifest.json': new TextEncoder().encode(`${JSON.stringify({ schema: 'vorameline.vome', version: 1, ...manifest }, null, 2)}\n`), ...files });
}

export const button = (within: WebDriver | WebElement, label: string) => within.findElement(By.xpath(`.//button[normalize-space()=${JSON.stringify(label)}]`));

async function closeToasts(driver: WebDriver, kind: 'done' | 'error'): Promise<void> {
  for (const toast of await driver.findElements(By.css(`.toast-${kind}`))) {
    const close = await toast.findElements(By.css('button[aria-label=Fermer]'));
    if (close[0]) await close[0].click().catch(() => undefined);
  }
}

/** Waits for the "Terminé" toast reading `text`; fails at once on an "Erreur" toast. */
export async function done(driver: WebDriver, text: string): Promise<void> {
  await driver.wait(async () => {
    for (const toast of await driver.findElements(By.css('.toast-error'))) throw new Error(`the page answered: ${await toast.getText()}`);
    for (const toast of await driver.findElements(By.css('.toast-done'))) if ((await toast.getText()).includes(text)) return true;
    return false;
  }, 60_000);
  // Later steps wait for their own toast: close this one.
  await closeToasts(driver, 'done');
}

/** Waits for the "Erreur" toast reading `text`, then closes it. */
export async function refused(driver: WebDriver, text: string): Promise<void> {
  let shown: string[] = [];
  await driver
    .wait(async () => {
      shown = await Promise.all((await driver.findElements(By.css('.toast-error'))).map((toast) => toast.getText()));
      return shown.some((toast) => toast.includes(text));
    }, 30_000)
    .catch(() => {
      throw new Error(`no error toast reading "${text}"; shown: ${JSON.stringify(shown)}`);
    });
  await closeToasts(driver, 'error');
}

/** Chooses a file in the file field `selector`, shown first when the page hides it behind a button. */
export async function chooseFile(driver: WebDriver, selector: string, path: string): Promise<void> {
  const input = await driver.findElement(By.css(selector));
  await driver.executeScript("arguments[0].hidden = false; arguments[0].style.display = 'block'", input);
  await input.sendKeys(path);
}

export async function acceptConfirmation(driver: WebDriver): Promise<void> {
  await driver.wait(until.alertIsPresent(), 10_000);
  await driver.switchTo().alert().accept();
}

export async function openEditorialPage(driver: WebDriver): Promise<void> {
  await driver.get('app://localhost/admin');
  await driver.wait(until.elementLocated(By.css('.admin-frame .editorial-page .editorial-hero')), 30_000);
}

/** The editor's new content from a package, imported and saved as a draft; `beforeSaving` adds to the form. */
export async function importAsDraft(driver: WebDriver, packagePath: string, title: string, beforeSaving?: () => Promise<void>): Promise<void> {
  const packageName = packagePath.split('/').pop()!;
  await button(driver, 'Nouveau contenu').click();
  await driver.wait(until.elementLocated(By.css('.editorial-form')), 10_000);
  await chooseFile(driver, '.editorial-form input[type=file][name=package]', packagePath);
  await done(driver, `« ${packageName} » chargé.`);
  await beforeSaving?.();
  await clickInView(driver, await button(driver, 'Enregistrer le brouillon'));
  await done(driver, `Brouillon « ${title} » enregistré sur le serveur.`);
}

/** Publishes the draft in the form as the first version. */
export async function publishDraft(driver: WebDriver, title: string): Promise<void> {
  await clickInView(driver, await button(driver, 'Ajouter à la bibliothèque'));
  await done(driver, `« ${title} » publié sur le serveur en version 1.0.0.`);
}

/** The member opens `title` from the library and waits until its text reads `expected`; the text shown. */
export async function readLibraryText(driver: WebDriver, title: string, expected: string): Promise<WebElement> {
  await clickFound(driver, By.xpath(`//li[contains(@class,'library-entry')]//strong[normalize-space()=${JSON.stringify(title)}]`));
  let shown: WebElement | null = null;
  await driver.wait(async () => {
    const starts = await driver.findElements(By.xpath("//button[normalize-space()='Commencer']"));
    if (starts[0]) await starts[0].click().catch(() => undefined);
    const text = await driver.findElements(By.css('.reader .native-html-document'));
    shown = text[0] && (await text[0].getText()).includes(expected) ? text[0] : null;
    return shown !== null;
  }, 30_000);
  return shown!;
}
