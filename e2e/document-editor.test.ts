// The visual document editor in the real program window against a local stand-in: the demo editor
// opens a published demo text with "Éditer", retypes a paragraph, changes a heading's level,
// inserts a table and a shared icon, undoes and redoes from the keyboard, and saves a draft; a
// member's program on another device (its own data folder and keyring) still reads the published
// text. Once the editor publishes the draft, the member reads the edited text. Screenshots of the
// editor in both modes and of the member's reading go to artifacts/.

import { By, Key, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { button, done, openEditorialPage, readLibraryText, screenshots } from './editorial-steps';
import { clickFound, clickInView, DEMO_EDITOR, DEMO_MEMBER, libraryEntries, reloadUntilLibraryShows, signInAs, walkDevices } from './member';
import { startStandIn, standInUnavailable, type StandIn } from './standin';

// A published HTML demo text: a heading of level 1, paragraphs in layers, shared icons and an image.
const TITLE = 'Īśa upaniṣad, strophe 1';
const PUBLISHED_TRANSLATION = 'Tout ceci, tout ce qui se meut dans le monde, est à habiter par le Seigneur.';
const EDITED_TRANSLATION = 'Tout ce qui vit et se meut ici-bas est la demeure du Seigneur : jouis en renonçant, sans convoiter.';
const ICON_CODE = 'kalasha';

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`document editor walk skipped: ${unavailable}`);

const save = screenshots('document-editor');

const inDocument = (driver: WebDriver, selector: string) => driver.findElements(By.css(`.document-editor .native-html-document ${selector}`));
const shows = async (driver: WebDriver, selector: string) => (await inDocument(driver, selector)).length > 0;

/** Clicks a block of the edited document and waits for the inspector to show it. */
async function select(driver: WebDriver, selector: string): Promise<WebElement> {
  const block = await driver.wait(until.elementLocated(By.css(`.document-editor .native-html-document ${selector}`)), 10_000);
  await clickInView(driver, block);
  await driver.wait(until.elementLocated(By.css('.document-editor-inspector h3')), 10_000);
  return driver.findElement(By.css('.document-editor-inspector'));
}

/** Ctrl+`key`, with Shift when asked, sent to whatever has the focus inside the editor. */
async function chord(driver: WebDriver, key: string, shift = false): Promise<void> {
  const keys = shift ? [Key.CONTROL, Key.SHIFT] : [Key.CONTROL];
  let actions = driver.actions();
  for (const held of keys) actions = actions.keyDown(held);
  actions = actions.sendKeys(key);
  for (const held of keys.reverse()) actions = actions.keyUp(held);
  await actions.perform();
}

const draftCard = (driver: WebDriver) =>
  driver.wait(until.elementLocated(By.xpath(`//li[contains(@class,'editorial-draft')][h3[normalize-space()=${JSON.stringify(TITLE)}]]`)), 30_000);

describe.skipIf(unavailable !== null)('the visual document editor against the local backend', () => {
  let standIn: StandIn | null = null;
  const devices = walkDevices();
  let editor: WebDriver;
  let member: WebDriver;

  beforeAll(async () => {
    standIn = await startStandIn();
  }, 180_000);

  afterAll(() => devices.end(standIn), 60_000);

  it('edits a published text and saves it as a draft', async () => {
    editor = await devices.open('editor', false);
    await signInAs(editor, DEMO_EDITOR);
    await openEditorialPage(editor);
    const card = await editor.wait(until.elementLocated(By.xpath(`//li[contains(@class,'editorial-publication')][h3[normalize-space()=${JSON.stringify(TITLE)}]]`)), 30_000);
    await clickInView(editor, await button(card, 'Éditer'));
    await editor.wait(until.elementLocated(By.css('.editorial-page .document-editor .native-html-document')), 30_000);
    expect(await editor.findElements(By.css('.editorial-hero'))).toHaveLength(0);

    // Retyped in the inspector: the paragraph takes the text when the field is left.
    const text = await (await select(editor, 'p.vm-translation')).findElement(By.css('textarea'));
    await text.click();
    await text.sendKeys(Key.chord(Key.CONTROL, 'a'));
    await text.sendKeys(EDITED_TRANSLATION);
    await text.sendKeys(Key.TAB);
    await editor.wait(async () => (await (await inDocument(editor, 'p.vm-translation'))[0]?.getText()) === EDITED_TRANSLATION, 10_000);

    // The section heading goes from level 1 to level 2.
    const heading = await select(editor, 'h2[data-vm-heading="1"]');
    await heading.findElement(By.xpath(".//label[contains(normalize-space(.), 'Niveau')]/select/option[@value='2']")).click();
    await editor.wait(() => shows(editor, 'h2[data-vm-heading="2"]:not(.vm-section-title-major)'), 10_000);

    // A table, then a shared icon after the explanation.
    await clickInView(editor, await button(await select(editor, 'p.vm-explanation'), 'Ajouter un tableau'));
    await editor.wait(() => shows(editor, 'table.vm-table'), 10_000);
    const actions = await (await select(editor, 'p.vm-explanation')).findElement(By.css('.document-editor-actions'));
    await actions.findElement(By.css('input[name=asset-code]')).sendKeys(ICON_CODE);
    await clickInView(editor, await button(actions, 'Ajouter une icône partagée'));
    await editor.wait(() => shows(editor, `[data-vm-icon="${ICON_CODE}"]`), 10_000);

    // The keys go to the editor once the document has the focus, as after any click in it.
    await select(editor, 'h1');
    await chord(editor, 'z');
    await editor.wait(async () => !(await shows(editor, `[data-vm-icon="${ICON_CODE}"]`)), 10_000);
    expect(await shows(editor, 'table.vm-table')).toBe(true);
    await chord(editor, 'z', true);
    await editor.wait(() => shows(editor, `[data-vm-icon="${ICON_CODE}"]`), 10_000);
    await save(editor, '1-edit');

    const toolbar = await editor.findElement(By.css('.document-editor-toolbar'));
    await clickInView(editor, await button(toolbar, 'Aperçu'));
    const preview = await editor.wait(until.elementLocated(By.css('.document-editor-preview .reader-column')), 15_000);
    await editor.wait(async () => (await preview.getText()).includes(EDITED_TRANSLATION), 15_000);
    expect(await preview.findElements(By.css('[data-vm-editor-id]'))).toHaveLength(0);
    const added = await editor.wait(until.elementLocated(By.css(`.document-editor-preview .vm-shared-icon[data-vm-icon="${ICON_CODE}"] img`)), 15_000);
    await editor.executeScript("arguments[0].scrollIntoView({ block: 'center' })", added);
    await editor.wait(async () => (await editor.executeScript<number>('return arguments[0].naturalWidth', added)) > 0, 30_000);
    await save(editor, '2-preview');
    await clickInView(editor, await button(toolbar, 'Édition'));

    await clickInView(editor, await button(toolbar, 'Enregistrer'));
    await done(editor, `Brouillon de « ${TITLE} » enregistré. La version publiée n’a pas été modifiée.`);
    // Nothing left to save: closing asks nothing and the dashboard shows the draft.
    await clickInView(editor, await button(toolbar, 'Fermer'));
    await draftCard(editor);
    expect(await editor.findElements(By.css('.document-editor'))).toHaveLength(0);
  }, 240_000);

  it('leaves the published text as it was for a member', async () => {
    member = await devices.open('member', true);
    await signInAs(member, DEMO_MEMBER);
    await reloadUntilLibraryShows(member, (entries) => entries.get(TITLE) === 'Nouveau contenu');
    // Seen: only a later version is a change for the member now.
    await clickFound(member, By.xpath("//button[normalize-space()='Tout marquer comme vu']"));
    await member.wait(async () => (await libraryEntries(member).catch(() => new Map())).get(TITLE) === '', 10_000);
    const text = await readLibraryText(member, TITLE, PUBLISHED_TRANSLATION);
    expect(await text.getText()).not.toContain(EDITED_TRANSLATION);
    expect(await text.findElements(By.css('table'))).toHaveLength(0);
    await member.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
  }, 180_000);

  it('publishes the draft, which the member then reads as edited', async () => {
    await clickInView(editor, await button(await draftCard(editor), 'Publier'));
    await editor.wait(until.elementLocated(By.css('.editorial-form')), 10_000);
    const publish = await button(editor, 'Publier la nouvelle version');
    // Enabled once the draft's text is read and its shared icons and image are found available.
    await editor.wait(until.elementIsEnabled(publish), 30_000);
    await clickInView(editor, publish);
    await done(editor, `« ${TITLE} » publié sur le serveur en version`);

    await reloadUntilLibraryShows(member, (entries) => entries.get(TITLE) === 'Mise à jour mineure');
    const text = await readLibraryText(member, TITLE, EDITED_TRANSLATION);
    expect(await text.getText()).not.toContain(PUBLISHED_TRANSLATION);
    expect(await text.findElements(By.css('table'))).toHaveLength(1);
    expect(await text.findElements(By.css('h2.vm-section-title-major'))).toHaveLength(0);
    const added = await member.wait(async () => (await text.findElements(By.css(`.vm-shared-icon[data-vm-icon="${ICON_CODE}"] img`)))[0], 30_000);
    await member.executeScript("arguments[0].scrollIntoView({ block: 'center' })", added);
    await save(member, '3-member-reads-edited');
  }, 240_000);
});
