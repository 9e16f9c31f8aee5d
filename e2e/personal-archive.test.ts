// A member's personal archive in the real window: imported through the file picker, shown with its
// images, and still there with them after a restart, beside a record in the form an older build
// stored (bytes as typed arrays). Skipped, with the reason, where the stand-in cannot run.

import { mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { zipSync } from 'fflate';
import { By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { openLibrary, signInAsDemoMember } from './member';
import { endMemberSuite, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`personal archive walk skipped: ${unavailable}`);

// One-pixel images the web view can decode.
const PNG = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const GIF = Buffer.from('R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7', 'base64');
const PAGE = '<html><body><h1>Archive en images</h1><p><img src="images/a.png" alt="A"></p><p><img src="b.gif" alt="B"></p></body></html>';
const OLDER_TITLE = 'Texte d’une version précédente';

// In the page: the stored records' owner, versions and whether their images are Blobs; then a
// record of the first format for that owner, its image bytes a typed array.
const STORED = `
  const [done] = arguments;
  const open = indexedDB.open('vorameline-personal-library');
  open.onsuccess = () => {
    const request = open.result.transaction('texts-by-owner').objectStore('texts-by-owner').getAll();
    request.onsuccess = () => {
      open.result.close();
      done(request.result.map((record) => ({ ownerId: record.ownerId, version: record.version, blobs: record.assets.map((asset) => asset.data instanceof Blob) })));
    };
  };`;
const STORE_OLDER = `
  const [ownerId, title, png, done] = arguments;
  const image = { id: 'personal-image:older', mimeType: 'image/png', byteSize: png.length, data: new Uint8Array(png) };
  const record = {
    schema: 'vorameline.personal-text', version: 1, ownerId, id: 'personal:00000000000000000000000000000001', title,
    sourceFilename: 'ancien.zip', sourceSha256: '0'.repeat(64), importedAt: '2025-06-01T10:00:00.000Z', format: 'structured',
    document: { schema: 'vorameline.document', version: 1, language: 'fr', title, blocks: [{ type: 'image', resourceId: image.id, alt: '' }] },
    assets: [image],
  };
  const open = indexedDB.open('vorameline-personal-library');
  open.onsuccess = () => {
    const transaction = open.result.transaction('texts-by-owner', 'readwrite');
    transaction.objectStore('texts-by-owner').put(record);
    transaction.oncomplete = () => { open.result.close(); done(true); };
  };`;

/** Opens the entry titled `title` and answers how many images the reader shows decoded, once all are. */
async function decodedImages(driver: WebDriver, title: string, expected: number): Promise<number> {
  const entry = await driver.wait(until.elementLocated(By.xpath(`//li[contains(@class,'library-entry')][.//strong[normalize-space()=${JSON.stringify(title)}]]`)), 15_000);
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", entry);
  await entry.findElement(By.css('.entry-open')).click();
  await driver.wait(until.elementLocated(By.css('.reader-column')), 15_000);
  const count = "return [...document.querySelectorAll('.reader-column img')].filter((image) => image.complete && image.naturalWidth > 0).length";
  await driver.wait(async () => (await driver.executeScript(count)) === expected, 15_000).catch(() => undefined);
  const shown = (await driver.executeScript(count)) as number;
  await driver.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
  return shown;
}

describe.skipIf(unavailable !== null)('a personal archive in the window', () => {
  let standIn: StandIn | null = null;
  let folder = '';
  let window: OpenedProgram | null = null;

  beforeAll(async () => {
    standIn = await startStandIn();
    folder = mkdtempSync(join(tmpdir(), 'vm-e2e-personal-'));
    writeFileSync(join(folder, 'Images.zip'), zipSync({ 'page.html': new TextEncoder().encode(PAGE), 'images/a.png': PNG, 'b.gif': GIF }));
  }, 180_000);

  afterAll(() => endMemberSuite(window, standIn, folder), 60_000);

  it('imports the archive, stores its images as Blobs and shows them', async () => {
    window = await openProgramOn(join(folder, 'data'));
    const driver = window.driver;
    await signInAsDemoMember(driver);
    await openLibrary(driver);
    const input = await driver.findElement(By.css('.library input[type=file]'));
    await driver.executeScript('arguments[0].hidden = false', input);
    await input.sendKeys(join(folder, 'Images.zip'));
    const notice = await driver.wait(until.elementLocated(By.css('.notification')), 15_000);
    await driver.wait(async () => (await notice.getText()).includes('1 document personnel importé dans la bibliothèque de ce compte.'), 30_000);
    expect(await decodedImages(driver, 'Archive en images', 2)).toBe(2);
    const stored = (await driver.executeAsyncScript(STORED)) as { ownerId: string; version: number; blobs: boolean[] }[];
    expect(stored.map(({ version, blobs }) => ({ version, blobs }))).toEqual([{ version: 2, blobs: [true, true] }]);
    await driver.executeAsyncScript(STORE_OLDER, stored[0]?.ownerId, OLDER_TITLE, [...PNG]);
  }, 120_000);

  it('shows both records with their images after a restart', async () => {
    await window?.close();
    window = await openProgramOn(join(folder, 'data'));
    const driver = window.driver;
    await driver.wait(until.elementLocated(By.css('.space')), 30_000);
    expect(await openLibrary(driver)).toEqual(expect.arrayContaining(['Archive en images', OLDER_TITLE]));
    expect(await decodedImages(driver, 'Archive en images', 2)).toBe(2);
    expect(await decodedImages(driver, OLDER_TITLE, 1)).toBe(1);
  }, 120_000);
});
