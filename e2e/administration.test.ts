// Access administration in the real program window against a local stand-in: the demo
// administrator opens "Comptes et droits" from the sidebar, gathers the demo member in a new group
// and grants it a restricted text; the member's program on another device (its own data folder and
// keyring) reads it after a reload. A suspension empties the member's library, a reactivation
// gives it back. Last, a program too old for administration gets the update prompt instead of the
// page. Screenshots of each state go to artifacts/. Leaves the keyring without a program session.

import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { clickInView, DEMO_ADMIN, DEMO_MEMBER, openAdministrationPage, openLibrary, reloadUntilLibraryShows, signInAs } from './member';
import { forgetSessions, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, settledScreenshot, type OpenedProgram } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');
// Restricted by the demo data to a group the demo member is not in.
const RESTRICTED = 'Mahāmṛtyuñjaya mantra';
const OPEN_TO_ALL = 'Gāyatrī mantra';
const GROUP = 'Saṅgha pilote';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`administration walk skipped: ${unavailable}`);

async function save(driver: WebDriver, name: string) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `administration-${name}.png`), await settledScreenshot(driver));
}

const literal = (text: string) => (text.includes("'") ? `"${text}"` : `'${text}'`);

describe.skipIf(unavailable !== null)('access administration against the local backend', () => {
  let standIn: StandIn | null = null;
  const folders: string[] = [];
  let admin: OpenedProgram | null = null;
  let member: OpenedProgram | null = null;

  beforeAll(async () => {
    standIn = await startStandIn({ testControls: true });
  }, 180_000);

  afterAll(async () => {
    await member?.close();
    await admin?.close();
    try {
      await standIn?.stop();
    } finally {
      for (const folder of folders) rmSync(folder, { recursive: true, force: true });
      forgetSessions();
    }
  }, 60_000);

  const folder = (name: string) => {
    const made = mkdtempSync(join(tmpdir(), `vm-e2e-${name}-`));
    folders.push(made);
    return made;
  };

  async function control(path: string, body: unknown): Promise<void> {
    const answer = await fetch(`${standIn!.url}/_test/${path}`, { method: 'POST', headers: { 'content-type': 'application/json' }, body: JSON.stringify(body) });
    expect(answer.status, await answer.text()).toBeLessThan(300);
  }

  /** The page's success line once it reads `text`; fails on the error line. */
  async function succeeded(driver: WebDriver, text: string): Promise<void> {
    await driver.wait(async () => {
      const errors = await driver.findElements(By.css('.access-error'));
      for (const error of errors) {
        const shown = await error.getText();
        if (shown) throw new Error(`the page answered: ${shown}`);
      }
      const lines = await driver.findElements(By.css('.access-success'));
      return lines.length > 0 && (await lines[0]!.getText()) === text;
    }, 20_000);
  }

  const card = (driver: WebDriver, kind: 'access-group' | 'access-content' | 'access-profile', name: string): Promise<WebElement> =>
    driver.wait(until.elementLocated(By.xpath(`//*[contains(concat(' ', @class, ' '), ' ${kind} ')][.//*[normalize-space()=${literal(name)}]]`)), 15_000);

  const checkbox = (within: WebElement, label: string): Promise<WebElement> =>
    within.findElement(By.xpath(`.//label[normalize-space()=${literal(label)}]//input[@type='checkbox'] | .//input[@type='checkbox'][@id=//label[normalize-space()=${literal(label)}]/@for]`));

  /** The member's titles once a reload shows what `expected` says of them. */
  const memberTitlesAfterReload = async (expected: (titles: string[]) => boolean): Promise<string[]> => [
    ...(await reloadUntilLibraryShows(member!.driver, (entries) => expected([...entries.keys()]))).keys(),
  ];

  it('shows the member, on another device, the library without the restricted text', async () => {
    member = await openProgramOn(folder('member'), { ownKeyring: true });
    await signInAs(member.driver, DEMO_MEMBER);
    const titles = await openLibrary(member.driver);
    expect(titles).toContain(OPEN_TO_ALL);
    expect(titles).not.toContain(RESTRICTED);
  }, 120_000);

  it('opens "Comptes et droits" from the administrator’s sidebar', async () => {
    admin = await openProgramOn(folder('admin'));
    const driver = admin.driver;
    await signInAs(driver, DEMO_ADMIN);
    await openAdministrationPage(driver, 'Comptes et droits');
    await driver.wait(until.elementLocated(By.css('.admin-frame .access-page')), 30_000);
    await card(driver, 'access-profile', DEMO_MEMBER.displayName);
    expect(await driver.getTitle()).toBe('Quillore — Comptes et droits');
    expect(await driver.getCurrentUrl()).toBe('app://localhost/admin/access');
    await save(driver, '1-access');
  }, 120_000);

  it('gathers the member in a new group and grants it the restricted text; the member reads it after a reload', async () => {
    const driver = admin!.driver;
    await driver.findElement(By.css('input[name=group-name]')).sendKeys(GROUP);
    await driver.findElement(By.xpath("//button[normalize-space()='Créer']")).click();
    await succeeded(driver, `Groupe « ${GROUP} » créé.`);

    await clickInView(driver, await checkbox(await card(driver, 'access-group', GROUP), DEMO_MEMBER.displayName));
    await succeeded(driver, 'Membre ajouté au groupe.');

    const content = await card(driver, 'access-content', RESTRICTED);
    expect(await content.findElement(By.css('select[name=visibility]')).getAttribute('value')).toBe('restricted');
    await clickInView(driver, await checkbox(content, GROUP));
    await clickInView(driver, await content.findElement(By.xpath(".//button[normalize-space()='Enregistrer les droits']")));
    await succeeded(driver, `Droits de « ${RESTRICTED} » enregistrés.`);
    await save(driver, '2-granted');

    await memberTitlesAfterReload((titles) => titles.includes(OPEN_TO_ALL) && titles.includes(RESTRICTED));
    await save(member!.driver, '3-member-granted');
  }, 120_000);

  it('suspends the member, whose next session load shows no official content, and reactivates them', async () => {
    const driver = admin!.driver;
    const row = await card(driver, 'access-profile', DEMO_MEMBER.displayName);
    await clickInView(driver, await row.findElement(By.xpath(".//button[normalize-space()='Suspendre']")));
    await succeeded(driver, `« ${DEMO_MEMBER.displayName} » n’a plus accès aux contenus centraux.`);
    await save(driver, '4-suspended');

    const suspended = await memberTitlesAfterReload((titles) => !titles.includes(OPEN_TO_ALL));
    expect(suspended).not.toContain(RESTRICTED);
    await save(member!.driver, '5-member-suspended');

    const again = await card(driver, 'access-profile', DEMO_MEMBER.displayName);
    await clickInView(driver, await again.findElement(By.xpath(".//button[normalize-space()='Réactiver']")));
    await succeeded(driver, `« ${DEMO_MEMBER.displayName} » est de nouveau actif.`);
    await memberTitlesAfterReload((titles) => titles.includes(OPEN_TO_ALL) && titles.includes(RESTRICTED));
  }, 120_000);

  it('shows a program too old for administration the update prompt instead of the page', async () => {
    await control('compatibility', { minAdminVersion: '99.0.0' });
    try {
      const driver = admin!.driver;
      await driver.navigate().refresh();
      const panel = await driver.wait(until.elementLocated(By.css('.admin-frame .admin-unavailable')), 30_000);
      const text = await panel.getText();
      expect(text).toContain('Administration indisponible');
      expect(text).toContain('Mettez Zodozi Quillore à jour pour accéder à l’administration.');
      await driver.wait(until.elementLocated(By.xpath("//*[contains(@class,'admin-unavailable')]//button[normalize-space()='Mettre à jour' or normalize-space()='Installer et redémarrer']")), 30_000);
      expect(await driver.findElements(By.css('.access-page'))).toHaveLength(0);
      await save(driver, '6-too-old');
    } finally {
      await control('compatibility', { reset: true });
    }
  }, 120_000);

  it('answers a path it does not know with a way back, never a blank page', async () => {
    const driver = admin!.driver;
    await driver.get('app://localhost/admin/nulle-part');
    const face = await driver.wait(until.elementLocated(By.css('.page-not-found')), 15_000);
    expect(await face.getText()).toContain('Retour à Zodozi Quillore');
    await save(driver, '7-not-found');
  }, 60_000);
});
