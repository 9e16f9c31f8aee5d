// File-name extensions and the MIME types they stand for: the one table that imports and exports of
// files read. Each use reads the part of it its format allows: a member's archive may hold SVG
// images, which portable packages never carry, and an export names only some types by extension.

export const UNKNOWN_MIME_TYPE = 'application/octet-stream';

interface FileType {
  extension: string;
  mimeType: string;
  /** Carried by portable packages. */
  packaged: boolean;
  /** The extension an exported file of this MIME type gets. */
  exportName: boolean;
}

const FILE_TYPES: readonly FileType[] = [
  { extension: 'pdf', mimeType: 'application/pdf', packaged: true, exportName: true },
  { extension: 'mp3', mimeType: 'audio/mpeg', packaged: true, exportName: true },
  { extension: 'm4a', mimeType: 'audio/mp4', packaged: true, exportName: true },
  { extension: 'ogg', mimeType: 'audio/ogg', packaged: true, exportName: true },
  { extension: 'mp4', mimeType: 'video/mp4', packaged: true, exportName: true },
  { extension: 'webm', mimeType: 'video/webm', packaged: true, exportName: true },
  { extension: 'png', mimeType: 'image/png', packaged: true, exportName: true },
  { extension: 'jpg', mimeType: 'image/jpeg', packaged: true, exportName: true },
  { extension: 'jpeg', mimeType: 'image/jpeg', packaged: true, exportName: false },
  { extension: 'gif', mimeType: 'image/gif', packaged: true, exportName: false },
  { extension: 'webp', mimeType: 'image/webp', packaged: true, exportName: true },
  { extension: 'svg', mimeType: 'image/svg+xml', packaged: false, exportName: false },
];

const isImage = (type: FileType): boolean => type.mimeType.startsWith('image/');

/** The parts of the table: images of a member's archive, files of a package, images of a package. */
const SCOPES = {
  'archive-image': isImage,
  'package-file': (type: FileType) => type.packaged,
  'package-image': (type: FileType) => type.packaged && isImage(type),
} as const;

export type FileTypeScope = keyof typeof SCOPES;

const typesOf = (scope: FileTypeScope): readonly FileType[] => FILE_TYPES.filter(SCOPES[scope]);

/** The lower-case extension of a path's last segment ("" when it has none, or only a leading dot). */
export function fileExtension(path: string): string {
  const last = path.split(/[\\/]/).pop() ?? path;
  const dot = last.lastIndexOf('.');
  return dot > 0 ? last.slice(dot + 1).toLowerCase() : '';
}

/** The MIME type of a file by its name, among the types of `scope`; unknown otherwise. */
export function mimeTypeOf(name: string, scope: FileTypeScope): string {
  const extension = fileExtension(name);
  return typesOf(scope).find((type) => type.extension === extension)?.mimeType ?? UNKNOWN_MIME_TYPE;
}

/** True when the name ends with one of the extensions of `scope` (any case). */
export function hasExtensionOf(name: string, scope: FileTypeScope): boolean {
  const lower = name.toLowerCase();
  return typesOf(scope).some((type) => lower.endsWith(`.${type.extension}`));
}

/** True when the MIME type is one of `scope`. */
export function isMimeTypeOf(mimeType: string, scope: FileTypeScope): boolean {
  return typesOf(scope).some((type) => type.mimeType === mimeType);
}

/** The extension an exported file of this MIME type gets, if the table names one. */
export function exportExtensionOf(mimeType: string): string | undefined {
  return FILE_TYPES.find((type) => type.exportName && type.mimeType === mimeType)?.extension;
}
