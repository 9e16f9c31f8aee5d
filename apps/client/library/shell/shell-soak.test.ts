// Random interleavings of the member's changes with syncs, reconciliations, account switches,
// restarts and (on the web) a second tab, every network answer and vault write held and let through
// in a seeded random order. After each run, every change whose action finished is in what the
// device stored, for the account it was made for, and every page shows what is stored.
// A fixed number of steps per run; a failure names its seed.

import { describe, expect, it } from 'vitest';
import type { PersonalDataV1 } from '../account/personal-data';
import { CONTENTS, createDevice, favoriteIds, patchOf, settle, type Device, type HeldCall, type Page, type Runtime } from './shell-fakes';

const SEEDS = 25;
const STEPS = 150;
const ACCOUNTS = ['acc-a', 'acc-b'];
const BACKEND_CALLS: HeldCall[] = ['getPreferences', 'setPreferences', 'reconcile'];

/** A small seeded generator (mulberry32): the same seed gives the same run. */
function randomFrom(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  return { chance: (p: number) => next() < p, pick: <T>(items: readonly T[]): T => items[Math.floor(next() * items.length)]! };
}

/** What the member was told was kept, per account. */
interface Kept {
  practices: Set<string>;
  favourites: Set<string>;
  /** Content id → the highest patch number acknowledged (the backend may only raise it). */
  seen: Map<string, number>;
}

function backupOf(title: string, fontScale: number): string {
  const data: PersonalDataV1 = {
    schema: 'vorameline.personal-data',
    version: 1,
    compositions: [{ id: title, title, items: [{ id: `${title}-1`, contentId: 'live-2' }], createdAt: '2026-12-01T00:00:00.000Z', updatedAt: '2026-12-01T00:00:00.000Z' }],
    readerSettings: { fontScale, lineHeight: 1.52, sideMarginPercent: 4, backgroundMode: 'off_white', tocDepth: 2, autoSpeedIndex: 3 },
    acknowledgedNewContentIds: [],
    acknowledgedContentVersions: {},
  };
  return JSON.stringify({ schema: 'vorameline.backup', version: 1, exportedAt: '2026-12-13T10:00:00Z', data });
}

async function soak(runtime: Runtime, seed: number): Promise<void> {
  const random = randomFrom(seed);
  const device: Device = createDevice(runtime);
  device.storage.setItem('puja-playlists', JSON.stringify([{ id: 'ancienne', name: 'Ancienne', items: [{ textId: 'live-3' }], updatedAt: 0 }]));
  device.network.hold(...BACKEND_CALLS, 'vaultWrite');
  const kept = new Map(ACCOUNTS.map((account) => [account, { practices: new Set<string>(), favourites: new Set<string>(), seen: new Map<string, number>() } as Kept]));
  const pages: Page[] = [];
  const running = new Map<Page, Promise<unknown>[]>();
  let counter = 0;
  let member = random.pick(ACCOUNTS);

  function open() {
    const page = device.open();
    pages.push(page);
    running.set(page, [page.shell.start()]);
  }

  /** Runs the member's action on a page with an account on screen; `done` records what it kept once it finished. */
  function act(page: Page, action: (shell: Page['shell'], account: string) => Promise<unknown>, done: (account: Kept) => void) {
    const account = page.shell.state.preparedAccountId.value;
    if (!account) return;
    running.get(page)!.push(action(page.shell, account).then(() => done(kept.get(account)!)));
  }

  const actions: Array<[number, () => void]> = [
    [30, () => {
      const waiting = device.network.waiting();
      if (waiting.length === 0) return;
      const call = random.pick(waiting);
      // The backend may fail; the vault answers every write.
      device.network.release(call, call.call !== 'vaultWrite' && random.chance(0.2) ? new Error('Réseau indisponible.') : undefined);
    }],
    [10, () => {
      const title = `practice-${++counter}`;
      act(random.pick(pages), (shell) => {
        shell.composer.close();
        shell.composer.addContent(random.pick(CONTENTS));
        shell.composer.update({ ...shell.composer.draft.value!, title });
        return shell.composer.save();
      }, (account) => account.practices.add(title));
    }],
    [10, () => {
      const id = `star-${++counter}`;
      act(random.pick(pages), (shell) => shell.toggleFavorite({ kind: 'content', id, title: id, origin: 'official' }, true), (account) => account.favourites.add(id));
    }],
    [8, () => {
      const fontScale = 80 + (++counter % 70);
      act(random.pick(pages), (shell) => shell.saveReaderSettings({ ...shell.state.personalData.value.readerSettings, fontScale }), () => undefined);
    }],
    [8, () => {
      const contentId = random.pick(CONTENTS).id;
      const patch = ++counter;
      // Only changes listed in a library on screen can be marked as seen.
      const page = random.pick(pages);
      if (page.shell.state.official.value.contents.length === 0) return;
      act(page, (shell) => shell.markChangesSeen([{ contentId, publishedVersion: `1.0.${patch}`, isNew: true }]), (account) => {
        account.seen.set(contentId, Math.max(account.seen.get(contentId) ?? 0, patch));
      });
    }],
    [4, () => {
      const title = `restored-${++counter}`;
      act(random.pick(pages), (shell) => shell.restoreBackup(backupOf(title, 90 + (counter % 50))), (account) => account.practices.add(title));
    }],
    [8, () => act(random.pick(pages), (shell) => Promise.all([shell.queueFavoritesSync(), shell.catalogue.reconcileAcknowledgements()]), () => undefined)],
    [4, () => {
      const page = random.pick(pages);
      running.get(page)!.push(Promise.resolve(page.shell.setOnline(true)));
    }],
    [3, () => {
      // Every tab follows the session the device holds.
      member = ACCOUNTS.find((account) => account !== member)!;
      const open = [...pages];
      const signedOut = (async () => {
        for (const page of open) await page.shell.signOut();
        device.signIn(member);
      })();
      for (const page of open) running.get(page)!.push(signedOut.then(() => page.shell.loadSession()));
    }],
    [3, () => {
      // A restart: the page goes, with whatever it had not finished, and a new one opens.
      const page = random.pick(pages);
      page.close();
      pages.splice(pages.indexOf(page), 1);
      running.delete(page);
      open();
    }],
    [runtime === 'web' ? 3 : 0, () => {
      if (pages.length < 2) open();
    }],
  ];
  const total = actions.reduce((sum, [weight]) => sum + weight, 0);
  function step() {
    let roll = random.pick([...Array(total).keys()]);
    for (const [weight, run] of actions) {
      if (roll < weight) return run();
      roll -= weight;
    }
  }

  device.signIn(member);
  open();
  await settle();
  for (let index = 0; index < STEPS; index++) {
    step();
    await settle(100);
  }
  device.network.unhold();
  while (device.network.waiting().length > 0) {
    device.network.release(device.network.waiting()[0]!);
    await settle(100);
  }
  await Promise.all([...running.values()].flat());
  await settle();

  for (const account of ACCOUNTS) {
    const stored = await device.stored(account);
    const told = kept.get(account)!;
    const titles = stored.personalData.compositions.map((practice) => practice.title);
    expect(titles, `practices of ${account}`).toEqual(expect.arrayContaining([...told.practices]));
    const others = ACCOUNTS.filter((other) => other !== account).flatMap((other) => [...kept.get(other)!.practices]);
    expect(titles.filter((title) => others.includes(title)), `practices of another account in ${account}`).toEqual([]);
    expect(favoriteIds(stored.libraryPreferences), `favourites of ${account}`).toEqual(expect.arrayContaining([...told.favourites]));
    for (const [contentId, patch] of told.seen) {
      expect(stored.personalData.acknowledgedNewContentIds, `seen of ${account}`).toContain(contentId);
      expect(patchOf(stored.personalData.acknowledgedContentVersions[contentId] ?? '0.0.0'), `version of ${contentId} for ${account}`).toBeGreaterThanOrEqual(patch);
    }
  }
  const carriedOver = pages.some((page) => page.notices.some((text) => text.includes('V0.11')));
  if (carriedOver) expect(await Promise.all(ACCOUNTS.map(async (account) => (await device.stored(account)).personalData.compositions.some((p) => p.id === 'ancienne')))).toContain(true);
  for (const page of pages) {
    const account = page.shell.state.preparedAccountId.value;
    if (!account) continue;
    const stored = await device.stored(account);
    expect(page.shell.state.personalData.value, `personal data shown on page ${page.id}`).toEqual(stored.personalData);
    expect(page.shell.state.preferences.value, `favourites shown on page ${page.id}`).toEqual(stored.libraryPreferences);
  }
  for (const page of pages) page.close();
}

describe.each<Runtime>(['web', 'desktop'])('soak on the %s runtime', (runtime) => {
  it(`keeps every finished change through ${SEEDS} random runs of ${STEPS} steps`, async () => {
    for (let seed = 1; seed <= SEEDS; seed++) {
      try {
        await soak(runtime, seed);
      } catch (failure) {
        throw new Error(`soak seed ${seed} on ${runtime}: ${failure instanceof Error ? failure.message : String(failure)}`, { cause: failure });
      }
    }
    // A fixed amount of work, not a speed check: a loaded machine may take several times longer.
  }, 120_000);
});
