// Academy administration in the real program window against a local stand-in: the demo
// administrator opens "Académie" from the sidebar and shows each tab, then builds a published path
// with one lesson and a graded test, and an automatic qualification (test passed) that brings its
// holders into the practice group. The member's program on another device (its own data folder and
// keyring) passes the test in its academy and then reads the text restricted to that group; once
// the administrator revokes the qualification, the member's next load no longer lists the text.
// Screenshots of each tab and step go to artifacts/; the member's academy screens pass axe-core's checks.

import { mkdirSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { By, until, type WebDriver, type WebElement } from 'selenium-webdriver';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { expectAccessible } from './accessibility';
import { backendSession } from './backend-calls';
import { clickFound, clickInView, DEMO_ADMIN, DEMO_MEMBER, openAdministrationPage, openLibrary, reloadUntilLibraryShows, signInAs, walkDevices } from './member';
import { startStandIn, standInUnavailable, type StandIn } from './standin';
import { settledScreenshot } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');
// Restricted by the demo data to the practice group, which the demo member is not in.
const RESTRICTED = 'Mahāmṛtyuñjaya mantra';
const OPEN_TO_ALL = 'Gāyatrī mantra';
const GROUP = 'Groupe de pratique';

const PATH = { code: 'parcours-e2e', title: 'Parcours de transmission', description: 'Une leçon, puis le test qui ouvre le mantra du groupe.' };
const LESSON = { code: 'lecon-e2e', title: 'Le mantra du groupe', summary: 'Ce que la transmission demande.' };
const TEST = { code: 'test-e2e', title: 'Test de transmission', question: 'Combien de fois réciter le mantra ?', wrong: '27 fois', right: '108 fois' };
const QUALIFICATION = { code: 'transmission-e2e', name: 'Transmission du mahāmṛtyuñjaya' };

const TABS = ['Parcours', 'Leçons', 'Anciens contenus', 'Évaluations', 'Qualifications', 'Ressources', 'Attributions'] as const;

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`academy administration walk skipped: ${unavailable}`);

async function save(driver: WebDriver, name: string) {
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, `academy-admin-${name}.png`), await settledScreenshot(driver));
}

const text = (value: string) => JSON.stringify(value);
const button = (within: WebDriver | WebElement, label: string) => within.findElement(By.xpath(`.//button[normalize-space()=${text(label)}]`));

/** A screenshot of the page from its top, where the success line and the lists are. */
async function saveFromTop(driver: WebDriver, name: string) {
  await driver.executeScript('window.scrollTo(0, 0)');
  await save(driver, name);
}

/** The page's success line once it reads `expected`; fails at once on its error line. */
async function succeeded(driver: WebDriver, expected: string): Promise<void> {
  await driver.wait(async () => {
    for (const error of await driver.findElements(By.css('.academy-admin-error'))) {
      const shown = await error.getText().catch(() => '');
      if (shown) throw new Error(`the page answered: ${shown}`);
    }
    const lines = await driver.findElements(By.css('.academy-admin-success'));
    return lines[0] !== undefined && (await lines[0].getText().catch(() => '')) === expected;
  }, 30_000);
}

async function showTab(driver: WebDriver, label: string): Promise<WebElement> {
  await clickFound(driver, By.xpath(`//div[@role='tablist']/button[normalize-space()=${text(label)}]`), 30_000);
  await driver.wait(async () => {
    const selected = await driver.findElements(By.xpath(`//div[@role='tablist']/button[@aria-selected='true']`));
    return selected[0] !== undefined && (await selected[0].getText().catch(() => '')) === label;
  }, 30_000);
  return driver.findElement(By.css('.academy-admin-panel'));
}

/** Types into a form field, replacing what it held. */
async function fill(within: WebElement, css: string, value: string): Promise<void> {
  const field = await within.findElement(By.css(css));
  await field.clear();
  await field.sendKeys(value);
  await field.getDriver().wait(async () => (await field.getAttribute('value')) === value, 10_000);
}

/** Picks the option shown as `label` in the select named `name`, and waits for the page to take it. */
async function choose(within: WebElement, name: string, label: string): Promise<void> {
  const select = await within.findElement(By.css(`select[name=${name}]`));
  const option = await select.findElement(By.xpath(`./option[normalize-space()=${text(label)}]`));
  const value = await option.getAttribute('value');
  await option.click();
  await select.getDriver().wait(async () => (await select.getAttribute('value')) === value, 10_000);
}

/** The row of a list in the tab shown whose title reads `title`. */
const row = (driver: WebDriver, title: string) =>
  driver.wait(until.elementLocated(By.xpath(`//li[contains(@class,'academy-admin-row')][./strong[normalize-space()=${text(title)}]]`)), 30_000);

describe.skipIf(unavailable !== null)('academy administration against the local backend', () => {
  let standIn: StandIn | null = null;
  const devices = walkDevices();
  let admin: WebDriver;
  let member: WebDriver;

  const form = () => admin.findElement(By.css('.academy-admin-panel form.academy-admin-form'));
  const memberLibraryShows = (expected: (titles: string[]) => boolean) => reloadUntilLibraryShows(member, (entries) => expected([...entries.keys()]));

  beforeAll(async () => {
    standIn = await startStandIn();
  }, 180_000);

  afterAll(() => devices.end(standIn), 60_000);

  it('shows the member, on another device, the library without the restricted text', async () => {
    member = await devices.open('member', true);
    await signInAs(member, DEMO_MEMBER);
    const titles = await openLibrary(member);
    expect(titles).toContain(OPEN_TO_ALL);
    expect(titles).not.toContain(RESTRICTED);
    await save(member, '1-member-library');
  }, 120_000);

  it('opens "Académie" from the administrator’s sidebar and shows each of its seven tabs', async () => {
    admin = await devices.open('admin', false);
    await signInAs(admin, DEMO_ADMIN);
    await openAdministrationPage(admin, 'Académie');
    await admin.wait(until.elementLocated(By.css('.admin-frame .academy-admin .academy-admin-tabs')), 30_000);
    expect(await admin.getCurrentUrl()).toBe('app://localhost/admin/academy');
    expect(await admin.getTitle()).toBe('Quillore — Administration de l’Académie');

    for (const [index, label] of TABS.entries()) {
      const panel = await showTab(admin, label);
      expect(await panel.getText()).not.toBe('');
      await save(admin, `${index + 2}-${label.toLowerCase().replaceAll(' ', '-').normalize('NFD').replace(/\p{M}/gu, '')}`);
    }
    // The demo academy is there: its path, its graded test, and the account to grant to.
    await showTab(admin, 'Parcours');
    await row(admin, 'Initiation à la récitation');
  }, 120_000);

  it('builds a published path with a lesson and a graded test, and a qualification that opens the practice group', async () => {
    const backend = await backendSession(standIn!, DEMO_ADMIN);

    await showTab(admin, 'Parcours');
    let shown = await form();
    await fill(shown, 'input[name=code]', PATH.code);
    await fill(shown, 'input[name=title]', PATH.title);
    await fill(shown, 'textarea[name=description]', PATH.description);
    await choose(shown, 'status', 'published');
    await clickInView(admin, await button(shown, 'Enregistrer'));
    await succeeded(admin, 'Parcours enregistré.');
    expect(await (await row(admin, PATH.title)).getText()).toContain(`${PATH.code} · published · 0 leçon`);
    await saveFromTop(admin, '9-path-saved');

    await showTab(admin, 'Leçons');
    shown = await form();
    await choose(shown, 'pathId', PATH.title);
    await fill(shown, 'input[name=code]', LESSON.code);
    await fill(shown, 'input[name=title]', LESSON.title);
    await fill(shown, 'textarea[name=summary]', LESSON.summary);
    await choose(shown, 'status', 'published');
    await clickInView(admin, await button(shown, 'Enregistrer'));
    await succeeded(admin, 'Leçon enregistrée.');
    expect(await (await row(admin, LESSON.title)).getText()).toContain(`${PATH.title} · published`);
    await saveFromTop(admin, '10-lesson-saved');

    await showTab(admin, 'Évaluations');
    shown = await form();
    await choose(shown, 'kind', 'Test évalué');
    await fill(shown, 'input[name=code]', TEST.code);
    await fill(shown, 'input[name=title]', TEST.title);
    await choose(shown, 'pathId', PATH.title);
    await choose(shown, 'lessonId', LESSON.title);
    await choose(shown, 'importance', 'Requis pour qualification');
    await fill(shown, 'input[name=passingPercent]', '50');
    await clickInView(admin, await button(shown, 'Ajouter une question'));
    const question = await admin.wait(until.elementLocated(By.css('.academy-admin-question')), 10_000);
    await fill(question, 'textarea[name=prompt]', TEST.question);
    await fill(question, 'textarea[name=explanation]', 'Cent huit, le tour du mālā.');
    const answers = await question.findElements(By.css('.academy-admin-answer'));
    expect(answers).toHaveLength(2);
    await fill(answers[0]!, 'input[name=option-label]', TEST.wrong);
    await fill(answers[1]!, 'input[name=option-label]', TEST.right);
    const rightAnswer = await answers[1]!.findElement(By.css('input[type=radio]'));
    await clickInView(admin, rightAnswer);
    await admin.wait(() => rightAnswer.isSelected(), 10_000);
    await save(admin, '11-test-form');
    await clickInView(admin, await button(shown, 'Enregistrer'));
    await succeeded(admin, 'Évaluation enregistrée.');
    expect(await (await row(admin, TEST.title)).getText()).toContain('Test · draft · 1 question');

    // A new assessment is saved as a draft, hidden from members; once saved, it is published here.
    const dashboard = await backend.rpc<{ assessments: Array<Record<string, unknown>> }>('get_academy_admin_dashboard');
    const stored = dashboard.assessments.find((assessment) => assessment.code === TEST.code)!;
    expect(stored).toMatchObject({ kind: 'assessment', status: 'draft', passingPercent: 50, importance: 'required_for_qualification' });
    expect(stored.questions).toMatchObject([{ prompt: TEST.question, options: [{ label: TEST.wrong, isCorrect: false }, { label: TEST.right, isCorrect: true }] }]);
    await clickInView(admin, await button(await row(admin, TEST.title), 'Modifier'));
    shown = await form();
    await choose(shown, 'status', 'published');
    await clickInView(admin, await button(shown, 'Enregistrer'));
    await succeeded(admin, 'Évaluation enregistrée.');
    await admin.wait(async () => (await (await row(admin, TEST.title)).getText()).includes('Test · published · 1 question'), 30_000);
    await saveFromTop(admin, '12-test-published');

    await showTab(admin, 'Qualifications');
    shown = await form();
    await fill(shown, 'input[name=code]', QUALIFICATION.code);
    await fill(shown, 'input[name=name]', QUALIFICATION.name);
    await fill(shown, 'textarea[name=description]', 'Reçue en réussissant le test de transmission.');
    await choose(shown, 'grantMode', 'Automatique');
    await choose(shown, 'accessGroupId', GROUP);
    await clickInView(admin, await button(shown, 'Ajouter une condition'));
    const condition = await admin.wait(until.elementLocated(By.css('.academy-admin-condition')), 10_000);
    await choose(condition, 'type', 'Test réussi');
    await choose(await admin.findElement(By.css('.academy-admin-condition')), 'assessmentId', TEST.title);
    await fill(shown, 'textarea[name=transmissionText]', 'Réussir le test de transmission.');
    await save(admin, '13-qualification-form');
    await clickInView(admin, await button(shown, 'Enregistrer'));
    await succeeded(admin, 'Qualification enregistrée.');
    expect(await (await row(admin, QUALIFICATION.name)).getText()).toContain('Attribution automatique · 1 condition');
    await saveFromTop(admin, '14-qualification-saved');
  }, 240_000);

  it('the member passes the test in the academy, then reads the text the qualification opened', async () => {
    await clickFound(member, By.xpath("//nav//button[normalize-space()='Académie']"));
    await clickFound(member, By.xpath(`//nav//a[normalize-space()=${text(PATH.title)}]`), 30_000);
    const path = await member.wait(until.elementLocated(By.xpath(`//section[contains(@class,'academy-path')][./h3[normalize-space()=${text(PATH.title)}]]`)), 30_000);
    expect(await path.getText()).toContain(LESSON.title);
    await save(member, '15-member-path');
    await expectAccessible(member, 'academy member-path');

    await clickFound(member, By.xpath(`//ol[contains(@class,'academy-lessons')]/li[.//strong[normalize-space()=${text(LESSON.title)}]]//button[normalize-space()='Ouvrir']`));
    const lesson = await member.wait(until.elementLocated(By.css('.academy-lesson')), 30_000);
    await member.wait(async () => (await lesson.getText()).includes(LESSON.summary), 30_000);
    await save(member, '16-member-lesson');
    await expectAccessible(member, 'academy member-lesson');
    await clickFound(member, By.xpath("//button[normalize-space()='← Retour au parcours']"));

    const quiz = `//article[contains(@class,'academy-quiz')][./h5[normalize-space()=${text(TEST.title)}]]`;
    await clickFound(member, By.xpath(`${quiz}//button[normalize-space()='Commencer']`), 30_000);
    await clickFound(member, By.xpath(`${quiz}//label[normalize-space()=${text(TEST.right)}]/input[@type='radio']`));
    await clickFound(member, By.xpath(`${quiz}//button[normalize-space()='Corriger mes réponses']`));
    await member.wait(async () => {
      const results = await member.findElements(By.xpath(`${quiz}//*[contains(@class,'academy-quiz-result')]`));
      return results[0] !== undefined && (await results[0].getText().catch(() => '')).includes('Résultat : 100 %.');
    }, 30_000);
    expect(await member.findElement(By.xpath(`${quiz}//*[contains(@class,'academy-quiz-result')]`)).getText()).toContain('Toutes les réponses sont justes.');
    await save(member, '17-member-test-passed');
    await expectAccessible(member, 'academy member-test-passed');

    // The screen shows the score only; the pass and the grant are the backend's.
    const academy = await (await backendSession(standIn!, DEMO_MEMBER)).rpc<{
      paths: Array<{ code: string; assessments: Array<{ code: string; passed: boolean }> }>;
      qualifications: Array<{ code: string; held: boolean }>;
    }>('get_my_academy');
    expect(academy.paths.find((entry) => entry.code === PATH.code)?.assessments).toMatchObject([{ code: TEST.code, passed: true }]);
    expect(academy.qualifications.find((entry) => entry.code === QUALIFICATION.code)).toMatchObject({ held: true });

    await memberLibraryShows((titles) => titles.includes(OPEN_TO_ALL) && titles.includes(RESTRICTED));
    await save(member, '18-member-library-granted');
    await clickFound(member, By.xpath(`//li[contains(@class,'library-entry')]//strong[normalize-space()=${text(RESTRICTED)}]`));
    await member.wait(async () => {
      const starts = await member.findElements(By.xpath("//button[normalize-space()='Commencer']"));
      if (starts[0]) await starts[0].click().catch(() => undefined);
      const parts = await member.findElements(By.css('.reader .reader-part'));
      return parts[0] ? (await parts[0].getText().catch(() => '')).includes('Seigneur aux trois yeux') : false;
    }, 30_000);
    await save(member, '19-member-reads');
    await member.findElement(By.xpath("//button[normalize-space()='Retourner à la bibliothèque']")).click();
  }, 180_000);

  it('revokes the member’s qualification: the member’s next load no longer lists the text', async () => {
    // The page loads the academy when it opens: the grant the member earned since shows once it is opened again.
    await admin.navigate().refresh();
    const panel = await showTab(admin, 'Attributions');
    await choose(panel, 'userId', `${DEMO_MEMBER.displayName} · ${DEMO_MEMBER.email}`);
    const grant = `//li[contains(@class,'academy-grant')][./strong[normalize-space()=${text(QUALIFICATION.name)}]]`;
    const held = await admin.wait(until.elementLocated(By.xpath(grant)), 30_000);
    expect(await held.findElement(By.css('.academy-grant-status')).getText()).toBe('Détenue');
    expect(await held.getText()).toContain('· automatic');
    await save(admin, '20-grants-held');

    await clickInView(admin, await button(held, 'Révoquer'));
    await admin.wait(until.alertIsPresent(), 10_000);
    const question = admin.switchTo().alert();
    expect(await question.getText()).toBe(`Révoquer « ${QUALIFICATION.name} » ?`);
    await question.accept();
    await succeeded(admin, 'Qualification révoquée.');
    await admin.wait(async () => {
      const rows = await admin.findElements(By.xpath(`${grant}//*[contains(@class,'academy-grant-status')]`));
      return rows[0] !== undefined && (await rows[0].getText().catch(() => '')) !== 'Détenue';
    }, 30_000);
    await saveFromTop(admin, '21-grants-revoked');

    await memberLibraryShows((titles) => titles.includes(OPEN_TO_ALL) && !titles.includes(RESTRICTED));
    await save(member, '22-member-library-revoked');
  }, 180_000);
});
