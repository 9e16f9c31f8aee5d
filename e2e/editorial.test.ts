// Editorial publishing in the real program window against a local stand-in: the demo editor
// imports a `.vome` package made here (an HTML text with one image, and a PDF), adds a recitation,
// saves, previews and publishes; a member's program on another device (its own data folder and
// keyring) sees "Nouveau contenu" and reads the text, and its catalogue serves the PDF. A new
// version marked "Rouge — correction importante" shows the member the correction badge; archiving
// takes the text out of the member's library; the administrator deletes it for good and its files
// leave the bucket. The publication exported as a package holds the text and its PDF. Screenshots
// of each step go to artifacts/.

import { existsSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { unzipSync } from 'fflate';
import { By, until, type WebDriver } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { backendSession } from './backend-calls';
import { acceptConfirmation, button, done, importAsDraft, local, openEditorialPage, packVome, publishDraft, readLibraryText, screenshots, sha256, chooseFile } from './editorial-steps';
import { clickFound, clickInView, DEMO_ADMIN, DEMO_EDITOR, DEMO_MEMBER, libraryEntries, reloadUntilLibraryShows, signInAs, walkDevices, type DemoAccount } from './member';
import { startStandIn, standInUnavailable, type StandIn } from './standin';

const TITLE = 'Stotra de la lumière';
const PACKAGE_NAME = 'stotra-de-la-lumiere-v1.0.0.vome';
const PDF = readFileSync(resolve(import.meta.dirname, '../backend/seed/files/library/gayatri-mantra.pdf'));
// A 1×1 PNG.
const IMAGE = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==', 'base64');
const PAGE = Buffer.from(
  '<!doctype html><html lang="fr"><head><meta charset="utf-8"><title>Stotra de la lumière</title></head><body>' +
    '<h1>Stotra de la lumière</h1><p>Première strophe, à réciter lentement.</p>' +
    '<p><img src="images/fleur.png" alt="Une fleur"></p><p>Seconde strophe.</p></body></html>',
);

function vomePackage(): Uint8Array {
  const manifest = {
    item: {
      id: 'stotra-de-la-lumiere',
      title: TITLE,
      description: 'Deux strophes et un livret imprimable.',
      version: 1,
      offlinePolicy: 'optional',
      category: { id: 'stotra', label: 'Strophes de louange' },
    },
    release: { kind: 'new', note: null },
    primaryResourceId: 'lecture',
    resources: [
      { id: 'lecture', kind: 'html', role: 'reader_content', title: 'Version pour le lecteur', location: local('lecture/page.html', PAGE, 'text/html') },
      { id: 'fleur', kind: 'image', role: 'attachment', title: 'Fleur', location: local('lecture/images/fleur.png', IMAGE, 'image/png') },
      { id: 'livret', kind: 'pdf', role: 'printable', title: 'Livret imprimable', location: local('livret.pdf', PDF, 'application/pdf') },
    ],
  };
  return packVome(manifest, {
    'lecture/page.html': PAGE,
    'lecture/images/fleur.png': IMAGE,
    'livret.pdf': PDF,
  });
}

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`editorial walk skipped: ${unavailable}`);

const save = screenshots('editorial');

const publicationCard = (driver: WebDriver) =>
  driver.wait(until.elementLocated(By.xpath(`//li[contains(@class,'editorial-publication')][.//*[normalize-space()=${JSON.stringify(TITLE)}]]`)), 30_000);

describe.skipIf(unavailable !== null)('editorial publishing against the local backend', () => {
  let standIn: StandIn | null = null;
  const devices = walkDevices();
  let editor: WebDriver;
  let member: WebDriver;
  let packageFolder = '';
  let packagePath = '';
  let exportFolder = '';
  let storedPaths: string[] = [];

  async function open(name: string, account: DemoAccount, ownKeyring: boolean, extraArgs: string[] = []): Promise<WebDriver> {
    const driver = await devices.open(name, ownKeyring, extraArgs);
    await signInAs(driver, account);
    return driver;
  }

  const memberLibraryShows = (expected: (entries: Map<string, string>) => boolean) => reloadUntilLibraryShows(member, expected);

  beforeAll(async () => {
    standIn = await startStandIn();
    packageFolder = devices.folder('package');
    packagePath = join(packageFolder, PACKAGE_NAME);
    exportFolder = devices.folder('exports');
    writeFileSync(packagePath, vomePackage());
    writeFileSync(join(packageFolder, 'recitation.mp3'), Buffer.alloc(48_000, 0x55));
  }, 180_000);

  afterAll(() => devices.end(standIn), 60_000);

  it('the editor imports the package, adds a recitation, saves, previews and publishes', async () => {
    editor = await open('editor', DEMO_EDITOR, false, ['--download-dir', exportFolder]);
    await openEditorialPage(editor);
    await save(editor, '1-dashboard');
    await importAsDraft(editor, packagePath, TITLE, async () => {
      expect(await editor.findElement(By.css('.editorial-form input[name=title]')).getAttribute('value')).toBe(TITLE);
      expect(await editor.findElement(By.css('.editorial-form select[name=kind]')).getAttribute('value')).toBe('stotra');
      await chooseFile(editor, '.editorial-form input[type=file][name=media]', join(packageFolder, 'recitation.mp3'));
      await editor.wait(async () => (await editor.findElements(By.css('.editorial-resource'))).length >= 3, 10_000);
      const rows = await Promise.all((await editor.findElements(By.css('.editorial-resource'))).map((row) => row.getText()));
      expect(rows.join('\n')).toContain('Livret imprimable');
      expect(rows.join('\n')).toContain('recitation');
    });
    await save(editor, '2-form-saved');

    await clickInView(editor, await button(editor, 'Prévisualiser'));
    const preview = await editor.wait(until.elementLocated(By.css('.editorial-preview')), 15_000);
    await editor.wait(async () => (await preview.getText()).includes('Première strophe, à réciter lentement.'), 15_000);
    await save(editor, '3-preview');
    await button(preview, 'Fermer').click();

    await publishDraft(editor, TITLE);
    await publicationCard(editor);
    await save(editor, '4-published');
  }, 180_000);

  it('exports the publication as a package that holds the published text and its PDF', async () => {
    await clickInView(editor, await button(await publicationCard(editor), 'Exporter .vome'));
    const exported = () => (existsSync(exportFolder) ? readdirSync(exportFolder).filter((name) => name.endsWith('.vome')) : []);
    const unpacked = () => {
      try {
        return unzipSync(readFileSync(join(exportFolder, exported()[0]!)));
      } catch {
        return null; // not there, or still being written
      }
    };
    await editor.wait(async () => unpacked() !== null, 30_000);
    expect(exported()).toEqual([PACKAGE_NAME]);
    const files = unpacked()!;
    const manifest = JSON.parse(new TextDecoder().decode(files['manifest.json'])) as {
      item: { title: string };
      resources: Array<{ kind: string; location: { path?: string } }>;
    };
    expect(manifest.item.title).toBe(TITLE);
    const pdf = manifest.resources.find((resource) => resource.kind === 'pdf');
    expect(Buffer.from(files[pdf!.location.path!]!)).toEqual(PDF);
    // The reader's text goes out as the structured document it was published as.
    const text = manifest.resources.find((resource) => resource.kind === 'structured_text');
    expect(new TextDecoder().decode(files[text!.location.path!])).toContain('Seconde strophe.');
  }, 60_000);

  it('shows the member "Nouveau contenu", opens the text, and serves its PDF', async () => {
    member = await open('member', DEMO_MEMBER, true);
    await memberLibraryShows((entries) => entries.get(TITLE) === 'Nouveau contenu');
    await save(member, '5-member-new');
    // Seen: only a later version is a change for the member now.
    await clickFound(member, By.xpath("//button[normalize-space()='Tout marquer comme vu']"));
    await member.wait(async () => {
      const notices = await member.findElements(By.css('.notification'));
      return notices[0] !== undefined && (await notices[0].getText().catch(() => '')).includes('marqué');
    }, 10_000);
    await member.wait(async () => (await libraryEntries(member).catch(() => new Map())).get(TITLE) === '', 10_000);

    await readLibraryText(member, TITLE, 'Seconde strophe.');
    await save(member, '6-member-reads');
    await member.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();

    const session = await backendSession(standIn!, DEMO_MEMBER);
    const rows = await session.rpc<Array<Record<string, unknown>>>('get_active_catalogue_binary');
    const pdf = rows.find((row) => row.title === TITLE && row.resource_kind === 'pdf');
    expect(pdf).toMatchObject({ resource_title: 'Livret imprimable', byte_size: PDF.length, sha256: sha256(PDF) });
    expect(Buffer.from((await session.storedBytes(pdf!.storage_path as string)) as Uint8Array)).toEqual(PDF);
  }, 180_000);

  it('publishes a new version marked as an important correction: the member sees the badge', async () => {
    await openEditorialPage(editor);
    await clickInView(editor, await button(await publicationCard(editor), 'Nouvelle version'));
    await editor.wait(until.elementLocated(By.css('.editorial-form select[name=importance]')), 10_000);
    await editor.findElement(By.xpath("//select[@name='importance']/option[normalize-space()='Rouge — correction importante']")).click();
    await editor.findElement(By.css('.editorial-form textarea[name=update-note]')).sendKeys('La seconde strophe est corrigée.');
    await clickInView(editor, await button(editor, 'Publier la nouvelle version'));
    await done(editor, `« ${TITLE} » publié sur le serveur en version 2.0.0.`);
    await save(editor, '7-new-version');

    await memberLibraryShows((entries) => entries.get(TITLE) === 'Correction importante');
    await save(member, '8-member-correction');
  }, 180_000);

  it('archives the text, which leaves the member’s library; the administrator deletes it and its files', async () => {
    await clickInView(editor, await button(await publicationCard(editor), 'Archiver'));
    await acceptConfirmation(editor);
    await done(editor, `« ${TITLE} » archivé ; son historique est conservé.`);
    await memberLibraryShows((entries) => entries.size > 0 && !entries.has(TITLE));
    await save(member, '9-member-archived');

    const adminSession = await backendSession(standIn!, DEMO_ADMIN);
    const dashboard = await adminSession.rpc<{ publications: Array<{ title: string; resources: Array<{ storagePath?: string }> }> }>('get_editorial_dashboard');
    storedPaths = dashboard.publications.find((publication) => publication.title === TITLE)!.resources.flatMap((resource) => (resource.storagePath ? [resource.storagePath] : []));
    expect(storedPaths.length).toBeGreaterThanOrEqual(3);
    for (const path of storedPaths) expect(await adminSession.storedBytes(path)).toBeInstanceOf(Uint8Array);

    const admin = await open('admin', DEMO_ADMIN, true);
    await openEditorialPage(admin);
    const card = await publicationCard(admin);
    expect(await card.getAttribute('data-status')).toBe('archived');
    await clickInView(admin, await button(card, 'Supprimer définitivement'));
    await acceptConfirmation(admin);
    await done(admin, `« ${TITLE} » supprimé définitivement.`);
    await save(admin, '10-purged');
    for (const path of storedPaths) expect(await adminSession.storedBytes(path)).not.toBeInstanceOf(Uint8Array);
  }, 180_000);
});
