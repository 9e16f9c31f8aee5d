import { describe, expect, it } from 'vitest';
import { pngHeader } from '../../content/image-fixtures';
import { sha256Hex } from '../../content/sha256';
import type { BackendClient } from './client';
import type { EditorialStorage } from './editorial';
import {
  createSharedAssetsAdministration,
  READ_BACK_FAILED,
  readUsageRows,
  sharedAssetFailureMessage,
  type IconToSave,
  type ImageToSave,
} from './shared-assets-administration';

const USER = 'u1';

interface Setup {
  answers?: Record<string, unknown>;
  refusals?: Record<string, string>;
  signedIn?: boolean;
  removeFails?: string;
  signFails?: boolean;
}

function setup(options: Setup = {}) {
  const log: string[] = [];
  const sent: Record<string, Record<string, unknown>> = {};
  const stored = new Map<string, { body: Blob; type: string }>();
  const backend = {
    auth: { getSession: async () => ({ data: { session: options.signedIn === false ? null : { user: { id: USER } } } }) },
    rpc: (name: string, params: Record<string, unknown>) => {
      log.push(name);
      sent[name] = params;
      const refusal = options.refusals?.[name];
      return Promise.resolve(refusal ? { data: null, error: { message: refusal } } : { data: options.answers?.[name] ?? null, error: null });
    },
  } as unknown as BackendClient;
  const storage: EditorialStorage = {
    upload: async (path, body, type) => {
      log.push(`upload ${path} ${type}`);
      stored.set(path, { body, type });
    },
    remove: async (paths) => {
      log.push(`remove ${paths.join(',')}`);
      if (options.removeFails) throw new Error(options.removeFails);
      for (const path of paths) stored.delete(path);
    },
    signedUrl: async (path, expiresIn) => {
      if (options.signFails) throw new Error('refusé');
      return `https://files.test/${path}?e=${expiresIn}`;
    },
  };
  let next = 0;
  const service = createSharedAssetsAdministration({
    client: () => backend,
    requireAdmin: async () => void log.push('gate'),
    storage: () => storage,
    signUrls: () => async (_bucket, paths, expiresIn) => paths.map((path) => ({ path, signedUrl: `https://files.test/${path}?e=${expiresIn}`, error: null })),
    randomUuid: () => `f${++next}`,
  });
  return { service, log, sent, stored };
}

const savedIcon = (storagePath: string, extra: Record<string, unknown> = {}) => ({ id: 'i1', code: 'lotus', version: 2, storagePath, translations: { fr: { name: 'Lotus', alt: 'Fleur' } }, ...extra });

const png = new Blob([pngHeader(40, 40) as Uint8Array<ArrayBuffer>], { type: 'image/png' });
const iconToSave = (patch: Partial<IconToSave> = {}): IconToSave => ({
  id: 'i1',
  expectedVersion: 1,
  code: 'lotus',
  translations: { fr: { name: 'Lotus', alt: 'Fleur' } },
  decorative: false,
  categoryCode: 'ritual-offerings',
  categoryTranslations: { fr: 'Offrandes rituelles', en: 'Ritual offerings' },
  keywords: { fr: ['fleur'], en: [] },
  aliases: [],
  file: { body: png, mimeType: 'image/png', extension: 'png', width: 40, height: 40 },
  current: { storagePath: 'shared-icons/u1/i1/old.png', mimeType: 'image/png', sha256: 'aa', byteSize: 9, width: 10, height: 10 },
  ...patch,
});

describe('shared asset failure texts', () => {
  it.each<['icon' | 'image', string, string]>([
    ['icon', 'stale shared icon version', 'Cette icône a été modifiée ailleurs. Recharge la page avant de recommencer.'],
    ['image', 'stale shared image version', 'Cette image a été modifiée ailleurs. Recharge la page avant de recommencer.'],
    ['icon', 'shared icon code already exists', 'Ce code est déjà utilisé par une autre icône.'],
    ['image', 'shared image code is immutable', 'Le code technique d’une image publiée ne peut plus être modifié.'],
    ['icon', 'shared icon is used by published content: Rudram: complet ', 'Cette icône est encore utilisée par un document publié (Rudram: complet). Retire-la du document avant de l’archiver.'],
    ['icon', 'shared icon is used by content: Gaṇapati', 'Cette icône est encore référencée par un document (Gaṇapati). Supprime d’abord cette dépendance.'],
    ['image', 'shared image is used by published content: Rudram', 'Cette image est utilisée par un document publié. Retire-la du document avant de l’archiver.'],
    ['image', 'shared image is used by content: Rudram', 'Cette image est encore référencée par un document. Retire-la du document avant de la supprimer.'],
    ['icon', 'shared icon not found', 'Cette icône n’existe plus.'],
    ['image', 'shared image must be archived', 'Archive d’abord cette image avant de la supprimer définitivement.'],
    ['image', 'editorial role required', 'Ton compte ne possède pas le rôle requis pour cette action.'],
    ['icon', 'shared image not found', 'shared image not found'],
    ['icon', 'autre chose', 'autre chose'],
  ])('%s: "%s"', (kind, backendText, message) => {
    expect(sharedAssetFailureMessage(kind, backendText)).toBe(message);
  });
});

describe('saving an icon', () => {
  it('uploads the new PNG under the icon, saves it, removes the replaced file and reads the icon back signed', async () => {
    const { service, log, sent, stored } = setup({ answers: { save_shared_icon_v2: { ...savedIcon('shared-icons/u1/i1/f1.png'), replacedStoragePath: 'shared-icons/u1/i1/old.png' } } });
    const saved = await service.saveIcon(iconToSave());
    expect(log).toEqual(['gate', 'upload shared-icons/u1/i1/f1.png image/png', 'save_shared_icon_v2', 'remove shared-icons/u1/i1/old.png']);
    expect(sent.save_shared_icon_v2).toEqual({
      p_icon_id: 'i1',
      p_expected_version: 1,
      p_code: 'lotus',
      p_category_code: 'ritual-offerings',
      p_category_translations: { fr: 'Offrandes rituelles', en: 'Ritual offerings' },
      p_keywords: { fr: ['fleur'], en: [] },
      p_aliases: [],
      p_decorative: false,
      p_translations: { fr: { name: 'Lotus', alt: 'Fleur' } },
      p_storage_path: 'shared-icons/u1/i1/f1.png',
      p_mime_type: 'image/png',
      p_sha256: await sha256Hex(pngHeader(40, 40)),
      p_byte_size: png.size,
      p_width: 40,
      p_height: 40,
    });
    expect([...stored.keys()]).toEqual(['shared-icons/u1/i1/f1.png']);
    expect([saved.version, saved.accessUrl]).toEqual([2, 'https://files.test/shared-icons/u1/i1/f1.png?e=3600']);
  });

  it('keeps the current file without a new one, removing nothing', async () => {
    const { service, log, sent } = setup({ answers: { save_shared_icon_v2: { ...savedIcon('shared-icons/u1/i1/old.png'), replacedStoragePath: 'shared-icons/u1/i1/old.png' } } });
    await service.saveIcon(iconToSave({ file: null }));
    expect(log).toEqual(['gate', 'save_shared_icon_v2']);
    expect([sent.save_shared_icon_v2?.p_storage_path, sent.save_shared_icon_v2?.p_sha256, sent.save_shared_icon_v2?.p_width]).toEqual(['shared-icons/u1/i1/old.png', 'aa', 10]);
  });

  it('removes the file this attempt uploaded when the save is refused, and says why', async () => {
    const { service, log, stored } = setup({ refusals: { save_shared_icon_v2: 'shared icon code already exists' } });
    await expect(service.saveIcon(iconToSave())).rejects.toThrow('Ce code est déjà utilisé par une autre icône.');
    expect(log.at(-1)).toBe('remove shared-icons/u1/i1/f1.png');
    expect(stored.size).toBe(0);
  });

  it.each<[string, Setup]>([
    ['an answer without a readable icon', { answers: { save_shared_icon_v2: { replacedStoragePath: null } } }],
    ['a file that cannot be signed', { answers: { save_shared_icon_v2: savedIcon('shared-icons/u1/i1/f1.png') }, signFails: true }],
  ])('reports %s as an icon that could not be read back, keeping the saved file', async (_case, options) => {
    const { service, stored } = setup(options);
    await expect(service.saveIcon(iconToSave())).rejects.toThrow(READ_BACK_FAILED.icon);
    expect([...stored.keys()]).toEqual(['shared-icons/u1/i1/f1.png']);
  });

  it('refuses without any file, and without a member, before any call', async () => {
    const { service, log } = setup();
    await expect(service.saveIcon(iconToSave({ file: null, current: null }))).rejects.toThrow('Ajoute un fichier PNG pour cette icône.');
    await expect(setup({ signedIn: false }).service.saveIcon(iconToSave())).rejects.toThrow('Connecte-toi avant d’utiliser l’administration serveur.');
    expect(log).toEqual([]);
  });
});

describe('saving an image', () => {
  it('stores a JPEG under the image with its extension and sends the image fields', async () => {
    const { service, log, sent } = setup({ answers: { save_shared_image: { image: { id: 'm1', code: 'mandala', storagePath: 'shared-images/u1/m1/f1.jpg', mimeType: 'image/jpeg' }, replacedStoragePath: null } } });
    const image: ImageToSave = {
      id: 'm1',
      expectedVersion: null,
      code: 'mandala',
      translations: { fr: { name: 'Mandala', alt: 'Cercle', caption: '' } },
      decorative: false,
      kind: 'diagram',
      category: 'Yantra',
      tags: ['cercle'],
      file: { body: new Blob(['jpeg'], { type: 'image/jpeg' }), mimeType: 'image/jpeg', extension: 'jpg', width: 30, height: 20 },
      current: null,
    };
    const saved = await service.saveImage(image);
    expect(log).toEqual(['gate', 'upload shared-images/u1/m1/f1.jpg image/jpeg', 'save_shared_image']);
    const { p_sha256: _sha, ...rest } = sent.save_shared_image ?? {};
    expect(rest).toEqual({
      p_image_id: 'm1',
      p_expected_version: null,
      p_code: 'mandala',
      p_kind: 'diagram',
      p_category: 'Yantra',
      p_tags: ['cercle'],
      p_decorative: false,
      p_translations: { fr: { name: 'Mandala', alt: 'Cercle', caption: '' } },
      p_storage_path: 'shared-images/u1/m1/f1.jpg',
      p_mime_type: 'image/jpeg',
      p_byte_size: 4,
      p_width: 30,
      p_height: 20,
    });
    expect([saved.mimeType, saved.accessUrl]).toEqual(['image/jpeg', 'https://files.test/shared-images/u1/m1/f1.jpg?e=3600']);
  });
});

describe('archiving, purging and the dashboards', () => {
  it('archives with the version started from', async () => {
    const { service, log, sent } = setup();
    await service.archive('image', 'm1', 3);
    expect(log).toEqual(['gate', 'archive_shared_image']);
    expect(sent.archive_shared_image).toEqual({ p_image_id: 'm1', p_expected_version: 3 });
  });

  it.each<[string, Setup, string]>([
    ['removes the file the purge names', { answers: { purge_archived_shared_icon: { storagePath: 'shared-icons/u1/i1/a.png' } } }, ''],
    [
      'reports a clean-up failure without undoing the deletion',
      { answers: { purge_archived_shared_icon: { storagePath: 'shared-icons/u1/i1/a.png' } }, removeFails: 'Storage indisponible' },
      'L’icône a été supprimée, mais son fichier technique n’a pas pu être nettoyé : Storage indisponible',
    ],
  ])('purging %s', async (_case, options, warning) => {
    const { service, log, sent } = setup(options);
    expect(await service.purge('icon', 'i1', 2)).toBe(warning);
    expect(log).toEqual(['gate', 'purge_archived_shared_icon', 'remove shared-icons/u1/i1/a.png']);
    expect(sent.purge_archived_shared_icon).toEqual({ p_icon_id: 'i1', p_expected_version: 2 });
  });

  it('loads the icons and their usage together, every file signed for an hour', async () => {
    const { service, log } = setup({
      answers: {
        get_shared_icon_dashboard: [savedIcon('shared-icons/u1/i1/a.png'), { code: 'sans-id' }],
        get_shared_icon_usage_dashboard: [{ iconId: 'i1', code: 'lotus', usageCount: 1, contents: [{ contentId: 'c1', title: 'Rudram', status: 'published' }] }],
      },
    });
    const dashboard = await service.iconDashboard();
    expect(log).toEqual(['gate', 'get_shared_icon_dashboard', 'get_shared_icon_usage_dashboard']);
    expect(dashboard.assets.map((icon) => icon.accessUrl)).toEqual(['https://files.test/shared-icons/u1/i1/a.png?e=3600']);
    expect(dashboard.usage).toEqual([
      { assetId: 'i1', code: 'lotus', usageCount: 1, contents: [{ contentId: 'c1', contentVersionId: '', title: 'Rudram', versionLabel: '', status: 'published', updatedAt: '' }] },
    ]);
  });

  it('reads image usage rows by image id, counting at least the contents listed', () => {
    expect(readUsageRows([{ imageId: 'm1', code: 'mandala', contents: [{ contentId: 'c1', status: 'bizarre' }] }, 'x'], 'image')).toEqual([
      { assetId: 'm1', code: 'mandala', usageCount: 1, contents: [{ contentId: 'c1', contentVersionId: '', title: '', versionLabel: '', status: 'draft', updatedAt: '' }] },
    ]);
  });
});
