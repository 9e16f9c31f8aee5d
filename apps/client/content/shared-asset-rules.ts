// The rules of the shared icon and image libraries as their administration pages apply them: codes,
// translations, keywords, tags and categories made ready to save, the checks of a new file, the name
// a new asset takes from its file, the snippet "Copier le code" copies, the list filters, the
// refusals the page decides from usage rows, and the texts of its questions and reports. Pure.

import { fileExtension } from './file-types';
import { declaredSize, hasPngSignature, pngSize, type HeaderImageType, type ImageSize } from './image-headers';
import { ASSET_CODE, languageKey, normaliseAssetCode, type IconTranslation, type ImageTranslation, type SharedIcon, type SharedImage, type SharedImageKind } from './shared-assets';

export type AssetKind = 'icon' | 'image';

export const MAX_ICON_BYTES = 2_097_152;
export const MAX_ICON_SIDE = 2_048;
export const MAX_IMAGE_BYTES = 12_582_912;
export const MAX_IMAGE_SIDE = 8_192;
export const MAX_KEYWORDS = 32;
export const MAX_IMAGE_TAGS = 24;
export const DEFAULT_ICON_CATEGORY = 'ritual-offerings';

export const RULE_MESSAGES = {
  code: 'Le code doit commencer par une lettre et contenir seulement des lettres non accentuées, chiffres et tirets.',
  categoryCode: 'Le code de catégorie doit commencer par une lettre et contenir seulement des lettres non accentuées, chiffres et tirets.',
  categoryFr: 'Indique le nom français de la catégorie.',
  categoryEn: 'Indique le nom anglais de la catégorie.',
  iconName: 'Indique au minimum le nom français de l’icône.',
  iconAlt: 'Indique le texte alternatif français, ou marque l’icône comme décorative.',
  imageName: 'Indique au minimum le nom français de l’image.',
  imageAlt: 'Indique le texte alternatif français, ou marque l’image comme décorative.',
  iconNotPng: 'Les icônes partagées doivent être des fichiers PNG.',
  iconTooHeavy: 'Le fichier PNG doit peser moins de 2 Mo.',
  iconInvalidPng: 'Le fichier sélectionné n’est pas un PNG valide.',
  iconDimensions: 'Les dimensions de l’icône doivent être comprises entre 1 et 2048 px.',
  iconNoFile: 'Ajoute un fichier PNG pour cette icône.',
  imageType: 'Utilise un fichier PNG, JPEG ou WebP.',
  imageTooHeavy: 'L’image doit peser moins de 12 Mo.',
  imageDimensions: 'Les dimensions doivent être comprises entre 1 et 8192 px.',
  imageNoFile: 'Ajoute un fichier PNG, JPEG ou WebP pour cette image.',
} as const;
const M = RULE_MESSAGES;

/** What the checks read of a chosen file: its name, declared type, size, and first bytes. */
export interface FileFacts {
  name: string;
  type: string;
  size: number;
  head: Uint8Array;
}

export type Checked<T> = { ok: true; value: T } | { ok: false; error: string };
const refused = (error: string): { ok: false; error: string } => ({ ok: false, error });

// ---------------------------------------------------------------------------------------------
// Codes, texts and languages.

/** The code of a typed text, or the refusal when it does not make a valid code. */
export function checkedCode(value: string, message: string = M.code): Checked<string> {
  const code = normaliseAssetCode(value);
  return ASSET_CODE.test(code) ? { ok: true, value: code } : refused(message);
}

/** Accents gone, French lower case, every run of other characters a single space. */
export function foldedText(value: string): string {
  return value
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLocaleLowerCase('fr')
    .replace(/[^a-z0-9]+/g, ' ')
    .trim();
}

/** Trimmed texts, distinct by folded form (or exactly, for tags), at most `limit`, in their order. */
export function distinctTexts(values: readonly string[], limit: number, key: (text: string) => string = foldedText): string[] {
  const kept: string[] = [];
  const seen = new Set<string>();
  for (const value of values) {
    const text = value.trim();
    const folded = key(text);
    if (!text || seen.has(folded)) continue;
    seen.add(folded);
    kept.push(text);
    if (kept.length === limit) break;
  }
  return kept;
}

/** The entries of a list typed in one field: separated by commas or line breaks. */
export const listEntries = (typed: string): string[] => typed.split(/[,\n]/);

/** Keys read as languages; an entry `clean` turns into null is dropped. */
function byLanguage<T, R = T>(entries: Record<string, T>, clean: (entry: T) => R | null): Record<string, R> {
  const out: Record<string, R> = {};
  for (const [key, entry] of Object.entries(entries)) {
    const language = languageKey(key);
    const cleaned = clean(entry);
    if (language && cleaned !== null) out[language] = cleaned;
  }
  return out;
}

/** Icon translations as saved: trimmed, empty alternative texts when decorative, empty entries dropped. */
export function iconTranslations(translations: Record<string, IconTranslation>, decorative: boolean): Record<string, IconTranslation> {
  return byLanguage(translations, (entry) => {
    const name = entry.name.trim();
    const alt = decorative ? '' : entry.alt.trim();
    return name || alt ? { name, alt } : null;
  });
}

/** Image translations as saved: the same, the caption counting as content too. */
export function imageTranslations(translations: Record<string, ImageTranslation>, decorative: boolean): Record<string, ImageTranslation> {
  return byLanguage(translations, (entry) => {
    const name = entry.name.trim();
    const alt = decorative ? '' : entry.alt.trim();
    const caption = entry.caption.trim();
    return name || alt || caption ? { name, alt, caption } : null;
  });
}

/** Keywords per language as saved: `fr` and `en` always present, at most 32 distinct each. */
export function iconKeywords(typed: Record<string, string>): Record<string, string[]> {
  return { fr: [], en: [], ...byLanguage(typed, (entry) => distinctTexts(listEntries(entry), MAX_KEYWORDS)) };
}

export const iconAliases = (typed: string): string[] => distinctTexts(listEntries(typed), MAX_KEYWORDS);
export const imageTags = (typed: string): string[] => distinctTexts(listEntries(typed), MAX_IMAGE_TAGS, (text) => text);

// ---------------------------------------------------------------------------------------------
// The form fields of an icon and of an image, checked in the order the member reads the messages.

export interface IconFields {
  code: string;
  translations: Record<string, IconTranslation>;
  decorative: boolean;
  categoryCode: string;
  categoryTranslations: Record<string, string>;
  keywords: Record<string, string>;
  aliases: string;
}

export interface IconFieldsToSave {
  code: string;
  translations: Record<string, IconTranslation>;
  decorative: boolean;
  categoryCode: string;
  categoryTranslations: Record<string, string>;
  keywords: Record<string, string[]>;
  aliases: string[];
}

export function checkIconFields(fields: IconFields): Checked<IconFieldsToSave> {
  const code = checkedCode(fields.code);
  if (!code.ok) return code;
  const translations = iconTranslations(fields.translations, fields.decorative);
  if (!translations.fr?.name) return refused(M.iconName);
  if (!fields.decorative && !translations.fr.alt) return refused(M.iconAlt);
  const category = checkedCode(fields.categoryCode, M.categoryCode);
  if (!category.ok) return category;
  const categoryTranslations = byLanguage(fields.categoryTranslations, (name) => name.trim() || null);
  if (!categoryTranslations.fr) return refused(M.categoryFr);
  if (!categoryTranslations.en) return refused(M.categoryEn);
  return {
    ok: true,
    value: {
      code: code.value,
      translations,
      decorative: fields.decorative,
      categoryCode: category.value,
      categoryTranslations,
      keywords: iconKeywords(fields.keywords),
      aliases: iconAliases(fields.aliases),
    },
  };
}

export interface ImageFields {
  code: string;
  translations: Record<string, ImageTranslation>;
  decorative: boolean;
  kind: SharedImageKind;
  category: string;
  tags: string;
}

export interface ImageFieldsToSave extends Omit<ImageFields, 'tags'> {
  tags: string[];
}

export function checkImageFields(fields: ImageFields): Checked<ImageFieldsToSave> {
  const code = checkedCode(fields.code);
  if (!code.ok) return code;
  const translations = imageTranslations(fields.translations, fields.decorative);
  if (!translations.fr?.name) return refused(M.imageName);
  if (!fields.decorative && !translations.fr.alt) return refused(M.imageAlt);
  return {
    ok: true,
    value: { code: code.value, translations, decorative: fields.decorative, kind: fields.kind, category: fields.category.trim(), tags: imageTags(fields.tags) },
  };
}

// ---------------------------------------------------------------------------------------------
// New files.

export interface CheckedFile extends ImageSize {
  mimeType: HeaderImageType;
  /** The storage path's extension. */
  extension: 'png' | 'jpg' | 'webp';
}

/** An icon file: a PNG by type or name, 1 byte to 2 MiB, its signature, 1 to 2,048 px each way. */
export function checkIconFile(file: FileFacts): Checked<CheckedFile> {
  if (file.type !== 'image/png' && fileExtension(file.name) !== 'png') return refused(M.iconNotPng);
  if (file.size < 1 || file.size > MAX_ICON_BYTES) return refused(M.iconTooHeavy);
  const size = hasPngSignature(file.head) ? pngSize(file.head) : null;
  if (!size) return refused(M.iconInvalidPng);
  if (!withinSide(size, MAX_ICON_SIDE)) return refused(M.iconDimensions);
  return { ok: true, value: { ...size, mimeType: 'image/png', extension: 'png' } };
}

const IMAGE_TYPES: ReadonlyArray<{ mimeType: HeaderImageType; extensions: readonly string[]; extension: CheckedFile['extension'] }> = [
  { mimeType: 'image/png', extensions: ['png'], extension: 'png' },
  { mimeType: 'image/jpeg', extensions: ['jpg', 'jpeg'], extension: 'jpg' },
  { mimeType: 'image/webp', extensions: ['webp'], extension: 'webp' },
];

const withinSide = (size: ImageSize, max: number) => size.width >= 1 && size.height >= 1 && size.width <= max && size.height <= max;

/** An image file: PNG, JPEG or WebP by type or extension, at most 12 MiB, 1 to 8,192 px each way. */
export function checkImageFile(file: FileFacts): Checked<CheckedFile> {
  const extension = fileExtension(file.name);
  const type = IMAGE_TYPES.find((entry) => entry.mimeType === file.type) ?? IMAGE_TYPES.find((entry) => entry.extensions.includes(extension));
  if (!type) return refused(M.imageType);
  if (file.size < 1 || file.size > MAX_IMAGE_BYTES) return refused(M.imageTooHeavy);
  const size = declaredSize(type.mimeType, file.head);
  if (!size || !withinSide(size, MAX_IMAGE_SIDE)) return refused(M.imageDimensions);
  return { ok: true, value: { ...size, mimeType: type.mimeType, extension: type.extension } };
}

/** A new asset's code and French name from its file name (extension removed). */
export function namesFromFile(fileName: string, kind: AssetKind): { code: string; name: string } {
  const base = fileName.replace(/^.*[\\/]/, '').replace(/\.[^.]*$/, '');
  const spaced = base.replace(/[_-]+/g, ' ').replace(/\s+/g, ' ').trim();
  const name = spaced ? spaced.charAt(0).toLocaleUpperCase('fr') + spaced.slice(1) : ASSET_TEXTS[kind].defaultName;
  return { code: normaliseAssetCode(base), name };
}

/** A new asset's code and French name once a file is chosen: the file's, unless the member typed their own. */
export function namesAfterFile(kind: AssetKind, typed: { code: string; name: string }, previousFile: string | null, fileName: string): { code: string; name: string } {
  const before = previousFile === null ? { code: '', name: '' } : namesFromFile(previousFile, kind);
  const after = namesFromFile(fileName, kind);
  return {
    code: typed.code === '' || typed.code === before.code ? after.code : typed.code,
    name: typed.name === '' || typed.name === before.name ? after.name : typed.name,
  };
}

/** A file name with a suffix before its extension: "lotus.png" + "-rognee" → "lotus-rognee.png". */
export function suffixedName(fileName: string, suffix: string, extension: string): string {
  const base = fileName.replace(/\.[^./\\]*$/, '') || 'image';
  return `${base}${suffix}.${extension}`;
}

// ---------------------------------------------------------------------------------------------
// Lists.

/** The name shown for an asset: French, else English, else its code. */
export function displayName(asset: Pick<SharedIcon | SharedImage, 'code' | 'translations'>): string {
  const translations: Record<string, IconTranslation> = asset.translations;
  return translations.fr?.name || translations.en?.name || asset.code;
}

/** What "Copier le code" copies. */
export function codeSnippet(kind: AssetKind, code: string): string {
  const normalised = normaliseAssetCode(code);
  return kind === 'icon' ? `<span data-vm-icon="${normalised}"></span>` : `<figure data-vm-image="${normalised}" data-vm-image-position="block"></figure>`;
}

export type StateFilter = 'all' | 'active' | 'archived';
export const STATE_FILTERS: ReadonlyArray<[StateFilter, string]> = [
  ['all', 'Toutes'],
  ['active', 'Actives'],
  ['archived', 'Archivées'],
];

export const IMAGE_KINDS: ReadonlyArray<[SharedImageKind, string]> = [
  ['illustration', 'Illustration'],
  ['diagram', 'Schéma'],
  ['photo', 'Photographie'],
  ['ornament', 'Ornement'],
];
export const imageKindLabel = (kind: SharedImageKind): string => IMAGE_KINDS.find(([value]) => value === kind)?.[1] ?? 'Illustration';

const inState = (asset: { status: string }, state: StateFilter) => state === 'all' || (state === 'active') === (asset.status === 'published');
const matches = (texts: readonly string[], search: string) => {
  const wanted = foldedText(search);
  return wanted === '' || texts.some((text) => foldedText(text).includes(wanted));
};

/** Icons whose name, code, category, keyword or alias holds the search, in the state chosen. */
export function filterIcons(icons: readonly SharedIcon[], search: string, state: StateFilter): SharedIcon[] {
  return icons.filter(
    (icon) =>
      inState(icon, state) &&
      matches(
        [
          icon.code,
          icon.category,
          icon.categoryCode,
          ...Object.values(icon.categoryTranslations),
          ...Object.values(icon.translations).map((entry) => entry.name),
          ...Object.values(icon.keywords).flat(),
          ...icon.aliases,
        ],
        search,
      ),
  );
}

/** Images whose code, kind, category, tags or any translation holds the search, in the state and kind chosen. */
export function filterImages(images: readonly SharedImage[], search: string, state: StateFilter, kind: SharedImageKind | 'all'): SharedImage[] {
  return images.filter(
    (image) =>
      inState(image, state) &&
      (kind === 'all' || image.kind === kind) &&
      matches(
        [image.code, image.kind, imageKindLabel(image.kind), image.category, ...image.tags, ...Object.values(image.translations).flatMap((entry) => [entry.name, entry.alt, entry.caption])],
        search,
      ),
  );
}

// ---------------------------------------------------------------------------------------------
// Usage and the refusals the page decides without asking the backend.

export type UsageStatus = 'published' | 'archived' | 'draft';

export interface UsageContent {
  contentId: string;
  contentVersionId: string;
  title: string;
  versionLabel: string;
  status: UsageStatus;
  updatedAt: string;
}

export interface UsageRow {
  assetId: string;
  code: string;
  usageCount: number;
  contents: UsageContent[];
}

const distinctContents = (contents: readonly UsageContent[]) => new Set(contents.map((content) => content.contentId)).size;

/** The usage of an asset, found by id, else by code. */
export function usageOf(rows: readonly UsageRow[], asset: { id: string; code: string }): UsageRow | undefined {
  return rows.find((row) => row.assetId === asset.id) ?? rows.find((row) => row.assetId === '' && row.code === asset.code);
}

/** Archiving an icon that published documents still show is refused; '' when allowed. */
export function archiveRefusal(usage: UsageRow | undefined): string {
  const published = distinctContents((usage?.contents ?? []).filter((content) => content.status === 'published'));
  return published > 0 ? `Cette icône est encore utilisée dans ${published} document(s) publié(s). Retire-la de ces documents avant de l’archiver.` : '';
}

/** Deleting an icon that any document references is refused; '' when allowed. */
export function deleteRefusal(usage: UsageRow | undefined): string {
  const count = Math.max(distinctContents(usage?.contents ?? []), usage?.usageCount ?? 0);
  return count > 0 ? `Cette icône est encore référencée par ${count} document(s). Supprime d’abord ces dépendances.` : '';
}

// ---------------------------------------------------------------------------------------------
// Questions and reports.

export const ASSET_TEXTS = {
  icon: {
    archiveQuestion: (name: string) => `Archiver l’icône « ${name} » ?\n\nElle ne sera plus disponible pour de nouveaux documents tant qu’elle ne sera pas restaurée.`,
    archived: (name: string) => `Icône « ${name} » archivée.`,
    deleteQuestion: (name: string) =>
      `Supprimer définitivement l’icône « ${name} » ?\n\nCette action est irréversible : le PNG et toutes ses métadonnées seront perdus à jamais.`,
    deleted: (name: string) => `Icône « ${name} » supprimée définitivement.`,
    cleanupFailed: (message: string) => `L’icône a été supprimée, mais son fichier technique n’a pas pu être nettoyé : ${message}`,
    saved: (name: string, code: string) => `Icône « ${name} » enregistrée avec le code ${code}.`,
    copied: (code: string) => `Code de l’icône ${code} copié.`,
    defaultName: 'Nouvelle icône',
  },
  image: {
    archiveQuestion: (name: string) => `Archiver l’image « ${name} » ?\n\nElle ne sera plus résolue dans le reader tant qu’elle ne sera pas restaurée.`,
    archived: (name: string) => `Image « ${name} » archivée.`,
    deleteQuestion: (name: string) =>
      `Supprimer définitivement l’image « ${name} » ?\n\nCette action est irréversible : le fichier et toutes ses métadonnées seront perdus à jamais.`,
    deleted: (name: string) => `Image « ${name} » supprimée définitivement.`,
    cleanupFailed: (message: string) => `L’image a été supprimée, mais son fichier technique n’a pas pu être nettoyé : ${message}`,
    saved: (name: string, code: string) => `Image « ${name} » enregistrée avec le code ${code}.`,
    copied: (code: string) => `Code de l’image ${code} copié.`,
    defaultName: 'Nouvelle image',
  },
} as const;

export const COPY_PROMPT = 'Copie ce code :';
export const NOT_USED = 'Non utilisée actuellement.';
