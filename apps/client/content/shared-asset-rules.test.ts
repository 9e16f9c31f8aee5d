import { describe, expect, it } from 'vitest';
import { pngHeader } from './image-fixtures';
import {
  archiveRefusal,
  checkIconFields,
  checkIconFile,
  checkImageFields,
  checkImageFile,
  codeSnippet,
  deleteRefusal,
  displayName,
  filterIcons,
  filterImages,
  namesFromFile,
  RULE_MESSAGES as M,
  suffixedName,
  usageOf,
  type FileFacts,
  type IconFields,
  type UsageRow,
} from './shared-asset-rules';
import { readSharedIcon, readSharedImage, type SharedIcon, type SharedImage } from './shared-assets';

const iconFields = (patch: Partial<IconFields> = {}): IconFields => ({
  code: 'lotus',
  translations: { fr: { name: 'Lotus', alt: 'Fleur de lotus' } },
  decorative: false,
  categoryCode: 'ritual-offerings',
  categoryTranslations: { fr: 'Offrandes rituelles', en: 'Ritual offerings' },
  keywords: { fr: '', en: '' },
  aliases: '',
  ...patch,
});

describe('icon fields made ready to save', () => {
  it.each<[string, Partial<IconFields>, string]>([
    ['a code that starts with a digit', { code: '3-fleurs' }, M.code],
    ['a code of one letter', { code: 'é' }, M.code],
    ['no French name', { translations: { en: { name: 'Lotus', alt: 'Lotus' } } }, M.iconName],
    ['no French alternative text', { translations: { fr: { name: 'Lotus', alt: ' ' } } }, M.iconAlt],
    ['an invalid category code', { categoryCode: '9' }, M.categoryCode],
    ['no French category name', { categoryTranslations: { en: 'Ritual offerings' } }, M.categoryFr],
    ['no English category name', { categoryTranslations: { fr: 'Offrandes', en: '' } }, M.categoryEn],
  ])('refuses %s', (_case, patch, message) => {
    expect(checkIconFields(iconFields(patch))).toEqual({ ok: false, error: message });
  });

  it('normalises the code, the languages, the keywords and drops what is empty', () => {
    const checked = checkIconFields(
      iconFields({
        code: 'Riz consacré',
        translations: { FR: { name: ' Riz ', alt: ' Riz consacré ' }, pt_BR: { name: 'Arroz', alt: '' }, de: { name: ' ', alt: '' } },
        categoryCode: 'Offrandes du matin',
        categoryTranslations: { fr: 'Offrandes du matin', EN: 'Morning offerings', it: ' ' },
        keywords: { fr: 'Riz, riz, RÎZ,  , grain', en: 'rice\nRice' },
        aliases: 'akshata, Akṣata',
      }),
    );
    expect(checked).toEqual({
      ok: true,
      value: {
        code: 'riz-consacre',
        translations: { fr: { name: 'Riz', alt: 'Riz consacré' }, 'pt-br': { name: 'Arroz', alt: '' } },
        decorative: false,
        categoryCode: 'offrandes-du-matin',
        categoryTranslations: { fr: 'Offrandes du matin', en: 'Morning offerings' },
        keywords: { fr: ['Riz', 'grain'], en: ['rice'] },
        aliases: ['akshata', 'Akṣata'],
      },
    });
  });

  it('stores empty alternative texts for a decorative icon, and keeps at most 32 keywords', () => {
    const many = Array.from({ length: 40 }, (_, index) => `mot ${index}`).join(',');
    const checked = checkIconFields(iconFields({ decorative: true, translations: { fr: { name: 'Frise', alt: 'ignorée' } }, keywords: { fr: many }, aliases: many }));
    expect(checked.ok && checked.value.translations).toEqual({ fr: { name: 'Frise', alt: '' } });
    expect(checked.ok && [checked.value.keywords.fr?.length, checked.value.keywords.en, checked.value.aliases.length]).toEqual([32, [], 32]);
  });

  it('requires a French name and alternative text of an image, and keeps 24 distinct tags', () => {
    const image = { code: 'Mandala', translations: { fr: { name: 'Mandala', alt: '', caption: '' } }, decorative: false, kind: 'diagram' as const, category: ' Yantra ', tags: '' };
    expect(checkImageFields(image)).toEqual({ ok: false, error: M.imageAlt });
    expect(checkImageFields({ ...image, translations: { en: { name: 'Mandala', alt: 'x', caption: '' } } })).toEqual({ ok: false, error: M.imageName });
    const tags = ['Rouge', 'rouge', 'Rouge', ...Array.from({ length: 30 }, (_, index) => `t${index}`)].join(',');
    const checked = checkImageFields({ ...image, decorative: true, tags, translations: { fr: { name: 'Mandala', alt: 'x', caption: 'Légende' }, pt_BR: { name: '', alt: '', caption: '' } } });
    expect(checked.ok && checked.value.translations).toEqual({ fr: { name: 'Mandala', alt: '', caption: 'Légende' } });
    expect(checked.ok && [checked.value.code, checked.value.category, checked.value.tags.slice(0, 3), checked.value.tags.length]).toEqual(['mandala', 'Yantra', ['Rouge', 'rouge', 't0'], 24]);
  });
});

const file = (name: string, type: string, head: Uint8Array, size = head.length): FileFacts => ({ name, type, size, head });

describe('a new icon file', () => {
  it.each<[string, FileFacts, string | { width: number; height: number }]>([
    ['a 2,048 px PNG', file('lotus.png', 'image/png', pngHeader(2048, 2048)), { width: 2048, height: 2048 }],
    ['a PNG known by its name only', file('lotus.PNG', '', pngHeader(40, 12)), { width: 40, height: 12 }],
    ['a 2,049 px PNG', file('lotus.png', 'image/png', pngHeader(2049, 10)), M.iconDimensions],
    ['a PNG of no width', file('lotus.png', 'image/png', pngHeader(0, 10)), M.iconDimensions],
    ['a JPEG', file('lotus.jpg', 'image/jpeg', pngHeader(10, 10)), M.iconNotPng],
    ['an empty file', file('lotus.png', 'image/png', new Uint8Array(), 0), M.iconTooHeavy],
    ['a file above 2 MiB', file('lotus.png', 'image/png', pngHeader(10, 10), 2_097_153), M.iconTooHeavy],
    ['a file without the signature', file('lotus.png', 'image/png', new TextEncoder().encode('not a png file at all, really')), M.iconInvalidPng],
    ['a PNG cut before its size', file('lotus.png', 'image/png', pngHeader(10, 10).subarray(0, 20)), M.iconInvalidPng],
  ])('%s', (_case, facts, outcome) => {
    const checked = checkIconFile(facts);
    if (typeof outcome === 'string') expect(checked).toEqual({ ok: false, error: outcome });
    else expect(checked).toEqual({ ok: true, value: { ...outcome, mimeType: 'image/png', extension: 'png' } });
  });
});

describe('a new image file', () => {
  const jpeg = Uint8Array.from([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 30, 0, 40, 3, 1, 0x22, 0, 0, 0, 0, 0]);
  it.each<[string, FileFacts, string]>([
    ['a JPEG known by its extension', file('photo.JPEG', '', jpeg), 'image/jpeg jpg 40×30'],
    ['a PNG by its type', file('schema', 'image/png', pngHeader(8192, 8192)), 'image/png png 8192×8192'],
    ['a GIF', file('anim.gif', 'image/gif', jpeg), M.imageType],
    ['a file above 12 MiB', file('photo.jpg', 'image/jpeg', jpeg, 12_582_913), M.imageTooHeavy],
    ['a PNG of 8,193 px', file('schema.png', 'image/png', pngHeader(8193, 1)), M.imageDimensions],
    ['a WebP whose header cannot be read', file('photo.webp', 'image/webp', jpeg), M.imageDimensions],
  ])('%s', (_case, facts, outcome) => {
    const checked = checkImageFile(facts);
    expect(checked.ok ? `${checked.value.mimeType} ${checked.value.extension} ${checked.value.width}×${checked.value.height}` : checked.error).toBe(outcome);
  });
});

describe('names, snippets and file names', () => {
  it.each<[string, 'icon' | 'image', { code: string; name: string }]>([
    ['riz_consacré--du-matin.png', 'icon', { code: 'riz-consacre-du-matin', name: 'Riz consacré du matin' }],
    ['dossier/éventail.v2.webp', 'image', { code: 'eventail-v2', name: 'Éventail.v2' }],
    ['__.png', 'icon', { code: '', name: 'Nouvelle icône' }],
    ['-.jpg', 'image', { code: '', name: 'Nouvelle image' }],
  ])('%s', (name, kind, names) => {
    expect(namesFromFile(name, kind)).toEqual(names);
  });

  it('copies codes normalised, and suffixes file names before their extension', () => {
    expect(codeSnippet('icon', 'Riz Consacré')).toBe('<span data-vm-icon="riz-consacre"></span>');
    expect(codeSnippet('image', 'mandala')).toBe('<figure data-vm-image="mandala" data-vm-image-position="block"></figure>');
    expect(suffixedName('lotus.final.png', '-normalisee', 'png')).toBe('lotus.final-normalisee.png');
  });

  it('names an asset in French, else English, else by its code', () => {
    expect(displayName({ code: 'c', translations: { fr: { name: 'Fleur', alt: '' }, en: { name: 'Flower', alt: '' } } })).toBe('Fleur');
    expect(displayName({ code: 'c', translations: { en: { name: 'Flower', alt: '' } } })).toBe('Flower');
    expect(displayName({ code: 'c', translations: {} })).toBe('c');
  });
});

const icon = (raw: Record<string, unknown>) => readSharedIcon({ id: raw.code, storagePath: 'p', ...raw }) as SharedIcon;
const image = (raw: Record<string, unknown>) => readSharedImage({ id: raw.code, storagePath: 'p', ...raw }) as SharedImage;

describe('list filters', () => {
  const icons = [
    icon({ code: 'lotus', translations: { fr: { name: 'Fleur de lotus', alt: '' } }, keywords: { fr: ['pûjâ'] } }),
    icon({ code: 'lampe', status: 'archived', aliases: ['dipa'], categoryCode: 'lumieres', categoryTranslations: { fr: 'Lumières', en: 'Lights' } }),
  ];
  it.each<[string, Parameters<typeof filterIcons>[2], string[]]>([
    ['', 'all', ['lotus', 'lampe']],
    ['', 'active', ['lotus']],
    ['', 'archived', ['lampe']],
    ['FLEUR', 'all', ['lotus']],
    ['puja', 'all', ['lotus']],
    ['dipa', 'all', ['lampe']],
    ['lumiere', 'all', ['lampe']],
    ['offrandes', 'all', ['lotus']],
    ['dipa', 'active', []],
  ])('icons "%s" in state %s', (search, state, codes) => {
    expect(filterIcons(icons, search, state).map((entry) => entry.code)).toEqual(codes);
  });

  const images = [
    image({ code: 'mandala', kind: 'diagram', tags: ['yantra'], translations: { en: { name: 'Circle', alt: '', caption: 'Sacred géometry' } } }),
    image({ code: 'fronton', kind: 'ornament', category: 'Temple', status: 'archived' }),
  ];
  it.each<[string, Parameters<typeof filterImages>[3], string[]]>([
    ['schema', 'all', ['mandala']],
    ['geometry', 'all', ['mandala']],
    ['yantra', 'all', ['mandala']],
    ['temple', 'all', ['fronton']],
    ['', 'ornament', ['fronton']],
    ['', 'photo', []],
  ])('images "%s" of kind %s', (search, kind, codes) => {
    expect(filterImages(images, search, 'all', kind).map((entry) => entry.code)).toEqual(codes);
  });
});

describe('refusals decided from usage rows', () => {
  const content = (contentId: string, status: 'published' | 'archived' | 'draft') => ({ contentId, contentVersionId: `${contentId}-v`, title: contentId, versionLabel: '1.0.0', status, updatedAt: '' });
  const row = (contents: UsageRow['contents'], usageCount = contents.length): UsageRow => ({ assetId: 'i1', code: 'lotus', usageCount, contents });

  it.each<[string, UsageRow | undefined, string, string]>([
    ['unused', undefined, '', ''],
    ['in a draft only', row([content('c1', 'draft')]), '', 'Cette icône est encore référencée par 1 document(s). Supprime d’abord ces dépendances.'],
    [
      'in one published document (two versions of it) and one archived',
      row([content('c1', 'published'), content('c1', 'published'), content('c2', 'archived')]),
      'Cette icône est encore utilisée dans 1 document(s) publié(s). Retire-la de ces documents avant de l’archiver.',
      'Cette icône est encore référencée par 3 document(s). Supprime d’abord ces dépendances.',
    ],
  ])('%s', (_case, usage, archive, remove) => {
    expect([archiveRefusal(usage), deleteRefusal(usage)]).toEqual([archive, remove]);
  });

  it('finds the usage of an asset by id, else by code', () => {
    const rows: UsageRow[] = [
      { assetId: '', code: 'lotus', usageCount: 1, contents: [] },
      { assetId: 'i2', code: 'lampe', usageCount: 2, contents: [] },
    ];
    expect(usageOf(rows, { id: 'i2', code: 'x' })?.usageCount).toBe(2);
    expect(usageOf(rows, { id: 'i9', code: 'lotus' })?.usageCount).toBe(1);
    expect(usageOf(rows, { id: 'i9', code: 'autre' })).toBeUndefined();
  });
});
