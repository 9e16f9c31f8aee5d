// Reading and writing portable packages: a ZIP archive with `manifest.json` at its root and the
// resource files at the paths it names. The import checks every file it keeps against the manifest
// (presence, size, SHA-256), turns the reader document into an editorial text record, and falls back
// to the word-processor archive conversion for any other file. The export writes a `.vome` archive
// that is the same bytes for the same input. Everything stays in memory; nothing touches a disk.
// Reading an HTML resource parses it (the page's DOMParser by default); the rest needs no DOM.
// Every failure throws an Error carrying the one French message the editorial page shows.

import { zipSync, type Zippable } from 'fflate';
import { defaultArchiveReader, refusedWith, type ArchiveReader } from './archive-reader';
import { isHtmlDocument, imageReferences, validateDocument, type HtmlDocument, type StructuredDocument } from './documents';
import { nestsDeeperThan } from './json-values';
import { tokenizeHtml } from './html-tokens';
import { exportExtensionOf, hasExtensionOf, mimeTypeOf } from './file-types';
import { importEditorialArchive, type ImportFile, type ImportOptions } from './personal/file-import';
import { normaliseHtmlDocumentBody, normaliseHtmlPage } from './personal/html-page';
import { sha256Hex } from './sha256';
import { fileKey, normalisedPath, type ImageMap } from './personal/page';
import { EDITORIAL_OWNER, PERSONAL_TEXT_SCHEMA, PERSONAL_TEXT_VERSION, type PackedImage, type PersonalTextRecordV2 } from './personal/record';
import {
  fileSlug,
  MANIFEST_PATH,
  manifestFields,
  MELINE_SCHEMA,
  normaliseLocalPath,
  validatePortableManifest,
  validateVomeManifest,
  VOME_MIME_TYPE,
  VOME_SCHEMA,
  type LocalLocation,
  type PortableManifest,
  type ResourceDescriptor,
  type ResourceKind,
} from './portable-manifest';
import { isSuspiciousRatio, type ZipRefusal } from './zip-archive';

// Limits of this module's own choosing: a package carries audio and video, so it may be larger than
// a word-processor archive, but it is read whole into the web view's memory.
export const MAX_PACKAGE_BYTES = 268_435_456; // 256 MiB
export const MAX_PACKAGE_UNPACKED_BYTES = 536_870_912; // 512 MiB
export const MAX_PACKAGE_FILES = 500;
export const MAX_MANIFEST_BYTES = 1_048_576;
export { MAX_COMPRESSION_RATIO } from './zip-archive';

export const PORTABLE_PACKAGE_MESSAGES = {
  formatNotice: 'Le format portable officiel est désormais .vome ; les anciens ZIP LibreOffice restent importables et sont normalisés.',
  noManifest: 'Le paquet portable ne contient pas de manifest.json.',
  manifestUnreadable: 'Le manifest.json du paquet portable n’est pas un JSON lisible.',
  invalidPackage: (errors: readonly string[]) => `Paquet Vorameline invalide : ${errors.join(' ')}`,
  resourceMissing: (title: string) => `La ressource « ${title} » manque dans le paquet portable.`,
  oneDocument: 'Cette version ne peut importer qu’une ressource HTML ou structurée par paquet.',
  sizeMismatch: (title: string) => `La taille de la ressource « ${title} » ne correspond pas au manifeste.`,
  shaMismatch: (title: string) => `L’empreinte de la ressource « ${title} » ne correspond pas au manifeste.`,
  structuredUnreadable: (title: string) => `La ressource structurée « ${title} » n’est pas un JSON lisible.`,
  structuredInvalid: (title: string, errors: readonly string[]) => `La ressource structurée « ${title} » est invalide : ${errors.join(' ')}`,
  undeclaredIcons: (codes: readonly string[]) => `Le document HTML utilise des icônes partagées non déclarées dans manifest.json : ${codes.join(', ')}.`,
  undeclaredSharedImages: (codes: readonly string[]) =>
    `Le document HTML utilise des images partagées non déclarées dans manifest.json : ${codes.join(', ')}.`,
  unusedIcons: (codes: readonly string[]) => `Icônes partagées déclarées mais non utilisées dans le document : ${codes.join(', ')}.`,
  unusedImages: (codes: readonly string[]) => `Images partagées déclarées mais non utilisées dans le document : ${codes.join(', ')}.`,
  htmlNotLocal: 'La ressource HTML principale doit être locale.',
  htmlMissing: 'La ressource HTML principale est absente.',
  undeclaredImages: (ids: readonly string[]) => `Le document HTML référence des images non déclarées dans manifest.json : ${ids.join(', ')}.`,
  imageFormat: (title: string) => `L’image « ${title} » doit être au format PNG, JPEG, GIF ou WebP.`,
  imageMissing: (title: string) => `L’image « ${title} » manque dans le paquet portable.`,
  linkIncomplete: (title: string) => `Le lien « ${title} » est incomplet.`,
  nothingToExport: 'Cette publication ne possède aucune ressource exportable.',
  invalidVome: (errors: readonly string[]) => `Manifeste .vome invalide : ${errors.join(' ')}`,
  exportFileMissing: (path: string) => `Le fichier « ${path} » manque pour créer le paquet .vome.`,
  exported: (title: string) => `« ${title} » exporté au format .vome.`,
  // Refusals of damaged or hostile archives.
  notZip: 'Le paquet portable n’est pas une archive ZIP lisible.',
  packageTooLarge: 'Ce paquet portable dépasse la limite autorisée de 256 Mo.',
  tooManyFiles: 'Le paquet portable contient plus de 500 fichiers.',
  unsafeEntry: (name: string) => `Le paquet portable contient un chemin interdit : ${name}.`,
  duplicateEntry: (name: string) => `Le paquet portable contient plusieurs fichiers « ${name} ».`,
  unpackedTooLarge: 'Le contenu décompressé du paquet portable dépasse la limite de sécurité de 512 Mo.',
  manifestTooLarge: 'Le manifest.json du paquet portable dépasse 1 Mo.',
  suspiciousCompression: (name: string) => `Le fichier « ${name} » du paquet portable a un taux de compression anormal.`,
} as const;

const M = PORTABLE_PACKAGE_MESSAGES;

/** A file of the package handed to the editorial tools, still in memory. */
export interface PackageFile {
  name: string;
  type: string;
  size: number;
  data: Uint8Array;
}

export interface ImportedResource {
  descriptor: ResourceDescriptor;
  file?: PackageFile;
}

export interface PackageImportResult {
  sourceFilename: string;
  /** Null for a word-processor archive converted into one reader document. */
  manifest: PortableManifest | null;
  structuredRecord: PersonalTextRecordV2 | null;
  resources: ImportedResource[];
  sharedIconDependencies: string[];
  sharedImageDependencies: string[];
  warnings: string[];
}

// ---------------------------------------------------------------------------------------------
// Small rules shared by import and export.

/** The MIME type of a packed file with none declared. */
export function guessMimeType(path: string, kind?: string): string {
  if (kind === 'pdf') return 'application/pdf';
  return mimeTypeOf(path, 'package-file');
}

/** The extension an exported file gets from its MIME type, else from its kind. */
export function exportExtension(mimeType: string, kind: string): string {
  if (kind === 'pdf') return 'pdf';
  return exportExtensionOf(mimeType) ?? (kind === 'audio' || kind === 'video' || kind === 'image' ? kind : 'bin');
}

/** Where an exported resource is written in the archive. */
export function exportResourcePath(key: string, kind: string, mimeType: string): string {
  return kind === 'structured_text' ? `resources/${key}/document.json` : `resources/${key}.${exportExtension(mimeType, kind)}`;
}

/** The download name of an export: the title's slug and the version label. */
export function vomeFileName(title: string, versionLabel: string): string {
  return `${fileSlug(title)}-v${versionLabel}.vome`;
}

const isPackageName = (name: string): boolean => /\.(vome|meline)$/i.test(name);
const isPackedImagePath = (path: string): boolean => hasExtensionOf(path, 'package-image');
const lastSegment = (path: string): string => path.split('/').pop() ?? path;

/** Shared icon and image codes an HTML document shows, distinct, in order of first appearance. */
export function sharedAssetCodes(document: HtmlDocument): { icons: string[]; images: string[] } {
  const icons = new Set<string>();
  const images = new Set<string>();
  for (const token of tokenizeHtml(document.bodyHtml)) {
    if (token.kind !== 'start') continue;
    const icon = token.attributes['data-vm-icon'];
    const image = token.attributes['data-vm-image'];
    if (icon) icons.add(icon);
    if (image) images.add(image);
  }
  return { icons: [...icons], images: [...images] };
}

// ---------------------------------------------------------------------------------------------
// The archive: its directory is read and checked before anything is inflated.

interface Archive {
  /** The SHA-256 of the whole package, in hex. */
  sha256: string;
  /** Entry names by normalised path. */
  names: Map<string, string>;
  /** The size the directory declares, before anything is inflated. */
  size(path: string): number | undefined;
  read(path: string): Promise<Uint8Array | undefined>;
  close(): void;
}

/** The package's message for a refusal of the archive reader. */
function refusalMessage(refusal: ZipRefusal): string {
  switch (refusal.reason) {
    case 'tooManyFiles':
      return M.tooManyFiles;
    case 'unsafeName':
      return M.unsafeEntry(refusal.entry);
    case 'suspiciousCompression':
      return M.suspiciousCompression(normaliseLocalPath(refusal.entry));
    case 'damaged':
      return M.notZip;
  }
}

async function openArchive(file: ImportFile, reader: ArchiveReader): Promise<Archive> {
  const opened = await refusedWith(reader(file, { maxFiles: MAX_PACKAGE_FILES }), refusalMessage);
  const names = new Map<string, string>();
  const declared = new Map<string, number>();
  let total = 0;
  try {
    for (const entry of opened.entries) {
      const path = normaliseLocalPath(entry.name);
      if (names.has(path)) throw new Error(M.duplicateEntry(path));
      if (isSuspiciousRatio(entry)) throw new Error(M.suspiciousCompression(path));
      total += entry.size;
      if (total > MAX_PACKAGE_UNPACKED_BYTES) throw new Error(M.unpackedTooLarge);
      names.set(path, entry.name);
      declared.set(entry.name, entry.size);
    }
  } catch (error) {
    opened.close();
    throw error;
  }
  const cache = new Map<string, Uint8Array>();
  return {
    sha256: opened.sha256,
    names,
    size(path) {
      const name = names.get(normaliseLocalPath(path));
      return name === undefined ? undefined : declared.get(name);
    },
    async read(path) {
      const name = names.get(normaliseLocalPath(path));
      if (name === undefined) return undefined;
      let data = cache.get(name);
      if (data === undefined) {
        data = (await refusedWith(opened.read([name]), refusalMessage)).get(name) as Uint8Array;
        cache.set(name, data);
      }
      return data;
    },
    close: () => opened.close(),
  };
}

async function checkedBytes(archive: Archive, descriptor: ResourceDescriptor, location: LocalLocation, missing: string): Promise<Uint8Array> {
  const data = await archive.read(location.path);
  if (data === undefined) throw new Error(missing);
  if (location.byteSize !== undefined && location.byteSize !== data.byteLength) throw new Error(M.sizeMismatch(descriptor.title));
  if (location.sha256 !== undefined && location.sha256 !== (await sha256Hex(data))) throw new Error(M.shaMismatch(descriptor.title));
  return data;
}

// ---------------------------------------------------------------------------------------------
// Import.

const localOf = (descriptor: ResourceDescriptor): LocalLocation | null => (descriptor.location.type === 'local' ? descriptor.location : null);

async function packageImages(archive: Archive, manifest: PortableManifest): Promise<PackedImage[]> {
  const assets: PackedImage[] = [];
  for (const descriptor of manifest.resources) {
    const location = localOf(descriptor);
    if (descriptor.kind !== 'image' || location === null) continue;
    if (!isPackedImagePath(location.path)) throw new Error(M.imageFormat(descriptor.title));
    const data = await checkedBytes(archive, descriptor, location, M.imageMissing(descriptor.title));
    const mimeType = location.mimeType ?? guessMimeType(location.path);
    assets.push({ id: descriptor.id, mimeType, byteSize: data.byteLength, data: new Blob([data as Uint8Array<ArrayBuffer>], { type: mimeType }) });
  }
  return assets;
}

/** A package path in the form image references are looked up by, with "." and ".." resolved. */
function relativeTo(directory: readonly string[], target: string): string {
  const parts = target.split('/');
  let common = 0;
  while (common < directory.length && common < parts.length - 1 && directory[common] === parts[common]) common += 1;
  return [...directory.slice(common).map(() => '..'), ...parts.slice(common)].join('/');
}

function htmlImageMap(manifest: PortableManifest, htmlPath: string): ImageMap {
  const map: ImageMap = { byPath: new Map(), byKey: new Map() };
  const images = manifest.resources.flatMap((descriptor) => {
    const location = localOf(descriptor);
    return descriptor.kind === 'image' && location !== null ? [{ id: descriptor.id, path: normalisedPath(normaliseLocalPath(location.path)) }] : [];
  });
  const directory = normalisedPath(htmlPath).split('/').slice(0, -1);
  const nameCount = new Map<string, number>();
  for (const { path } of images) nameCount.set(lastSegment(path), (nameCount.get(lastSegment(path)) ?? 0) + 1);
  for (const { id, path } of images) {
    map.byPath.set(path, id);
    map.byPath.set(relativeTo(directory, path), id);
    // A bare file name shared by two images names neither.
    if (nameCount.get(lastSegment(path)) === 1) map.byKey.set(lastSegment(path), id);
  }
  return map;
}

/** The `img` sources of a page that no declared image answers to, in the lookup the normalisation uses. */
function undeclaredSources(page: Document, images: ImageMap): string[] {
  const absent = new Set<string>();
  for (const img of page.querySelectorAll('img[src]')) {
    const src = img.getAttribute('src') ?? '';
    if (src === '' || images.byPath.has(normalisedPath(src.replace(/\\/g, '/'))) || images.byKey.has(fileKey(src))) continue;
    absent.add(src);
  }
  return [...absent];
}

function defaultParse(text: string): Document {
  return new DOMParser().parseFromString(text, 'text/html');
}

const packageTitle = (filename: string): string => (filename.split(/[\\/]/).pop() ?? filename).replace(/\.(vome|meline)$/i, '');

interface ReaderDocument {
  document: StructuredDocument;
  id: string;
  sourceSha256: string;
}

async function readHtmlResource(
  archive: Archive,
  manifest: PortableManifest,
  descriptor: ResourceDescriptor,
  filename: string,
  packageSha: string,
  options: ImportOptions,
): Promise<ReaderDocument> {
  const location = localOf(descriptor);
  if (location === null) throw new Error(M.htmlNotLocal);
  const bytes = await checkedBytes(archive, descriptor, location, M.htmlMissing);
  const images = htmlImageMap(manifest, normaliseLocalPath(location.path));
  // The text decoder drops a leading byte-order mark and replaces malformed sequences.
  const page = (options.parseHtml ?? defaultParse)(new TextDecoder('utf-8').decode(bytes));
  const absent = undeclaredSources(page, images);
  if (absent.length > 0) throw new Error(M.undeclaredImages(absent));
  const document = normaliseHtmlPage(page, packageTitle(filename), images);
  const declared = new Set(manifest.resources.filter((resource) => resource.kind === 'image').map((resource) => resource.id));
  const unknown = imageReferences(document).filter((id) => !declared.has(id));
  if (unknown.length > 0) throw new Error(M.undeclaredImages(unknown));
  return { document, id: `editorial-package:${packageSha.slice(0, 32)}`, sourceSha256: packageSha };
}

/**
 * A structured text's document. An HTML one is a body like any imported page's, so it goes through
 * the same normalisation; the earlier format has no HTML resource, under any kind.
 */
async function readStructuredResource(
  archive: Archive,
  manifest: PortableManifest,
  descriptor: ResourceDescriptor,
  location: LocalLocation,
  packageSha: string,
  options: ImportOptions,
): Promise<ReaderDocument> {
  const bytes = await checkedBytes(archive, descriptor, location, M.resourceMissing(descriptor.title));
  const value = parseJson(() => new TextDecoder('utf-8', { fatal: true }).decode(bytes), M.structuredUnreadable(descriptor.title));
  const checked = validateDocument(value);
  if (!checked.valid) throw new Error(M.structuredInvalid(descriptor.title, checked.errors));
  let document = value as StructuredDocument;
  if (isHtmlDocument(document)) {
    if (manifest.schema !== VOME_SCHEMA) throw new Error(M.invalidPackage([`Ressource ${manifest.resources.indexOf(descriptor) + 1} : format inconnu.`]));
    try {
      document = normaliseHtmlDocumentBody(document, options.parseHtml ?? defaultParse);
    } catch (error) {
      throw new Error(M.structuredInvalid(descriptor.title, [error instanceof Error ? error.message : String(error)]), { cause: error });
    }
  }
  return { document, id: `editorial-package:${(await sha256Hex(bytes)).slice(0, 32)}`, sourceSha256: packageSha };
}

/** JSON text of the package, or the failure `unreadable` when it does not decode, parse, or nests too deep to walk. */
function parseJson(decode: () => string, unreadable: string): unknown {
  try {
    const json = decode();
    if (nestsDeeperThan(json)) throw new Error(unreadable);
    return JSON.parse(json) as unknown;
  } catch (error) {
    throw new Error(unreadable, { cause: error });
  }
}

async function readManifest(archive: Archive): Promise<PortableManifest> {
  const size = archive.size(MANIFEST_PATH);
  if (size === undefined) throw new Error(M.noManifest);
  if (size > MAX_MANIFEST_BYTES) throw new Error(M.manifestTooLarge);
  const bytes = (await archive.read(MANIFEST_PATH)) as Uint8Array;
  const value = parseJson(() => new TextDecoder('utf-8').decode(bytes), M.manifestUnreadable);
  const checked = validatePortableManifest(value);
  if (!checked.valid) throw new Error(M.invalidPackage(checked.errors));
  return manifestFields(value as PortableManifest);
}

function dependencyChecks(manifest: PortableManifest, document: StructuredDocument | null, warnings: string[]): { icons: string[]; images: string[] } {
  if (manifest.schema !== VOME_SCHEMA) return { icons: [], images: [] };
  const icons = [...(manifest.dependencies?.sharedIcons ?? [])];
  const images = [...(manifest.dependencies?.sharedImages ?? [])];
  if (document !== null && isHtmlDocument(document)) {
    const used = sharedAssetCodes(document);
    const missingIcons = used.icons.filter((code) => !icons.includes(code));
    if (missingIcons.length > 0) throw new Error(M.undeclaredIcons(missingIcons));
    const missingImages = used.images.filter((code) => !images.includes(code));
    if (missingImages.length > 0) throw new Error(M.undeclaredSharedImages(missingImages));
    const unusedIcons = icons.filter((code) => !used.icons.includes(code));
    const unusedImages = images.filter((code) => !used.images.includes(code));
    if (unusedIcons.length > 0) warnings.push(M.unusedIcons(unusedIcons));
    if (unusedImages.length > 0) warnings.push(M.unusedImages(unusedImages));
  }
  return { icons, images };
}

const CONVERTED_READER: ResourceDescriptor = {
  id: 'reader',
  kind: 'structured_text',
  role: 'reader_content',
  title: 'Version pour le lecteur',
  location: { type: 'local', path: 'legacy-import/document.json' },
};

async function importConvertedArchive(file: ImportFile, options: ImportOptions): Promise<PackageImportResult> {
  const record = await importEditorialArchive(file, options);
  const used = record.document && isHtmlDocument(record.document) ? sharedAssetCodes(record.document) : { icons: [], images: [] };
  return {
    sourceFilename: file.name,
    manifest: null,
    structuredRecord: record,
    resources: [{ descriptor: structuredClone(CONVERTED_READER) }],
    sharedIconDependencies: used.icons,
    sharedImageDependencies: used.images,
    warnings: [],
  };
}

/**
 * A file chosen on the editorial page: a `.vome` or `.meline` package read and checked against its
 * manifest, or any other file converted as a word-processor archive.
 */
export async function importPortablePackage(file: ImportFile, options: ImportOptions = {}): Promise<PackageImportResult> {
  if (!isPackageName(file.name)) return importConvertedArchive(file, options);
  if (file.size > MAX_PACKAGE_BYTES) throw new Error(M.packageTooLarge);
  const archive = await openArchive(file, options.archiveReader ?? defaultArchiveReader);
  try {
    return await importOpenedPackage(archive, file, archive.sha256, options);
  } finally {
    archive.close();
  }
}

async function importOpenedPackage(archive: Archive, file: ImportFile, packageSha: string, options: ImportOptions): Promise<PackageImportResult> {
  const manifest = await readManifest(archive);

  const resources: ImportedResource[] = [];
  let reader: ReaderDocument | null = null;
  for (const descriptor of manifest.resources) {
    const location = localOf(descriptor);
    if (descriptor.kind === 'html' && location === null) throw new Error(M.htmlNotLocal);
    if (location === null) {
      resources.push({ descriptor: structuredClone(descriptor) });
      continue;
    }
    if (archive.size(location.path) === undefined) throw new Error(M.resourceMissing(descriptor.title));
    if (descriptor.kind === 'html' || descriptor.kind === 'structured_text') {
      if (reader !== null) throw new Error(M.oneDocument);
      reader =
        descriptor.kind === 'html'
          ? await readHtmlResource(archive, manifest, descriptor, file.name, packageSha, options)
          : await readStructuredResource(archive, manifest, descriptor, location, packageSha, options);
      resources.push({ descriptor: { ...structuredClone(descriptor), kind: 'structured_text' } });
      continue;
    }
    const data = await checkedBytes(archive, descriptor, location, M.resourceMissing(descriptor.title));
    const path = normaliseLocalPath(location.path);
    const type = location.mimeType ?? guessMimeType(path, descriptor.kind);
    resources.push({ descriptor: structuredClone(descriptor), file: { name: lastSegment(path), type, size: data.byteLength, data } });
  }

  let structuredRecord: PersonalTextRecordV2 | null = null;
  if (reader !== null) {
    structuredRecord = {
      schema: PERSONAL_TEXT_SCHEMA,
      version: PERSONAL_TEXT_VERSION,
      ownerId: EDITORIAL_OWNER,
      id: reader.id,
      title: reader.document.title,
      sourceFilename: file.name,
      sourceSha256: reader.sourceSha256,
      importedAt: (options.now?.() ?? new Date()).toISOString(),
      format: isHtmlDocument(reader.document) ? 'html' : 'structured',
      document: reader.document,
      assets: await packageImages(archive, manifest),
    };
  }
  const warnings: string[] = [];
  const shared = dependencyChecks(manifest, reader?.document ?? null, warnings);
  return {
    sourceFilename: file.name,
    manifest,
    structuredRecord,
    resources,
    sharedIconDependencies: shared.icons,
    sharedImageDependencies: shared.images,
    warnings,
  };
}

/** The line the editorial page shows once a file is loaded. */
export function importSummary(result: PackageImportResult): string {
  const kind =
    result.manifest === null
      ? 'Cet ancien ZIP sera normalisé au format Vorameline.'
      : result.manifest.schema === MELINE_SCHEMA
        ? 'Le manifeste .meline a été reconnu.'
        : 'Le manifeste .vome a été reconnu.';
  return [`« ${result.sourceFilename} » chargé. ${kind}`, ...result.warnings].join(' ');
}

// ---------------------------------------------------------------------------------------------
// Export.

export interface VomeArchive {
  data: Uint8Array;
  mimeType: typeof VOME_MIME_TYPE;
}

// A fixed time, built from local fields as ZIP stores them, so that the archive does not depend on
// when nor in which time zone it was made.
const FIXED_MTIME = (): Date => new Date(1980, 0, 1, 0, 0, 0);

/** The manifest as written: two-space indentation and a final line feed. */
export function serialiseManifest(manifest: PortableManifest): string {
  return `${JSON.stringify(manifest, null, 2)}\n`;
}

/**
 * A `.vome` archive of a manifest and the bytes of its local resources, keyed by normalised path.
 * Files the manifest does not name are left out; the same input always gives the same bytes.
 */
export function exportVomePackage(manifest: PortableManifest, files: ReadonlyMap<string, Uint8Array>): VomeArchive {
  const checked = validateVomeManifest(manifest);
  if (!checked.valid) throw new Error(M.invalidVome(checked.errors));
  const byPath = new Map([...files].map(([path, data]) => [normaliseLocalPath(path), data]));
  const mtime = FIXED_MTIME();
  // Without a prototype, so that no path can reach one.
  const entries: Zippable = Object.create(null) as Zippable;
  entries[MANIFEST_PATH] = [new TextEncoder().encode(serialiseManifest(manifest)), { level: 6, mtime }];
  for (const descriptor of manifest.resources) {
    const location = localOf(descriptor);
    if (location === null) continue;
    const path = normaliseLocalPath(location.path);
    if (Object.hasOwn(entries, path)) continue;
    const data = byPath.get(path);
    if (data === undefined) throw new Error(M.exportFileMissing(path));
    entries[path] = [data, { level: 6, mtime }];
  }
  return { data: zipSync(entries), mimeType: VOME_MIME_TYPE };
}

/** A local descriptor for a file the export packs: its path, type, size and SHA-256. */
export async function localExportDescriptor(
  resource: { key: string; kind: ResourceKind; role: string; title: string; mimeType: string; downloadAllowed: boolean },
  data: Uint8Array,
): Promise<ResourceDescriptor> {
  return {
    id: resource.key,
    kind: resource.kind,
    role: resource.role,
    title: resource.title,
    offlinePolicy: resource.downloadAllowed ? 'optional' : 'online_only',
    location: {
      type: 'local',
      path: exportResourcePath(resource.key, resource.kind, resource.mimeType),
      sha256: await sha256Hex(data),
      byteSize: data.byteLength,
      mimeType: resource.mimeType,
    },
  };
}
