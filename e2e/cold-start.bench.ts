// Cold start to the cached library: each sample starts the program on a data folder where the demo
// member is signed in and the library is cached, and stops when the library list, with the seeded
// entries, reaches the screen. Two figures per start, with their breakdown, printed at the end
// (and written to artifacts/cold-start.json):
//   start → list   from the session request (WebKitWebDriver spawns the program then) to the first
//                  frame with the list, on the wall clock shared by this process and the page;
//   page → list    the page's own part: performance.now() at that frame, from its navigation start.
// The gap between the two is the program's start before its page, WebDriver's included.
// Vitest's own table times the whole cycle (start, list, quit).
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a -s "-screen 0 1280x900x24" npm run bench
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until } from 'selenium-webdriver';
import { bench, describe } from 'vitest';
import { openLibrary, signInAsDemoMember } from './member';
import { forgetSessions, startStandIn, standInUnavailable, type StandIn } from './standin';
import { openProgramOn } from './window';

const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');
const SEEDED = ['Gāyatrī mantra', 'Śānti mantra : pūrṇam adaḥ', 'Śānti mantra : saha nāv avatu', 'Bhagavad-gītā 2.47'];
const GOAL_MS = 1500;

interface PageMarks {
  origin: number; // performance.timeOrigin: the page's navigation start on the wall clock (it agreed with Date.now() within 1 ms here)
  hashSetAt: number; // when this script ran and asked for the library
  spaceShown: boolean; // whether the member's space was already on screen then (the figure then waited for WebDriver)
  inDocument: number;
  painted: number;
  paintedWall: number; // Date.now() at that frame, on the wall clock this process reads too
}

// Runs as soon as the session opens (the page is still on its loading face, ~0.07 s in): asks for
// the library through the hash, as a start on "#/library" would, then watches the document and
// answers at the first animation frame after the seeded titles are listed.
const MARK_LIBRARY = `
  const seeded = arguments[0], done = arguments[arguments.length - 1];
  const hashSetAt = performance.now();
  const spaceShown = document.querySelector('.space') !== null;
  if (location.hash !== '#/library') location.hash = '#/library';
  const listed = () => {
    const titles = Array.from(document.querySelectorAll('.library-list li strong'), (title) => title.textContent);
    return seeded.every((title) => titles.includes(title));
  };
  const finish = () => {
    const inDocument = performance.now();
    requestAnimationFrame(() => done({ origin: performance.timeOrigin, hashSetAt, spaceShown, inDocument, painted: performance.now(), paintedWall: Date.now() }));
  };
  if (listed()) finish();
  else {
    const watcher = new MutationObserver(() => { if (listed()) { watcher.disconnect(); finish(); } });
    watcher.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  }`;

interface Sample {
  startToList: number;
  pageToList: number;
  pageToDocument: number;
  beforePage: number;
  sessionOpen: number;
  driverInPage: number;
  waitedForDriver: boolean;
}

const unavailable = await standInUnavailable();
if (unavailable) console.warn(`cold start benchmark skipped: ${unavailable}`);

let standIn: StandIn | null = null;
let dataDir = '';

// Signs the member in once and lets the library be cached in the folder.
async function prepare(folder: string) {
  const window = await openProgramOn(folder);
  try {
    const driver = window.driver;
    await signInAsDemoMember(driver);
    await openLibrary(driver);
  } finally {
    await window.close();
  }
}

// Benchmarks run no hooks, afterAll included: the last sample, or the first failure, calls this.
let cleanedUp = false;
async function cleanUp() {
  if (cleanedUp) return;
  cleanedUp = true;
  try {
    await standIn?.stop();
  } finally {
    if (dataDir !== '') rmSync(dataDir, { recursive: true, force: true });
    // The next suites expect a keyring without a program session.
    forgetSessions();
  }
}

if (!unavailable) {
  try {
    standIn = await startStandIn();
    dataDir = mkdtempSync(join(tmpdir(), 'vm-bench-cold-'));
    await prepare(dataDir);
  } catch (error) {
    await cleanUp();
    throw error;
  }
}

async function coldStart(into: Sample[]) {
  const window = await openProgramOn(dataDir);
  const sessionAt = Date.now();
  try {
    const marks = (await window.driver.executeAsyncScript(MARK_LIBRARY, SEEDED)) as PageMarks;
    into.push({
      startToList: marks.paintedWall - window.requestedAt,
      pageToList: marks.painted,
      pageToDocument: marks.inDocument,
      beforePage: marks.origin - window.requestedAt,
      sessionOpen: sessionAt - window.requestedAt,
      driverInPage: marks.hashSetAt,
      waitedForDriver: marks.spaceShown,
    });
  } finally {
    await window.close();
  }
}

function summary(samples: Sample[]) {
  const stats = (pick: (sample: Sample) => number) => {
    const values = samples.map(pick).sort((a, b) => a - b);
    const middle = values.length >> 1;
    const median = values.length % 2 ? values[middle]! : (values[middle - 1]! + values[middle]!) / 2;
    const round = (ms: number) => Math.round(ms);
    return { median: round(median), mean: round(values.reduce((a, b) => a + b, 0) / values.length), min: round(values[0]!), max: round(values.at(-1)!) };
  };
  return {
    samples: samples.length,
    'start → list on screen (ms)': stats((s) => s.startToList),
    'page → list on screen (ms)': stats((s) => s.pageToList),
    'page → list in the document (ms)': stats((s) => s.pageToDocument),
    'start → page navigation (ms)': stats((s) => s.beforePage),
    'start → session open (ms)': stats((s) => s.sessionOpen),
    'page → first WebDriver script (ms)': stats((s) => s.driverInPage),
    'starts where the library waited for WebDriver': samples.filter((s) => s.waitedForDriver).length,
  };
}

const ITERATIONS = 10;
const online: Sample[] = [];
const offline: Sample[] = [];

function report() {
  const figures = { goalMs: GOAL_MS, 'backend up': summary(online), 'backend down': summary(offline) };
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'cold-start.json'), JSON.stringify({ figures, online, offline }, null, 2) + '\n');
  console.log(JSON.stringify(figures, null, 2));
}

const sampling = (into: Sample[], last: boolean) => async () => {
  try {
    await coldStart(into);
  } catch (error) {
    await cleanUp();
    throw error;
  }
  if (last && into.length === ITERATIONS) {
    await cleanUp();
    report();
  }
};

// Exactly ITERATIONS samples each (no warm-up: every start is a cold one).
const options = { iterations: ITERATIONS, time: 0, warmupIterations: 0, warmupTime: 0 };

describe.skipIf(unavailable !== null)('cold start to the cached library', () => {
  bench('backend up', sampling(online, false), options);
  // The stand-in stops before these samples: the library comes from the cache alone.
  bench('backend down', sampling(offline, true), {
    ...options,
    setup: async () => {
      await standIn?.stop();
    },
  });
});
