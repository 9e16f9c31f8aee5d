// Archives through the member's personal import in the real window, against the local stand-in.
// Each sample imports a hostile archive (about 1 MiB whose only image declares 1,000 bytes but
// inflates to 1 GiB) and then a large honest one (a page and 20 images, 45 MiB packed, 90 MiB
// unpacked). Measured inside the page: the time from the file choice to the refusal notice, the
// honest import's time to its success notice, and the longest pause of the page's main thread
// while that import runs (a 10 ms timer that keeps firing shows the window keeps answering).
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a npx vitest bench --run archive-import
// The figures are printed at the end and left in artifacts/archive-import.json.
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { deflateSync, Deflate, zipSync } from 'fflate';
import { By, type WebDriver } from 'selenium-webdriver';
import { bench, describe } from 'vitest';
import { openLibrary, signInAsDemoMember } from './member';
import { forgetSessions, startStandIn, standInUnavailable } from './standin';
import { openProgramOn } from './window';

const SAMPLES = 5;
const REFUSAL = 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.';
const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');

/** A ZIP of stored-as-given entries: `packed` is the DEFLATE stream, `size` what the headers declare. */
function zipOf(entries: { name: string; packed: Uint8Array; size: number; crc: number }[]): Uint8Array {
  const parts: Uint8Array[] = [];
  const central: Uint8Array[] = [];
  let offset = 0;
  for (const entry of entries) {
    const name = new TextEncoder().encode(entry.name);
    const header = (signature: number, length: number, fields: (view: DataView) => void): Uint8Array => {
      const bytes = new Uint8Array(length + name.length);
      const view = new DataView(bytes.buffer);
      view.setUint32(0, signature, true);
      fields(view);
      return bytes;
    };
    const common = (view: DataView, at: number) => {
      view.setUint16(at, 20, true);
      view.setUint16(at + 4, 8, true);
      view.setUint32(at + 10, entry.crc, true);
      view.setUint32(at + 14, entry.packed.length, true);
      view.setUint32(at + 18, entry.size, true);
      view.setUint16(at + 22, name.length, true);
    };
    const local = header(0x04034b50, 30, (view) => common(view, 4));
    local.set(name, 30);
    const record = header(0x02014b50, 46, (view) => {
      common(view, 6);
      view.setUint32(42, offset, true);
    });
    record.set(name, 46);
    parts.push(local, entry.packed);
    central.push(record);
    offset += local.length + entry.packed.length;
  }
  const directorySize = central.reduce((sum, part) => sum + part.length, 0);
  const end = new Uint8Array(22);
  const view = new DataView(end.buffer);
  view.setUint32(0, 0x06054b50, true);
  view.setUint16(8, entries.length, true);
  view.setUint16(10, entries.length, true);
  view.setUint32(12, directorySize, true);
  view.setUint32(16, offset, true);
  return Buffer.concat([...parts, ...central, end]);
}

function hostileArchive(): Uint8Array {
  const chunks: Uint8Array[] = [];
  const stream = new Deflate({ level: 9 }, (chunk) => chunks.push(chunk));
  const zeros = new Uint8Array(16 * 1_048_576);
  for (let i = 0; i < 64; i += 1) stream.push(zeros, i === 63);
  const page = new TextEncoder().encode('<html><body><p>Texte</p></body></html>');
  return zipOf([
    { name: 'page.html', packed: deflateSync(page), size: page.length, crc: 0 },
    { name: 'image.png', packed: Buffer.concat(chunks), size: 1_000, crc: 0 },
  ]);
}

function honestArchive(): Uint8Array {
  const files: Record<string, Uint8Array> = {};
  let html = '<html><body><h1>Grand texte</h1>';
  for (let i = 0; i < 20; i += 1) {
    // Four bits of noise per byte: it packs to about half, and inflating it is real work.
    files[`images/image${i}.png`] = new Uint8Array(4_500_000).map(() => Math.floor(Math.random() * 16));
    html += `<p>Paragraphe ${i}</p><p><img src="images/image${i}.png"></p>`;
  }
  files['page.html'] = new TextEncoder().encode(`${html}</body></html>`);
  return zipSync(files, { level: 6 });
}

// In the page: a 10 ms timer noting its longest gap, the moment a file is chosen, and the moment
// the notice shows the awaited text.
const WATCH = `
  const [expected] = arguments;
  const input = document.querySelector('.library input[type=file]');
  const watch = (window.__archiveWatch = { chosenAt: 0, noticeAt: 0, worst: 0 });
  let last = performance.now();
  const tick = () => { const now = performance.now(); watch.worst = Math.max(watch.worst, now - last); last = now; if (!watch.noticeAt) setTimeout(tick, 10); };
  setTimeout(tick, 10);
  input.addEventListener('change', () => { watch.chosenAt = performance.now(); last = watch.chosenAt; watch.worst = 0; }, { once: true });
  const observer = new MutationObserver(() => {
    const notice = document.querySelector('.notification');
    if (watch.chosenAt && notice && notice.textContent.includes(expected)) { watch.noticeAt = performance.now(); observer.disconnect(); }
  });
  observer.observe(document.body, { subtree: true, childList: true, characterData: true });`;

interface Watched {
  took: number;
  worst: number;
}

async function importWatched(driver: WebDriver, path: string, expected: string): Promise<Watched> {
  await driver.executeScript(WATCH, expected);
  const input = await driver.findElement(By.css('.library input[type=file]'));
  await driver.executeScript('arguments[0].hidden = false', input);
  await input.sendKeys(path);
  await driver.wait(async () => (await driver.executeScript('return window.__archiveWatch.noticeAt')) !== 0, 120_000);
  const watch = (await driver.executeScript('return window.__archiveWatch')) as { chosenAt: number; noticeAt: number; worst: number };
  return { took: watch.noticeAt - watch.chosenAt, worst: watch.worst };
}

const unavailable = await standInUnavailable();
if (unavailable) throw new Error(`the archive benchmark needs the local stand-in: ${unavailable}`);
const folder = mkdtempSync(join(tmpdir(), 'vm-bench-archives-'));
const hostilePath = join(folder, 'hostile.zip');
const honestPath = join(folder, 'grand-texte.zip');
writeFileSync(hostilePath, hostileArchive());
writeFileSync(honestPath, honestArchive());
const standIn = await startStandIn();
const window = await openProgramOn(join(folder, 'data'));
await signInAsDemoMember(window.driver);
await openLibrary(window.driver);

const refusals: Watched[] = [];
const imports: Watched[] = [];
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

async function finish(): Promise<void> {
  const figures = {
    hostileRefusalMs: refusals.map((sample) => Math.round(sample.took)),
    hostileLongestPauseMs: refusals.map((sample) => Math.round(sample.worst)),
    honestImportMs: imports.map((sample) => Math.round(sample.took)),
    honestLongestPauseMs: imports.map((sample) => Math.round(sample.worst)),
  };
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'archive-import.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(
    `hostile archive refused in ${median(figures.hostileRefusalMs)} ms (median), longest main-thread pause ${median(figures.hostileLongestPauseMs)} ms; ` +
      `honest 45 MiB archive imported in ${median(figures.honestImportMs)} ms, longest main-thread pause ${median(figures.honestLongestPauseMs)} ms`,
    figures,
  );
  await window.close();
  await standIn.stop();
  forgetSessions();
  rmSync(folder, { recursive: true, force: true });
}

// Benchmarks run no hooks: the last sample cleans up.
describe('archives in the window', () => {
  bench(
    'hostile 1 MiB archive refused, then a 45 MiB archive imported',
    async () => {
      refusals.push(await importWatched(window.driver, hostilePath, REFUSAL));
      imports.push(await importWatched(window.driver, honestPath, 'document personnel importé'));
      if (refusals.length === SAMPLES + 1) await finish();
    },
    { iterations: SAMPLES, warmupIterations: 1, time: 0, warmupTime: 0 },
  );
});
