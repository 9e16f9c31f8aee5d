// Shared icons and official practices in the real program window against a local stand-in: the
// demo editor adds an icon from a PNG made here (normalised to a 512 px square), tries it on the
// test bench and downloads the bench's `.vome`, publishes a text that places the icon by code, and
// cannot archive the icon while that text uses it; a member's program on another device reads the
// text with the icon. The editor then publishes an official practice of two demo texts with one
// option group, which the member opens, answers and reads. Screenshots go to artifacts/.

import { existsSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { unzipSync } from 'fflate';
import { By, Key, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendSession } from './backend-calls';
import { button, chooseFile, done, importAsDraft, local, openEditorialPage, packVome, publishDraft, readLibraryText, refused, screenshots } from './editorial-steps';
import { clickFound, clickInView, DEMO_EDITOR, DEMO_MEMBER, reloadUntilLibraryShows, signInAs, walkDevices } from './member';
import { encodePng, pngSize } from './png';
import { startStandIn, standInUnavailable, type StandIn } from './standin';

const ICON_FILE = 'petale-de-riz.png';
const ICON_CODE = 'petale-de-riz';
const ICON_NAME = 'Pétale de riz';
// 300×200 and transparent but for a 40 px disc: a small drawing with wide margins.
const ICON_PNG = encodePng(300, 200, (x, y) => ((x - 120) ** 2 + (y - 90) ** 2 <= 20 ** 2 ? [200, 60, 20, 255] : [0, 0, 0, 0]));

const TITLE = 'Offrande du pétale';
const PACKAGE_NAME = 'offrande-du-petale-v1.0.0.vome';
const PAGE = Buffer.from(
  '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Offrande du pétale</title></head><body>' +
    `<h1>Offrande du pétale</h1><p>Dépose le pétale <span data-vm-icon="${ICON_CODE}"></span> devant l’autel.</p></body></html>`,
);

const PRACTICE = 'Pratique du pétale';
// Two demo texts in the practice's order, each with what its part shows.
const PRACTICE_TEXTS = [
  { title: 'Vakratuṇḍa mahākāya', shows: 'Strophe à Gaṇeśa' },
  { title: 'Bhagavad-gītā 2.47', shows: 'Bhagavad-gītā 2.47' },
] as const;
const GROUP = 'Offrande';
const CHOICES = ['Fleurs', 'Riz'] as const;

function vomePackage(): Uint8Array {
  return packVome(
    {
      item: { id: 'offrande-du-petale', title: TITLE, description: 'Un geste et son icône.', version: 1, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Strophes de louange' } },
      release: { kind: 'new', note: null },
      dependencies: { sharedIcons: [ICON_CODE] },
      primaryResourceId: 'lecture',
      resources: [{ id: 'lecture', kind: 'html', role: 'reader_content', title: 'Version pour le lecteur', location: local('lecture/page.html', PAGE, 'text/html') }],
    },
    { 'lecture/page.html': PAGE },
  );
}

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`shared assets walk skipped: ${unavailable}`);

const save = screenshots('shared-assets');
const iconEntry = (driver: WebDriver) =>
  driver.wait(until.elementLocated(By.css(`.shared-icons-page .shared-asset[data-code=${JSON.stringify(ICON_CODE)}]`)), 30_000);

// Typed over what the field holds, erased key by key as a person would: a field emptied at once and
// left gets the practice's label back.
async function retype(field: WebElement, text: string): Promise<void> {
  const held = (await field.getAttribute('value')) ?? '';
  await field.sendKeys(Key.END, ...Array.from(held, () => Key.BACK_SPACE), text);
}

/** Waits until the image shows the stored icon: its file loaded, 512 px wide. */
async function iconLoaded(driver: WebDriver, image: WebElement): Promise<void> {
  await driver.wait(async () => (await driver.executeScript<number>('return arguments[0].naturalWidth', image)) === 512, 30_000);
}

async function openAdminPage(driver: WebDriver, path: string, root: string): Promise<void> {
  await driver.get(`app://localhost${path}`);
  await driver.wait(until.elementLocated(By.css(`${root} .shared-asset-hero`)), 30_000);
}

describe.skipIf(unavailable !== null)('shared icons, the test bench and official practices against the local backend', () => {
  let standIn: StandIn | null = null;
  const devices = walkDevices();
  let editor: WebDriver;
  let member: WebDriver;
  let folder = '';
  let downloads = '';

  beforeAll(async () => {
    standIn = await startStandIn();
    folder = devices.folder('files');
    downloads = devices.folder('downloads');
    writeFileSync(join(folder, ICON_FILE), ICON_PNG);
    writeFileSync(join(folder, PACKAGE_NAME), vomePackage());
  }, 180_000);

  afterAll(() => devices.end(standIn), 60_000);

  it('adds an icon from a small drawing, normalised to a 512 px square', async () => {
    editor = await devices.open('editor', false, ['--download-dir', downloads]);
    await signInAs(editor, DEMO_EDITOR);
    await openAdminPage(editor, '/admin/images', '.shared-images-page');
    await editor.wait(async () => (await editor.findElements(By.css('.shared-asset'))).length >= 2, 30_000);
    await save(editor, '0-images');

    await openAdminPage(editor, '/admin/icons', '.shared-icons-page');
    await editor.wait(until.elementLocated(By.css('.shared-asset')), 30_000);
    await save(editor, '1-icons');
    await button(editor, 'Nouvelle icône').click();
    const form = await editor.wait(until.elementLocated(By.css('.shared-asset-form')), 10_000);
    await chooseFile(editor, '.shared-asset-form input[type=file][name=asset-file]', join(folder, ICON_FILE));
    await editor.wait(until.elementLocated(By.css('.icon-normalise-preview')), 30_000);
    const normalised = await form.findElement(By.css('.icon-normalise')).getText();
    expect(normalised).toMatch(/\d+ % de marges transparentes retirées/);
    expect(normalised).toContain('Le dessin source est petit : vérifie la netteté de l’aperçu normalisé.');
    expect(await form.findElement(By.css('input[name=normalise]')).isSelected()).toBe(true);
    expect(await form.findElement(By.css('input[name=code]')).getAttribute('value')).toBe(ICON_CODE);

    await retype(await form.findElement(By.css('input[name=name-fr]')), ICON_NAME);
    await form.findElement(By.css('input[name=alt-fr]')).sendKeys('Un pétale de riz rouge');
    await save(editor, '2-icon-form');
    await clickInView(editor, await button(form, 'Enregistrer l’icône'));
    await done(editor, `Icône « ${ICON_NAME} » enregistrée avec le code ${ICON_CODE}.`);
    const thumb = await (await iconEntry(editor)).findElement(By.css('img.shared-asset-thumb'));
    await iconLoaded(editor, thumb);
    await save(editor, '3-icon-saved');

    const session = await backendSession(standIn!, DEMO_EDITOR);
    const icons = await session.rpc<Array<{ code: string; storagePath: string; width: number; height: number }>>('get_shared_icon_dashboard');
    const icon = icons.find((entry) => entry.code === ICON_CODE)!;
    expect(icon).toMatchObject({ width: 512, height: 512 });
    const stored = await session.storedBytes(icon.storagePath);
    expect(stored).toBeInstanceOf(Uint8Array);
    expect(pngSize(stored as Uint8Array)).toEqual({ width: 512, height: 512 });
  }, 180_000);

  it('tries the icon on the test bench and downloads the bench’s package', async () => {
    const entry = await iconEntry(editor);
    await clickInView(editor, await entry.findElement(By.xpath(".//label[normalize-space()='Tester']/input")));
    const bench = await editor.findElement(By.css('.icon-test-bench'));
    await editor.wait(async () => (await bench.getText()).includes(`1 icône(s) sélectionnée(s) : ${ICON_CODE}`), 10_000);
    await clickInView(editor, await button(bench, 'Afficher l’aperçu'));
    const shown = await editor.wait(until.elementLocated(By.css('.icon-test-preview .vm-shared-icon img')), 30_000);
    await iconLoaded(editor, shown);
    await clickInView(editor, bench);
    await save(editor, '4-test-bench');

    await clickInView(editor, await button(bench, 'Télécharger le .vome de test'));
    await done(editor, 'Document de diagnostic créé avec 1 icône(s).');
    const downloaded = join(downloads, 'diagnostic-icones-partagees-v1.vome');
    await editor.wait(async () => existsSync(downloaded), 30_000);
    const manifest = JSON.parse(new TextDecoder().decode(unzipSync(readFileSync(downloaded))['manifest.json']));
    expect(manifest.dependencies.sharedIcons).toEqual([ICON_CODE]);
  }, 180_000);

  it('publishes a text placing the icon, which the member reads with the icon', async () => {
    await openEditorialPage(editor);
    await importAsDraft(editor, join(folder, PACKAGE_NAME), TITLE);
    await publishDraft(editor, TITLE);

    member = await devices.open('member', true);
    await signInAs(member, DEMO_MEMBER);
    await reloadUntilLibraryShows(member, (entries) => entries.has(TITLE));
    const text = await readLibraryText(member, TITLE, 'devant l’autel');
    const image = await member.wait(async () => (await text.findElements(By.css('.vm-shared-icon img.vm-shared-icon-image')))[0], 30_000);
    expect(await image.getAttribute('alt')).toBe('Un pétale de riz rouge');
    await iconLoaded(member, image);
    await save(member, '5-member-reads-icon');
    await member.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
  }, 180_000);

  it('refuses to archive the icon while the published text uses it, without asking', async () => {
    await openAdminPage(editor, '/admin/icons', '.shared-icons-page');
    const entry = await iconEntry(editor);
    await editor.wait(async () => (await entry.getText()).includes(TITLE), 30_000);
    await clickInView(editor, await button(entry, 'Archiver'));
    await refused(editor, 'Cette icône est encore utilisée dans 1 document(s) publié(s). Retire-la de ces documents avant de l’archiver.');
    await expect(editor.switchTo().alert()).rejects.toThrow();
    const active = await (await backendSession(standIn!, DEMO_MEMBER)).rpc<Array<{ code: string }>>('get_active_shared_icons');
    expect(active.map((icon) => icon.code)).toContain(ICON_CODE);
  }, 180_000);

  it('publishes an official practice with an option group, which the member opens, answers and reads', async () => {
    await openEditorialPage(editor);
    const editorForm = await editor.wait(until.elementLocated(By.css('.official-practices .practice-editor')), 30_000);
    await editorForm.findElement(By.css('input[name=practice-title]')).sendKeys(PRACTICE);
    await editorForm.findElement(By.css('textarea[name=practice-description]')).sendKeys('Le salut à Gaṇeśa, puis la strophe de l’action.');
    for (const { title } of PRACTICE_TEXTS) {
      const candidate = await editorForm.findElement(By.xpath(`.//li[contains(@class,'practice-candidate')][span[normalize-space()=${JSON.stringify(title)}]]`));
      await clickInView(editor, await button(candidate, 'Ajouter'));
    }
    await clickInView(editor, await button(editorForm, '+ Ajouter un groupe'));
    const group = await editorForm.findElement(By.css('.practice-option-group'));
    await retype(await group.findElement(By.css('input[name=group-label]')), GROUP);
    await group.findElement(By.xpath(".//select[@name='group-cardinality']/option[normalize-space()='Exactement un (1..1)']")).click();
    await clickInView(editor, await button(group, '+ Ajouter un choix'));
    const choices = await group.findElements(By.css('.practice-option-choice input[name=choice-label]'));
    expect(choices).toHaveLength(2);
    for (const [index, choice] of choices.entries()) await retype(choice, CHOICES[index]!);
    const sequence = await Promise.all((await editorForm.findElements(By.css('.practice-item > span'))).map((item) => item.getText()));
    expect(sequence).toEqual(PRACTICE_TEXTS.map((text) => text.title));
    await clickInView(editor, editorForm);
    await save(editor, '6-practice-editor');
    await clickInView(editor, await button(editorForm, 'Publier la pratique'));
    await done(editor, `La pratique « ${PRACTICE} » est maintenant disponible dans la bibliothèque.`);

    await reloadUntilLibraryShows(member, (entries) => entries.has(PRACTICE));
    await clickFound(member, By.xpath(`//button[contains(@class,'entry-open')][normalize-space()=${JSON.stringify(PRACTICE)}]`));
    const dialog = await member.wait(until.elementLocated(By.css('.reader-options')), 30_000);
    const fieldset = await dialog.findElement(By.xpath(`.//fieldset[legend[normalize-space()=${JSON.stringify(GROUP)}]]`));
    await fieldset.findElement(By.xpath(`.//label[.//span[normalize-space()=${JSON.stringify(CHOICES[1])}]]/input`)).click();
    await member.wait(async () => (await fieldset.findElement(By.xpath(`.//label[.//span[normalize-space()=${JSON.stringify(CHOICES[1])}]]/input`)).isSelected()), 10_000);
    await save(member, '7-member-options');
    await button(dialog, 'Commencer').click();

    await member.wait(async () => (await member.findElements(By.css('.reader-column article.reader-part'))).length === PRACTICE_TEXTS.length, 30_000);
    const parts = await Promise.all((await member.findElements(By.css('.reader-column article.reader-part'))).map((part) => part.getText()));
    for (const [index, text] of PRACTICE_TEXTS.entries()) expect(parts[index]).toContain(text.shows);
    await save(member, '8-member-reads-practice');
  }, 180_000);
});
