// Frames of the library view in the real window over libraries of 1,000, 10,000 and 50,000
// contents: no frame may last more than 50 ms while the member filters, searches and scrolls,
// whatever the size. Set up once: the demo member signs in against a throw-away stand-in (the
// session stays in the test keyring, the account is remembered). For each size, the account's
// cached library in the vault is replaced by a synthetic one, written as the client writes it.
// Each sample starts the window offline on that cache, opens the library and, with a frame monitor
// in the page, drives the filters, the search and the scrolling. The figures are the console lines
// "library frames …"; the bench timing itself only says how long a walk took.
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1280x900x24" npx vitest bench --run library-frames
// VORAMELINE_FRAME_WALKS sets the number of walks per size (3 by default), VORAMELINE_FRAME_SIZES
// the sizes (e.g. 10000; 1000,10000,50000 by default).

import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { By, Key, until, type WebDriver } from 'selenium-webdriver';
import { bench, describe } from 'vitest';
import { syntheticLibrary, type SyntheticLibrary } from './library-frames-data';
import { createCatalogueCache, LAST_ACCOUNT_KEY } from '../apps/client/content/catalogue-cache';
import type { WorkingContentEntry } from '../apps/client/content/catalogue';
import type { AccountSnapshot, DesktopCatalogueCacheRecord } from '../apps/client/host/records';
import { runStdio } from './stdio';
import { signInAsDemoMember } from './member';
import { forgetSessions, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn, type OpenedProgram } from './window';

const WALKS = Math.max(1, Number(process.env.VORAMELINE_FRAME_WALKS ?? 3));
const SIZES = (process.env.VORAMELINE_FRAME_SIZES ?? '1000,10000,50000').split(',').map(Number);
const LONG_FRAME_MS = 50;
const KEY_GAP_MS = 50;
// Long enough for the work a change starts (a render, the rows drawn after it) to land in its phase.
const SETTLE_MS = 600;
// After the list shows, the search indexes are built in idle slices: measured apart, before any input.
const IDLE_MS = 2_000;
// Wheel-like steps down the list, then a jump as when the scroll bar is dragged.
const SCROLL_STEPS = 40;
const SCROLL_STEP_PX = 600;

const sleep = (ms: number) => new Promise((wake) => setTimeout(wake, ms));

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`library frames skipped: ${unavailable}`);

// ---- setup: a remembered account whose cached library is the synthetic one ------------------

let dataDir = '';
let standIn: StandIn | null = null;
let window: OpenedProgram | null = null;
let member: { accountId: string; template: WorkingContentEntry | undefined } | null = null;
let cleaned = false;

function cleanUp() {
  if (cleaned) return;
  cleaned = true;
  if (dataDir !== '') rmSync(dataDir, { recursive: true, force: true });
  // The session outlives the data folder; the next suites expect a signed-out first face.
  forgetSessions();
}

async function tearDown() {
  await window?.close();
  window = null;
  await standIn?.stop();
  standIn = null;
  cleanUp();
}

function answerOf<T>(answer: { ok: unknown } | { err: unknown }, what: string): T {
  if ('err' in answer) throw new Error(`${what}: ${JSON.stringify(answer.err)}`);
  return answer.ok as T;
}

/** Signs the demo member in on a fresh folder and leaves the stand-in's library in the vault. */
async function rememberMember(): Promise<{ accountId: string; template: WorkingContentEntry | undefined }> {
  dataDir = mkdtempSync(join(tmpdir(), 'vm-bench-library-'));
  standIn = await startStandIn();
  window = await openProgramOn(dataDir);
  const driver = window.driver;
  await signInAsDemoMember(driver);
  await driver.executeScript("location.hash = '#/library'");
  await driver.wait(until.elementLocated(By.css('.library-entry')), 30_000);
  // Synced favourites: the account is prepared in the vault and the live library has been built.
  await driver.wait(until.elementTextIs(driver.findElement(By.css('.favorites-status')), 'Synchronisés avec ton compte'), 30_000);
  const accountId = String(await driver.executeScript(`return localStorage.getItem(${JSON.stringify(LAST_ACCOUNT_KEY)}) ?? ''`));
  if (accountId === '') throw new Error('the window did not remember the account');
  await window.close();
  window = null;
  await standIn.stop();
  standIn = null;

  const [loaded] = runStdio(dataDir, [{ cmd: 'desktop_load_account_data', args: { request: { accountId } } }]);
  const snapshot = answerOf<AccountSnapshot>(loaded!, 'loading the account');
  if (!snapshot.personalData) throw new Error('the account was not prepared in the vault');
  const live = snapshot.catalogueCache ? (JSON.parse(snapshot.catalogueCache.catalogueJson) as { contents: WorkingContentEntry[] }) : null;
  return { accountId, template: live?.contents[0] };
}

/** The record the client's own cache writes for this library, sent through the vault command it uses. */
async function replaceCachedLibrary(accountId: string, made: SyntheticLibrary) {
  let record: DesktopCatalogueCacheRecord | null = null;
  const cache = createCatalogueCache({
    store: null,
    local: null,
    vault: {
      adapter: {
        loadAccount: () => Promise.reject(new Error('not read here')),
        replaceCatalogueCache: async (_id, written) => void (record = written),
      },
    },
  });
  await cache.save(accountId, made.part, made.categories);
  if (record === null) throw new Error('the client cache wrote nothing');
  const written: DesktopCatalogueCacheRecord = record;
  // Tens of MiB through the vault: minutes on a loaded machine.
  const [replaced, loaded] = runStdio(
    dataDir,
    [
      { cmd: 'desktop_replace_catalogue_cache', args: { request: { accountId, cache: written } } },
      { cmd: 'desktop_load_account_data', args: { request: { accountId } } },
    ],
    600_000,
  );
  answerOf(replaced!, 'replacing the cached library');
  const kept = answerOf<AccountSnapshot>(loaded!, 'reading the cached library back').catalogueCache;
  if (kept?.catalogueJson !== written.catalogueJson) throw new Error('the vault did not keep the synthetic library');
  console.log(
    `library frames: cached library of ${made.part.contents.length} contents, ${made.part.compositions.length} practices, ` +
      `${made.categories.length} categories (${(written.catalogueJson.length / 1_048_576).toFixed(1)} MiB of JSON)`,
  );
}

if (!unavailable) {
  try {
    member = await rememberMember();
    const { template } = member;
    console.log(
      template
        ? `library frames: synthetic contents modelled on « ${template.title} », as the program cached it (fields: ${Object.keys(template).join(', ')})`
        : 'library frames: the stand-in left no cached content; the synthetic contents follow the client types only',
    );
  } catch (failure) {
    await tearDown().catch(() => undefined);
    throw failure;
  }
}
// A crash between samples still leaves the keyring and the temporary folder as they were found.
process.once('exit', cleanUp);

// ---- the frame monitor ----------------------------------------------------------------------

// Each frame's start and end (requestAnimationFrame times), phase marks on the same clock, and the
// long tasks where the engine reports them.
const INSTALL_MONITOR = `
  const monitor = (window.__frames = {
    frames: [], marks: [], tasks: [], events: [], longTaskSupported: false, idleCallbacks: typeof requestIdleCallback === 'function',
  });
  let last = -1;
  const tick = (time) => {
    if (last >= 0) monitor.frames.push([last, time]);
    last = time;
    requestAnimationFrame(tick);
  };
  requestAnimationFrame(tick);
  const types = (typeof PerformanceObserver === 'function' && PerformanceObserver.supportedEntryTypes) || [];
  if (types.includes('longtask')) {
    new PerformanceObserver((list) => {
      for (const entry of list.getEntries()) monitor.tasks.push([entry.startTime, entry.duration]);
    }).observe({ type: 'longtask', buffered: false });
    monitor.longTaskSupported = true;
  }
  // Script time of an input: from its dispatch to the next task, which runs once the handlers and
  // the render they scheduled (a microtask) are done. Style, layout and paint come after.
  const channel = new MessageChannel();
  const pending = [];
  channel.port1.onmessage = () => {
    const [type, start] = pending.shift();
    monitor.events.push([type, start, performance.now() - start]);
  };
  for (const type of ['input', 'change', 'click']) {
    document.addEventListener(type, () => {
      pending.push([type, performance.now()]);
      channel.port2.postMessage(0);
    }, true);
  }`;

interface MonitorData {
  frames: [number, number][];
  marks: [string, number][];
  tasks: [number, number][];
  /** Type, start and script time of each input, click and change. */
  events: [string, number, number][];
  longTaskSupported: boolean;
  /** Whether the view's search index is built in idle callbacks (else in slices right after each frame). */
  idleCallbacks: boolean;
}

const mark = (driver: WebDriver, phase: string) =>
  driver.executeScript(`window.__frames.marks.push([arguments[0], performance.now()])`, phase);

// Lets the frames of what was just done finish before the next phase starts.
async function settle(driver: WebDriver) {
  await sleep(SETTLE_MS);
  await driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));',
  );
}

interface PhaseFigures {
  frames: number;
  longest: number;
  over: number;
  /** Each long frame: its start since the phase began and its length (ms), for finding what held it. */
  longAt: [number, number][];
  longTasks: number;
  longestTask: number;
  /** The longest script time of an input in the phase (ms). */
  longestScript: number;
}

function figuresOf(data: MonitorData): Map<string, PhaseFigures> {
  const figures = new Map<string, PhaseFigures>();
  data.marks.forEach(([phase, from], i) => {
    if (phase === 'end') return;
    const to = data.marks[i + 1]?.[1] ?? Infinity;
    const durations = data.frames.filter(([, end]) => end >= from && end < to).map(([start, end]) => [start, end - start] as const);
    const tasks = data.tasks.filter(([start]) => start >= from && start < to).map(([, duration]) => duration);
    const scripts = data.events.filter(([, start]) => start >= from && start < to).map(([, , duration]) => duration);
    const long = durations.filter(([, duration]) => duration > LONG_FRAME_MS);
    figures.set(phase, {
      frames: durations.length,
      longest: Math.max(0, ...durations.map(([, duration]) => duration)),
      over: long.length,
      longAt: long.map(([start, duration]) => [Math.round(start - from), Math.round(duration)]),
      longTasks: tasks.length,
      longestTask: Math.max(0, ...tasks),
      longestScript: Math.max(0, ...scripts),
    });
  });
  return figures;
}

// ---- one walk ---------------------------------------------------------------------------------

const select = (driver: WebDriver, label: string, value: string) =>
  driver.findElement(By.css(`select[aria-label="${label}"] option[value="${value}"]`)).click();
// The main list's rows in the page, and the furthest one's place in the whole list.
const drawnRows = async (driver: WebDriver): Promise<{ rows: number; furthest: number }> =>
  (await driver.executeScript(
    "const rows = [...document.querySelectorAll('.library > .library-list > .library-entry')];" +
      "return { rows: rows.length, furthest: Math.max(0, ...rows.map((row) => Number(row.getAttribute('aria-posinset')))) };",
  )) as { rows: number; furthest: number };

async function walk(driver: WebDriver, made: SyntheticLibrary): Promise<MonitorData> {
  // A large cached library takes a while to come out of the vault, more so on a loaded machine.
  await driver.wait(until.elementLocated(By.css('.space')), 300_000);
  await driver.executeScript("location.hash = '#/library'");
  await driver.wait(until.elementLocated(By.css('.library-entry')), 300_000);
  // The synthetic library, not a live one: the stand-in is down, so the window is offline.
  const official = await driver.findElement(By.css('.counts dd')).getText();
  if (official !== String(made.part.contents.length)) throw new Error(`the window shows ${official} official contents`);

  await driver.executeScript(INSTALL_MONITOR);
  await mark(driver, 'idle after the list shows');
  await sleep(IDLE_MS);

  // What the driver's own commands cost the page, with nothing changing.
  await mark(driver, 'driver queries only');
  for (let i = 0; i < 10; i++) {
    await driver.findElement(By.css('.counts dd')).getText();
    await sleep(KEY_GAP_MS);
  }
  await settle(driver);

  // The driver's keystrokes into a field of ours, outside the view: what typing costs the page
  // when the view has nothing to do.
  await driver.executeScript(
    "const field = document.createElement('input'); field.id = 'frames-probe'; field.style.cssText = 'position:fixed;top:0;right:0;z-index:9';" +
      'document.body.append(field);',
  );
  const probe = await driver.findElement(By.id('frames-probe'));
  await mark(driver, 'driver typing outside the view');
  for (const letter of 'abcdefghij') {
    await probe.sendKeys(letter);
    await sleep(KEY_GAP_MS);
  }
  await settle(driver);
  await driver.executeScript("document.getElementById('frames-probe').remove()");

  for (const filter of made.filters) {
    await mark(driver, `type filter ${filter}`);
    await select(driver, 'Type de contenu', filter);
    await settle(driver);
  }

  await mark(driver, 'open the search');
  await driver.findElement(By.xpath("//div[contains(@class,'library-tools')]/button[normalize-space()='Rechercher']")).click();
  const field = await driver.wait(until.elementLocated(By.css('input[type=search]')), 10_000);
  await settle(driver);

  await mark(driver, `type "${made.query}" (titles)`);
  for (const letter of made.query) {
    await field.sendKeys(letter);
    await sleep(KEY_GAP_MS);
  }
  await settle(driver);

  await mark(driver, 'scope: contents');
  await select(driver, 'Portée de la recherche', 'content');
  await settle(driver);

  // Back and forth: what the first switch paid once, the second does not pay again.
  await mark(driver, 'scope: titles, then contents again');
  await select(driver, 'Portée de la recherche', 'title');
  await settle(driver);
  await select(driver, 'Portée de la recherche', 'content');
  await settle(driver);

  await mark(driver, 'clear the query');
  await field.sendKeys(Key.chord(Key.CONTROL, 'a'), Key.BACK_SPACE);
  await driver.wait(async () => (await field.getAttribute('value')) === '', 5_000);
  await settle(driver);

  await mark(driver, `scroll down ${SCROLL_STEPS} steps`);
  for (let step = 0; step < SCROLL_STEPS; step++) {
    await driver.executeScript(`document.scrollingElement.scrollBy(0, ${SCROLL_STEP_PX})`);
    await sleep(KEY_GAP_MS);
  }
  const scrolled = await drawnRows(driver);
  await settle(driver);

  await mark(driver, 'jump halfway down the page');
  await driver.executeScript('document.scrollingElement.scrollTo(0, document.scrollingElement.scrollHeight / 2)');
  await settle(driver);
  const jumped = await drawnRows(driver);
  await mark(driver, 'end');
  const components = await driver.findElements(By.css('.library-components .library-entry'));
  console.log(
    `library frames: ${scrolled.rows} rows of the list drawn after scrolling (down to row ${scrolled.furthest}), ` +
      `${jumped.rows} after the jump (down to row ${jumped.furthest}), ${components.length} components drawn below it`,
  );
  return (await driver.executeScript('return window.__frames')) as MonitorData;
}

// ---- the figures, per phase over every walk ----------------------------------------------------

interface SizeTotals {
  walks: number;
  phases: Map<string, { longest: number; over: number; frames: number }>;
}
const totals = new Map<number, SizeTotals>();
let walks = 0;
let longTaskSupported = false;
let idleCallbacks = false;

function report(size: number, figures: Map<string, PhaseFigures>) {
  const ofSize = totals.get(size) ?? { walks: 0, phases: new Map() };
  totals.set(size, ofSize);
  ofSize.walks += 1;
  for (const [phase, f] of figures) {
    const total = ofSize.phases.get(phase) ?? { longest: 0, over: 0, frames: 0 };
    ofSize.phases.set(phase, { longest: Math.max(total.longest, f.longest), over: total.over + f.over, frames: total.frames + f.frames });
    const tasks = longTaskSupported ? `, ${f.longTasks} long tasks (longest ${f.longestTask.toFixed(0)} ms)` : '';
    const script = f.longestScript > 0 ? `, input script up to ${f.longestScript.toFixed(0)} ms` : '';
    const where = f.longAt.length > 0 ? ` [at ms+duration: ${f.longAt.map(([at, length]) => `${at}+${length}`).join(' ')}]` : '';
    console.log(
      `library frames, ${size} contents, walk ${ofSize.walks}: ${phase}: longest ${f.longest.toFixed(1)} ms, ${f.over} over ${LONG_FRAME_MS} ms of ${f.frames}${script}${tasks}${where}`,
    );
  }
}

function summary() {
  console.log(
    `library frames: long tasks ${longTaskSupported ? 'reported' : 'not reported by this engine (no "longtask" entry type)'}; ` +
      `requestIdleCallback ${idleCallbacks ? 'present' : 'absent (the view indexes in slices right after each frame)'}`,
  );
  for (const [size, { walks: count, phases }] of totals) {
    for (const [phase, total] of phases) {
      console.log(
        `library frames, ${size} contents, all ${count} walks: ${phase}: longest ${total.longest.toFixed(1)} ms, ` +
          `${total.over} frame${total.over === 1 ? '' : 's'} over ${LONG_FRAME_MS} ms of ${total.frames}`,
      );
    }
  }
}

describe.skipIf(unavailable !== null)('library view in the window', () => {
  // Benchmarks run no hooks: a size's first walk puts its library in the vault, the last walk of
  // all tears the setup down (exact counts: no time targets).
  for (const size of SIZES) {
    let library: SyntheticLibrary | null = null;
    bench(
      `${size} contents: start offline, filter, search, scroll`,
      async () => {
        if (cleaned) throw new Error('the setup is gone: an earlier walk failed');
        try {
          if (library === null) {
            library = syntheticLibrary(member!.template, size);
            await replaceCachedLibrary(member!.accountId, library);
          }
          window = await openProgramOn(dataDir);
          const data = await walk(window.driver, library);
          longTaskSupported = data.longTaskSupported;
          idleCallbacks = data.idleCallbacks;
          walks += 1;
          report(size, figuresOf(data));
          await window.close();
          window = null;
        } catch (failure) {
          await tearDown().catch(() => undefined);
          throw failure;
        }
        if (walks === WALKS * SIZES.length) {
          summary();
          await tearDown();
        }
      },
      { iterations: WALKS, warmupIterations: 0, time: 0, warmupTime: 0 },
    );
  }
});
