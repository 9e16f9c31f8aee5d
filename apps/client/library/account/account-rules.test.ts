import { describe, expect, it } from 'vitest';
import { canonicalText } from './canonical';
import { syncLibraryPreferences, type FavoritesBackend, type FavoritesStore } from './favorites-sync';
import { carryOverMessage, legacyContentId, readLegacyPlaylists } from './legacy-playlists';
import {
  emptyLibraryPreferences,
  mergeLibraryPreferences,
  NEWER_PREFERENCES,
  normaliseLibraryPreferences,
  shownFavorites,
  toggleFavorite,
  type LibraryPreferencesV1,
} from './library-preferences';
import {
  compareVersionLabels,
  emptyPersonalData,
  INCOMPATIBLE_BACKUP,
  mergePersonalData,
  NEWER_PERSONAL_DATA,
  normalisePersonalData,
  readBackup,
  UNRECOGNISED_PERSONAL_DATA,
} from './personal-data';

const fav = (id: string, favorite: boolean, updatedAt: string) => ({
  key: `content:${id}`,
  kind: 'content' as const,
  id,
  titleSnapshot: id.toUpperCase(),
  origin: 'official' as const,
  favorite,
  updatedAt,
});
const prefs = (...favorites: ReturnType<typeof fav>[]): LibraryPreferencesV1 => ({
  schema: 'vorameline.library-preferences',
  version: 1,
  favorites,
});

describe('personal data', () => {
  it('clamps reader settings and cleans practices and acknowledgements', () => {
    const data = normalisePersonalData({
      schema: 'vorameline.personal-data',
      version: 1,
      compositions: [
        { id: ' p1 ', title: 'Matin', items: [{ id: 'i', contentId: 'c', legacyKey: '  ' }], createdAt: '2026-01-01T10:00:00+01:00', updatedAt: 'x' },
        { id: 'p1', title: 'Matin bis', items: [{ id: 'i', contentId: 'c' }], createdAt: '2026-01-02', updatedAt: '2026-01-02' },
        { id: 'p2', title: 'Vide', items: [{ id: '', contentId: 'c' }] },
      ],
      readerSettings: { fontScale: 300, tocDepth: 5, lineHeight: 'x', autoSpeedIndex: 4.6 },
      acknowledgedNewContentIds: ['b', ' a', 'b', ''],
      acknowledgedContentVersions: { z: '1.0.0', a: ' ', é: '2.0.0' },
    });
    expect(data.readerSettings).toMatchObject({ fontScale: 150, tocDepth: 2, lineHeight: 1.52, autoSpeedIndex: 5 });
    expect(data.compositions.map((c) => c.title)).toEqual(['Matin bis']);
    expect(data.acknowledgedNewContentIds).toEqual(['a', 'b']);
    expect(Object.keys(data.acknowledgedContentVersions)).toEqual(['é', 'z']);
  });

  it.each([
    [{ schema: 'vorameline.personal-data', version: 2 }, NEWER_PERSONAL_DATA],
    [{ schema: 'other', version: 1 }, UNRECOGNISED_PERSONAL_DATA],
    ['text', UNRECOGNISED_PERSONAL_DATA],
  ])('refuses %j', (raw, message) => expect(() => normalisePersonalData(raw)).toThrow(message));

  it('merges versions by their numbers and keeps the newer practice', () => {
    expect(compareVersionLabels('1.10.0', '1.9.0')).toBeGreaterThan(0);
    expect(compareVersionLabels('2', '1.9.9')).toBeGreaterThan(0);
    const current = { ...emptyPersonalData(), acknowledgedContentVersions: { a: '1.10.0' } };
    expect(mergePersonalData(current, { ...emptyPersonalData(), acknowledgedContentVersions: { a: '1.9.0' } }).acknowledgedContentVersions).toEqual({ a: '1.10.0' });
    expect(mergePersonalData({ ...emptyPersonalData(), acknowledgedContentVersions: { a: '1.9.0' } }, current).acknowledgedContentVersions).toEqual({ a: '1.10.0' });
    expect(() => readBackup({ schema: 'vorameline.backup', version: 2, data: {} })).toThrow(INCOMPATIBLE_BACKUP);
  });

  it('writes canonical texts that ignore member order and absent members', () => {
    expect(canonicalText({ b: [1, { z: null, a: undefined }], a: 'é' })).toBe('{"a":"é","b":[1,{"z":null}]}');
    expect(canonicalText({ x: 1, y: 2 })).toBe(canonicalText({ y: 2, x: 1 }));
  });
});

describe('favourites', () => {
  it('merges with the remote copy winning a tie and the later change winning otherwise', () => {
    expect(mergeLibraryPreferences(prefs(fav('a', true, '2026-01-01T10:00:00Z')), prefs(fav('a', false, '2026-01-01T10:00:00Z'))).favorites[0]!.favorite).toBe(false);
    expect(mergeLibraryPreferences(prefs(fav('a', true, '2026-01-01T10:01:00Z')), prefs(fav('a', false, '2026-01-01T10:00:00Z'))).favorites[0]!.favorite).toBe(true);
  });

  it('toggles, shows the current ones most recent first, and refuses a newer format', () => {
    let p = toggleFavorite(emptyLibraryPreferences(), { kind: 'content', id: 'b', title: 'B', origin: 'official' }, true, new Date('2026-01-01T00:00:00Z'));
    p = toggleFavorite(p, { kind: 'content', id: 'a', title: 'A', origin: 'official' }, true, new Date('2026-01-02T00:00:00Z'));
    p = toggleFavorite(p, { kind: 'content', id: 'b', title: 'B', origin: 'official' }, false, new Date('2026-01-03T00:00:00Z'));
    expect(p.favorites.map((f) => f.key)).toEqual(['content:a', 'content:b']);
    expect(shownFavorites(p).map((f) => f.id)).toEqual(['a']);
    expect(() => normaliseLibraryPreferences({ schema: 'vorameline.library-preferences', version: 2 })).toThrow(NEWER_PREFERENCES);
    expect(normaliseLibraryPreferences({ favorites: [] })).toEqual(emptyLibraryPreferences());
  });

  // Times come from other devices' clocks and from older copies in other forms.
  const winner = (local: string, remote: string) =>
    mergeLibraryPreferences(prefs(fav('a', true, local)), prefs(fav('a', false, remote))).favorites[0]!;
  it.each([
    ['a later time with milliseconds beats one without', '2026-01-01T10:00:00.500Z', '2026-01-01T10:00:00Z', true],
    ['an offset is read as the instant it names', '2026-01-01T11:00:00+02:00', '2026-01-01T10:00:00Z', false],
    ['the same instant in two forms is a tie, which the remote copy wins', '2026-01-01T12:00:00+02:00', '2026-01-01T10:00:00.000Z', false],
  ])('compares times as instants: %s', (_, local, remote, favorite) => {
    expect(winner(local, remote).favorite).toBe(favorite);
  });

  it('stores every time in one UTC form and stamps a toggle after the entry it replaces', () => {
    const read = normaliseLibraryPreferences(prefs(fav('a', true, '2026-01-01T11:00:00+02:00'), fav('b', true, '2026-01-01T10:00:00Z')));
    expect(read.favorites.map((f) => f.updatedAt)).toEqual(['2026-01-01T09:00:00.000Z', '2026-01-01T10:00:00.000Z']);
    // Another device, its clock an hour ahead, starred it; this one removes it at its own 10:00.
    const ahead = prefs(fav('a', true, '2026-01-01T11:00:00.000Z'));
    const removed = toggleFavorite(ahead, { kind: 'content', id: 'a', title: 'A', origin: 'official' }, false, new Date('2026-01-01T10:00:00Z'));
    expect(removed.favorites[0]!.updatedAt).toBe('2026-01-01T11:00:00.001Z');
    expect(mergeLibraryPreferences(removed, ahead).favorites[0]!.favorite).toBe(false);
  });
});

describe('favourites sync', () => {
  function harness(answer: unknown, metadata: Record<string, unknown> = {}) {
    const stored = new Map<string, LibraryPreferencesV1>([['acc', prefs(fav('a', true, '2026-01-02T00:00:00Z'))]]);
    const writes: Array<[LibraryPreferencesV1, number]> = [];
    const backend: FavoritesBackend = {
      getPreferences: async () => (answer instanceof Error ? Promise.reject(answer) : answer),
      setPreferences: async (p, revision) => void writes.push([p, revision]),
      currentUser: async () => ({ id: 'acc', userMetadata: metadata }),
      requireSyncCompatibility: async () => undefined,
    };
    const read = (id: string) => stored.get(id) ?? emptyLibraryPreferences();
    const store: FavoritesStore = {
      read,
      update: async (id, change) => {
        stored.set(id, change(read(id)));
        return read(id);
      },
    };
    return { backend, store, stored, writes };
  }

  it('writes the merge under the revision it read', async () => {
    const h = harness({ exists: true, revision: 7, preferences: prefs(fav('b', true, '2026-01-01T00:00:00Z')) });
    const result = await syncLibraryPreferences('acc', h.store, h.backend);
    expect(result).toMatchObject({ remoteAvailable: true, remoteUpdated: true });
    expect(h.writes.map(([p, r]) => [p.favorites.map((f) => f.id), r])).toEqual([[['a', 'b'], 7]]);
  });

  it.each([
    ['before the read', 0],
    ['while the backend answers the read', 1],
    ['before the write', 2],
  ])('a sync whose session changes to another member %s neither stores nor sends the other member’s favourites', async (_, switchAt) => {
    const h = harness({ exists: true, revision: 7, preferences: prefs(fav('b', true, '2026-01-01T00:00:00Z')) });
    let asked = 0;
    h.backend.sessionAccountId = async () => (asked++ >= switchAt ? 'other' : 'acc');
    const result = await syncLibraryPreferences('acc', h.store, h.backend);
    expect(result.remoteUpdated).toBe(false);
    expect(h.writes).toEqual([]);
    if (switchAt < 2) expect(h.stored.get('acc')!.favorites.map((f) => f.id)).toEqual(['a']);
  });

  it('writes nothing when the backend already has the merge', async () => {
    const h = harness({ exists: true, revision: 3, preferences: prefs(fav('a', true, '2026-01-02T00:00:00Z')) });
    expect(await syncLibraryPreferences('acc', h.store, h.backend)).toMatchObject({ remoteAvailable: true, remoteUpdated: false });
    expect(h.writes).toEqual([]);
  });

  it('takes favourites from the user metadata before the first record, with revision 0', async () => {
    const h = harness({ exists: false }, { vorameline_library_preferences_v1: prefs(fav('m', true, '2025-12-01T00:00:00Z')) });
    await syncLibraryPreferences('acc', h.store, h.backend);
    expect(h.writes[0]![1]).toBe(0);
    expect(h.writes[0]![0].favorites.map((f) => f.id)).toEqual(['a', 'm']);
  });

  it('never raises: a newer remote format keeps the local favourites with its message', async () => {
    const h = harness({ exists: true, revision: 1, preferences: { schema: 'vorameline.library-preferences', version: 2 } });
    const result = await syncLibraryPreferences('acc', h.store, h.backend);
    expect(result).toMatchObject({ remoteAvailable: false, remoteUpdated: false, error: NEWER_PREFERENCES });
    expect(result.preferences.favorites.map((f) => f.id)).toEqual(['a']);
    const offline = harness(new TypeError('Failed to fetch'));
    expect((await syncLibraryPreferences('acc', offline.store, offline.backend)).error).toBe('Failed to fetch');
  });
});

describe('carry-over of old playlists', () => {
  it.each([
    ['packages\\rudra.zip', 'rudra'],
    ['user@example.com', 'user@example.com'],
    ['rudra@1.0.0.zip', 'rudra'],
    ['rudra@1.2.0-beta', 'rudra'],
    ['dir/Shiva.ZIP', 'Shiva'],
  ])('%s names %s', (key, id) => expect(legacyContentId(key)).toBe(id));

  it('keeps unknown items as unavailable and counts both kinds', () => {
    const stored = JSON.stringify([
      { name: 'Soir', updatedAt: 1_700_000_000_000, items: [{ key: 'packages\\rudra.zip' }, { textId: 'inconnu' }, { nothing: true }] },
      { name: '', items: [{ textId: 'x' }] },
      { name: 'Vide', items: [] },
    ]);
    const carried = readLegacyPlaylists(stored, new Set(['rudra']));
    expect(carried.compositions).toHaveLength(1);
    expect(carried.compositions[0]!.items).toEqual([
      { id: 'legacy-legacy-composition-1-1', contentId: 'rudra', titleSnapshot: 'rudra', legacyKey: 'packages\\rudra.zip' },
      { id: 'legacy-legacy-composition-1-2', contentId: 'inconnu', titleSnapshot: 'inconnu' },
    ]);
    expect([carried.migratedItems, carried.unavailableItems]).toEqual([1, 1]);
    expect(readLegacyPlaylists('not json', new Set()).compositions).toEqual([]);
    expect(carryOverMessage(2, 1)).toBe('2 pratiques de la V0.11 récupérées. 1 partie personnelle reste signalée comme indisponible.');
    expect(carryOverMessage(1, 0)).toBe('1 pratique de la V0.11 récupérée.');
  });
});
