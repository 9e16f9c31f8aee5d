// The member's changes racing the network, each other, an account switch and another tab, driven
// through the shell with every network answer held until the test gives it.

import { describe, expect, it } from 'vitest';
import type { FavoriteTarget } from '../browse/favorites';
import { CONTENTS, createDevice, favoriteIds, remoteFavorites, settle, type Device, type Network, type Page, type Runtime } from './shell-fakes';
import type { Shell } from './shell-state';

const A = 'acc-a';
const B = 'acc-b';
const star = (id: string): FavoriteTarget => ({ kind: 'content', id, title: id, origin: 'official' });

async function signedIn(device: Device, accountId: string): Promise<Page> {
  device.signIn(accountId);
  const page = device.open();
  await page.shell.start();
  await settle(); // the favourites sync the preparation queued
  return page;
}

/** Composes a new practice of one part and saves it. */
function savePractice(shell: Shell, title: string): Promise<void> {
  shell.composer.close();
  shell.composer.addContent(CONTENTS[0]!);
  shell.composer.update({ ...shell.composer.draft.value!, title });
  return shell.composer.save();
}

/** Lets every held call through, including those the released ones start, until none waits. */
async function drain(network: Network): Promise<void> {
  await settle();
  while (network.waiting().length > 0) {
    network.release(network.waiting()[0]!);
    await settle();
  }
}

const titles = (shell: Shell) => shell.state.personalData.value.compositions.map((practice) => practice.title);
const storedTitles = async (device: Device, accountId: string) => (await device.stored(accountId)).personalData.compositions.map((practice) => practice.title);

describe.each<Runtime>(['web', 'desktop'])('on the %s runtime', (runtime) => {
  it('a star given while a favourites sync is on its way keeps every favourite, stored and shown, even when the next sync fails', async () => {
    const device = createDevice(runtime);
    const { shell } = await signedIn(device, A);
    device.remote.favorites.set(A, { revision: 1, preferences: remoteFavorites('elsewhere') });
    device.network.hold('getPreferences', 'setPreferences');
    const first = shell.toggleFavorite(star('a'), true);
    await settle();
    device.network.release('getPreferences'); // the sync merges the other device's favourite, then sends
    await settle();
    const second = shell.toggleFavorite(star('b'), true);
    await settle();
    device.network.release('setPreferences');
    await settle();
    device.network.release('getPreferences', new Error('Réseau indisponible.'));
    await Promise.all([first, second]);
    await settle();
    expect(favoriteIds((await device.stored(A)).libraryPreferences)).toEqual(['a', 'b', 'elsewhere']);
    expect(favoriteIds(shell.state.preferences.value)).toEqual(['a', 'b', 'elsewhere']);
  });

  it('an acknowledgement the member gives while a reconciliation is on its way is not undone by its answer', async () => {
    const device = createDevice(runtime);
    const { shell } = await signedIn(device, A);
    await shell.markChangesSeen([{ contentId: 'live-1', publishedVersion: '1.0.1', isNew: false }]);
    await settle();
    device.network.hold('reconcile');
    const reconciling = shell.catalogue.reconcileAcknowledgements();
    await settle();
    await shell.markChangesSeen([{ contentId: 'live-1', publishedVersion: '1.0.3', isNew: false }]);
    device.network.release('reconcile'); // answers 1.0.1, what it was sent
    await reconciling;
    await settle();
    device.network.release('reconcile', new Error('Réseau indisponible.'));
    await settle();
    expect((await device.stored(A)).personalData.acknowledgedContentVersions).toEqual({ 'live-1': '1.0.3' });
    expect(shell.state.personalData.value.acknowledgedContentVersions).toEqual({ 'live-1': '1.0.3' });
  });
});

describe('on the desktop runtime', () => {
  it('a practice saved while a favourites sync and a reconciliation wait survives both and a restart', async () => {
    const device = createDevice('desktop');
    const page = await signedIn(device, A);
    device.remote.acknowledgements.set(A, { 'live-2': '1.0.4' });
    device.network.hold('getPreferences', 'reconcile', 'vaultWrite');
    void page.shell.queueFavoritesSync();
    const reconciling = page.shell.catalogue.reconcileAcknowledgements();
    await settle();
    const saving = savePractice(page.shell, 'Matin');
    await settle();
    device.network.release('reconcile');
    await drain(device.network);
    await Promise.all([saving, reconciling]);
    expect(page.notices).toContain('Pratique « Matin » enregistrée.');
    page.close();
    device.network.unhold();

    const restarted = await signedIn(device, A);
    expect(titles(restarted.shell)).toEqual(['Matin']);
    expect(restarted.shell.state.personalData.value.acknowledgedContentVersions).toEqual({ 'live-2': '1.0.4' });
  });

  it('a save that ends after the member switched accounts stays with its account and leaves the new one as it was', async () => {
    const device = createDevice('desktop');
    const { shell } = await signedIn(device, A);
    device.network.hold('vaultWrite');
    const saving = savePractice(shell, 'Pratique de A');
    await settle();
    await shell.signOut();
    device.signIn(B);
    await shell.loadSession();
    await drain(device.network);
    await saving;
    expect(shell.state.preparedAccountId.value).toBe(B);
    expect(titles(shell)).toEqual([]);
    expect(shell.composer.draft.value).toBeNull();

    const changing = shell.saveReaderSettings({ ...shell.state.personalData.value.readerSettings, fontScale: 130 });
    await drain(device.network);
    await changing;
    expect(await storedTitles(device, B)).toEqual([]);
    expect(await storedTitles(device, A)).toEqual(['Pratique de A']);
  });

  it('no change the member makes waits for the favourites sync’s network calls', async () => {
    const device = createDevice('desktop');
    const { shell } = await signedIn(device, A);
    device.network.hold('getPreferences');
    void shell.queueFavoritesSync();
    await settle();
    let finished = false;
    void Promise.all([
      shell.toggleFavorite(star('a'), true),
      savePractice(shell, 'Soir'),
      shell.saveReaderSettings({ ...shell.state.personalData.value.readerSettings, fontScale: 110 }),
      shell.markChangesSeen([{ contentId: 'live-1', publishedVersion: '1.0.2', isNew: true }]),
    ]).then(() => (finished = true));
    await settle(200);
    expect(finished).toBe(true);
    const stored = await device.stored(A);
    expect(favoriteIds(stored.libraryPreferences)).toEqual(['a']);
    expect(stored.personalData).toMatchObject({ readerSettings: { fontScale: 110 }, acknowledgedNewContentIds: ['live-1'] });
    expect(stored.personalData.compositions.map((practice) => practice.title)).toEqual(['Soir']);
  });
});

describe('two tabs on the web runtime', () => {
  it('keep each other’s practices and favourites, and show what the other stored', async () => {
    const device = createDevice('web');
    const first = await signedIn(device, A);
    const second = await signedIn(device, A);
    await savePractice(first.shell, 'Matin');
    await second.shell.toggleFavorite(star('b'), true);
    await second.shell.saveReaderSettings({ ...second.shell.state.personalData.value.readerSettings, fontScale: 130 });
    await first.shell.toggleFavorite(star('a'), true);
    await settle();
    const stored = await device.stored(A);
    expect(stored.personalData).toMatchObject({ compositions: [{ title: 'Matin' }], readerSettings: { fontScale: 130 } });
    expect(favoriteIds(stored.libraryPreferences)).toEqual(['a', 'b']);
    for (const tab of [first, second]) {
      expect(tab.shell.state.personalData.value).toEqual(stored.personalData);
      expect(favoriteIds(tab.shell.state.preferences.value)).toEqual(['a', 'b']);
    }
  });
});
