// Files the page hands over (a backup, an export) reach the disk: in the real window, with the
// program told a download folder (a member gets a save dialog instead), the member's backup is
// written there under its own name and reads back as the backup it is.

import { existsSync, mkdtempSync, readdirSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { afterAll, describe, expect, it } from 'vitest';
import { clickFound, signInAsDemoMember } from './member';
import { endMemberSuite, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`saved files walk skipped: ${unavailable}`);

describe.skipIf(unavailable !== null)('files the page hands over', () => {
  let standIn: StandIn | null = null;
  let window: OpenedProgram | null = null;
  const folder = mkdtempSync(join(tmpdir(), 'vm-e2e-saved-'));
  const downloads = join(folder, 'téléchargements');

  afterAll(() => endMemberSuite(window, standIn, folder), 60_000);

  it('writes the member’s backup into the download folder, twice without overwriting', async () => {
    standIn = await startStandIn();
    window = await openProgramOn(join(folder, 'data'), { extraArgs: ['--download-dir', downloads] });
    const driver = window.driver;
    await signInAsDemoMember(driver);
    await clickFound(driver, By.xpath("//nav//button[normalize-space()='Paramètres']"));
    await driver.wait(until.elementLocated(By.css('.settings')), 10_000);
    const create = By.xpath("//button[normalize-space()='Créer une sauvegarde'][not(@disabled)]");
    const saved = () => (existsSync(downloads) ? readdirSync(downloads).filter((name) => !name.endsWith('.wkdownload')) : []);

    await clickFound(driver, create, 20_000);
    await driver.wait(async () => saved().length === 1, 20_000);
    await clickFound(driver, create);
    await driver.wait(async () => saved().length === 2, 20_000);

    const names = saved().sort((a, b) => a.length - b.length);
    expect(names[0]).toMatch(/^Vorameline-sauvegarde-.*\.json$/);
    expect(names[1]).toBe(names[0]!.replace(/\.json$/, ' (2).json'));
    const read = (name: string) => {
      try {
        return JSON.parse(readFileSync(join(downloads, name), 'utf8')) as Record<string, unknown>;
      } catch {
        return null; // still being written
      }
    };
    await driver.wait(async () => names.every((name) => read(name) !== null), 10_000);
    for (const name of names) {
      const backup = read(name);
      expect(backup).toHaveProperty('schema');
      expect(backup).toHaveProperty('version');
    }
  });
});
