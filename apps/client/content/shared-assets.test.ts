import { describe, expect, it } from 'vitest';
import { loadActiveSharedIcons, loadActiveSharedImages, readSharedIcon, readSharedImage, type SharedAssetBackend } from './shared-assets';

const file = { id: 'a1', code: 'riz-consacre', status: 'published', version: 2, storagePath: 'shared-icons/u/a1/x.png', sha256: 'AB', byteSize: 10, width: 4, height: 4, updatedAt: '2026-12-01T00:00:00Z' };

describe('shared asset records', () => {
  it('reads an icon: language keys, empty translations dropped, category defaults, tags from the words', () => {
    const icon = readSharedIcon({
      ...file,
      keywords: { FR: ['Riz', 'riz', ' grain '], pt_BR: ['arroz'] },
      aliases: ['Akṣata'],
      translations: { ' FR ': { name: 'Riz consacré', alt: '' }, en: { name: ' ', alt: '' }, pt_BR: { alt: 'arroz' } },
    });
    expect(icon).toMatchObject({
      code: 'riz-consacre',
      version: 2,
      sha256: 'ab',
      categoryCode: 'ritual-offerings',
      category: 'Offrandes rituelles',
      categoryTranslations: { fr: 'Offrandes rituelles', en: 'Ritual offerings' },
      keywords: { fr: ['Riz', 'grain'], en: [], 'pt-br': ['arroz'] },
      tags: ['Riz', 'grain', 'arroz', 'Akṣata'],
      translations: { fr: { name: 'Riz consacré', alt: '' }, 'pt-br': { name: '', alt: 'arroz' } },
    });
  });

  it('derives an icon category from an older free-text category', () => {
    expect(readSharedIcon({ ...file, category: 'Fleurs sacrées' })).toMatchObject({ categoryCode: 'fleurs-sacrees', category: 'Fleurs sacrées' });
  });

  it.each([
    ['a code outside the rule', { ...file, code: '3-fleurs' }],
    ['no storage path', { ...file, storagePath: '' }],
    ['no id', { ...file, id: ' ' }],
  ])('drops a record with %s', (_case, raw) => {
    expect(readSharedIcon(raw)).toBeNull();
    expect(readSharedImage(raw)).toBeNull();
  });

  it('reads an image: unknown type reads as PNG, unknown kind as illustration, captions count', () => {
    expect(readSharedImage({ ...file, mimeType: 'image/gif', kind: 'poster', tags: ['Lotus', 'lotus', ''], translations: { fr: { caption: 'Un lotus' } } })).toMatchObject({
      mimeType: 'image/png',
      kind: 'illustration',
      tags: ['Lotus'],
      translations: { fr: { name: '', alt: '', caption: 'Un lotus' } },
    });
    expect(readSharedImage({ ...file, mimeType: 'image/webp', kind: 'diagram' })).toMatchObject({ mimeType: 'image/webp', kind: 'diagram' });
  });
});

describe('active lists', () => {
  const backend = (accountId: string | null, signed: string[]): SharedAssetBackend & { signed: string[][] } => {
    const calls: string[][] = [];
    return {
      signed: calls,
      signedInAccountId: () => accountId,
      activeSharedIcons: async () => [file, { ...file, id: 'a2', code: 'lampe', storagePath: 'shared-icons/u/a2/y.png' }, { bad: true }],
      activeSharedImages: async () => 'not a list',
      signUrls: async (_bucket, paths) => {
        calls.push([...paths]);
        return paths.map((path) => (signed.includes(path) ? { path, signedUrl: `https://files.example/${path}`, error: null } : { path, signedUrl: null, error: 'refusé' }));
      },
    };
  };

  it('signs every file once and leaves an unsigned one without address', async () => {
    const stub = backend('u', ['shared-icons/u/a1/x.png']);
    const icons = await loadActiveSharedIcons(stub);
    expect(icons.map((icon) => [icon.code, icon.accessUrl])).toEqual([
      ['riz-consacre', 'https://files.example/shared-icons/u/a1/x.png'],
      ['lampe', undefined],
    ]);
    expect(stub.signed).toEqual([['shared-icons/u/a1/x.png', 'shared-icons/u/a2/y.png']]);
  });

  it('is empty without a backend or a member, and refuses an answer that is not a list', async () => {
    expect(await loadActiveSharedIcons(null)).toEqual([]);
    expect(await loadActiveSharedIcons(backend(null, []))).toEqual([]);
    await expect(loadActiveSharedImages(backend('u', []))).rejects.toThrow('Réponse serveur invalide.');
  });
});
