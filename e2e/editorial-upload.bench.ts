// A 200 MB recording saved with a draft through the editorial page of the real window, against the
// local stand-in, beside the same file uploaded straight to the stand-in from here, measured in the
// same run: as one request (its raw speed) and in the page's 6 MiB resumable pieces (the raw speed
// of the protocol the page must speak, since the hosted storage takes large files only in pieces of
// that size). Measured: the page's upload time (its progress bar's first and last moves), the whole
// save (digest, upload, save call, to the "Terminé" notice), the throughput ratios page / raw and
// page / raw in pieces, and the peak resident memory of the window's web process above its level
// before the save. Per piece, from the gateway's log: its handler's time (the piece's bytes received
// and stored) and the turnaround outside it (from one piece's answer to the next one's arrival: the
// sender's own time per piece), for the raw pieces and the page's.
//   cd e2e && ../scripts/with-keyring.sh xvfb-run -a npx vitest bench --run editorial-upload
// The figures are printed at the end and left in artifacts/editorial-upload.json.
import { randomUUID } from 'node:crypto';
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync, openSync, writeSync, closeSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { By, until, type WebDriver } from 'selenium-webdriver';
import { bench, describe } from 'vitest';
import { backendSession } from './backend-calls';
import { clickFound, DEMO_EDITOR, signInAs } from './member';
import { forgetSessions, startStandIn, standInUnavailable } from './standin';
import { openProgramOn } from './window';

const SAMPLES = 3;
const SIZE = 200_000_000;
const artifacts = resolve(import.meta.dirname, process.env.VORAMELINE_ARTIFACTS ?? 'artifacts');

function writeRecording(path: string): void {
  const descriptor = openSync(path, 'w');
  const chunk = Buffer.alloc(4 * 1_048_576);
  for (let written = 0; written < SIZE; written += chunk.length) {
    for (let i = 0; i < chunk.length; i += 4) chunk.writeUInt32LE((Math.random() * 0xffffffff) >>> 0, i);
    writeSync(descriptor, chunk, 0, Math.min(chunk.length, SIZE - written));
  }
  closeSync(descriptor);
}

/** Resident memory of the window's web processes, in bytes. */
function webProcessResident(): number {
  let total = 0;
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const status = readFileSync(`/proc/${entry}/status`, 'utf8');
      if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
      total += Number(/^VmRSS:\s+(\d+) kB/m.exec(status)?.[1] ?? 0) * 1024;
    } catch {
      // gone meanwhile
    }
  }
  return total;
}

// In the page: when the progress bar first moves and when it is full, and when the save's notice shows.
const WATCH = `
  const watch = (window.__uploadWatch = { firstProgressAt: 0, fullAt: 0, doneAt: 0 });
  const observer = new MutationObserver(() => {
    const bar = document.querySelector('progress.editorial-upload');
    const now = performance.now();
    if (bar && bar.value > 0 && !watch.firstProgressAt) watch.firstProgressAt = now;
    if (bar && bar.max > 0 && bar.value >= bar.max && !watch.fullAt) watch.fullAt = now;
    if (!watch.doneAt && [...document.querySelectorAll('.toast-done')].some((t) => t.textContent.includes('enregistré sur le serveur'))) {
      watch.doneAt = now; observer.disconnect();
    }
  });
  observer.observe(document.body, { subtree: true, childList: true, attributes: true, characterData: true });
  return performance.now();`;

const unavailable = await standInUnavailable();
if (unavailable) throw new Error(`the upload benchmark needs the local stand-in: ${unavailable}`);
const folder = mkdtempSync(join(tmpdir(), 'vm-bench-upload-'));
const recording = join(folder, 'grand-enregistrement.mp3');
writeRecording(recording);
const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)] as number;

// A piece answered by the gateway: when, and how long its handler ran.
interface AnsweredPiece {
  upload: string;
  answeredAt: number;
  handlerMs: number;
}
let answeredPieces: AnsweredPiece[] = [];
const PIECE_LINE = /^PATCH \/storage\/v1\/upload\/resumable\/(\S+) 204 ([\d.]+)ms/;
const standIn = await startStandIn({
  log: (line) => {
    const piece = PIECE_LINE.exec(line);
    if (piece) answeredPieces.push({ upload: piece[1]!, answeredAt: performance.now(), handlerMs: Number(piece[2]) });
  },
});
/** The pieces answered since the last call: medians of their handler time and of the turnaround before each. */
function answeredSinceLast(): PieceTimes {
  const pieces = answeredPieces;
  answeredPieces = [];
  const turnarounds = pieces.slice(1).flatMap((piece, i) => {
    const previous = pieces[i]!;
    return previous.upload === piece.upload ? [piece.answeredAt - piece.handlerMs - previous.answeredAt] : [];
  });
  const round = (ms: number) => Math.round(ms * 10) / 10;
  return { handlerMs: round(median(pieces.map((piece) => piece.handlerMs))), turnaroundMs: round(median(turnarounds)) };
}
const window = await openProgramOn(join(folder, 'data'));
const driver: WebDriver = window.driver;
await signInAs(driver, DEMO_EDITOR);
const editor = await backendSession(standIn, DEMO_EDITOR);

interface PieceTimes {
  handlerMs: number;
  turnaroundMs: number;
}
interface Sample {
  rawMs: number;
  rawPiecesMs: number;
  rawPiece: PieceTimes;
  pagePiece: PieceTimes;
  pageUploadMs: number;
  pageSaveMs: number;
  peakMemoryBytes: number;
}
const samples: Sample[] = [];

async function pageSave(): Promise<Omit<Sample, 'rawMs' | 'rawPiecesMs' | 'rawPiece' | 'pagePiece'>> {
  await driver.get('app://localhost/admin');
  await clickFound(driver, By.xpath("//button[normalize-space()='Nouveau contenu']"), 30_000);
  const form = await driver.wait(until.elementLocated(By.css('.editorial-form')), 10_000);
  await form.findElement(By.css('input[name=title]')).sendKeys('Grand enregistrement');
  await form.findElement(By.css('textarea[name=description]')).sendKeys('Une récitation complète.');
  const input = await form.findElement(By.css('input[type=file][name=media]'));
  await driver.executeScript("arguments[0].hidden = false; arguments[0].style.display = 'block'", input);
  await input.sendKeys(recording);
  await driver.wait(until.elementLocated(By.css('.editorial-resource')), 10_000);
  const primary = await driver.findElements(By.xpath("//li[contains(@class,'editorial-resource')][not(@data-primary)]//button[normalize-space()='Principale']"));
  if (primary[0]) await primary[0].click();

  const baseline = webProcessResident();
  let peak = baseline;
  const sampler = setInterval(() => (peak = Math.max(peak, webProcessResident())), 100);
  const clickedAt = (await driver.executeScript(WATCH)) as number;
  await driver.findElement(By.xpath("//button[normalize-space()='Enregistrer le brouillon']")).click();
  try {
    await driver.wait(async () => {
      if ((await driver.findElements(By.css('.toast-error'))).length > 0) throw new Error(await driver.findElement(By.css('.toast-error')).getText());
      return ((await driver.executeScript('return window.__uploadWatch.doneAt')) as number) > 0;
    }, 600_000);
  } finally {
    clearInterval(sampler);
  }
  const watch = (await driver.executeScript('return window.__uploadWatch')) as { firstProgressAt: number; fullAt: number; doneAt: number };
  return { pageUploadMs: watch.fullAt - watch.firstProgressAt, pageSaveMs: watch.doneAt - clickedAt, peakMemoryBytes: peak - baseline };
}

const PIECE_BYTES = 6 * 1024 * 1024;

async function rawUpload(inPieces: boolean): Promise<number> {
  const path = `drafts/${editor.userId}/${randomUUID()}/raw/${randomUUID()}.mp3`;
  const started = performance.now();
  if (inPieces) await editor.uploadInPieces(path, recording, 'audio/mpeg', PIECE_BYTES);
  else await editor.upload(path, recording, 'audio/mpeg');
  return performance.now() - started;
}

async function finish(): Promise<void> {
  const megabytesPerSecond = (ms: number) => Math.round((SIZE / 1e6 / (ms / 1000)) * 10) / 10;
  const figures = {
    rawMBps: samples.map((s) => megabytesPerSecond(s.rawMs)),
    rawPiecesMBps: samples.map((s) => megabytesPerSecond(s.rawPiecesMs)),
    pageUploadMBps: samples.map((s) => megabytesPerSecond(s.pageUploadMs)),
    ratio: samples.map((s) => Math.round((s.rawMs / s.pageUploadMs) * 100) / 100),
    ratioToPieces: samples.map((s) => Math.round((s.rawPiecesMs / s.pageUploadMs) * 100) / 100),
    pageSaveMs: samples.map((s) => Math.round(s.pageSaveMs)),
    rawPiece: samples.map((s) => s.rawPiece),
    pagePiece: samples.map((s) => s.pagePiece),
    peakWebProcessMemoryMiB: samples.map((s) => Math.round(s.peakMemoryBytes / 1_048_576)),
  };
  mkdirSync(artifacts, { recursive: true });
  writeFileSync(join(artifacts, 'editorial-upload.json'), `${JSON.stringify(figures, null, 2)}\n`);
  console.log(
    `200 MB through the page at ${median(figures.pageUploadMBps)} MB/s against ${median(figures.rawMBps)} MB/s raw (ratio ${median(figures.ratio)}) ` +
      `and ${median(figures.rawPiecesMBps)} MB/s raw in 6 MiB pieces (ratio ${median(figures.ratioToPieces)}), medians; ` +
      `per piece handler + turnaround raw ${median(figures.rawPiece.map((p) => p.handlerMs))} + ${median(figures.rawPiece.map((p) => p.turnaroundMs))} ms, ` +
      `page ${median(figures.pagePiece.map((p) => p.handlerMs))} + ${median(figures.pagePiece.map((p) => p.turnaroundMs))} ms; ` +
      `whole save ${median(figures.pageSaveMs)} ms; peak web-process memory above its level before the save ${median(figures.peakWebProcessMemoryMiB)} MiB`,
    figures,
  );
  await window.close();
  await standIn.stop();
  forgetSessions();
  rmSync(folder, { recursive: true, force: true });
}

// Benchmarks run no hooks: the last sample cleans up. Raw and page alternate, so all see the same load.
describe('a 200 MB recording saved with a draft', () => {
  bench(
    'raw uploads, then the same file through the editorial page',
    async () => {
      const rawMs = await rawUpload(false);
      answeredSinceLast();
      const rawPiecesMs = await rawUpload(true);
      const rawPiece = answeredSinceLast();
      const page = await pageSave();
      samples.push({ rawMs, rawPiecesMs, rawPiece, pagePiece: answeredSinceLast(), ...page });
      if (samples.length === SAMPLES) await finish();
    },
    { iterations: SAMPLES, warmupIterations: 0, time: 0, warmupTime: 0 },
  );
});
