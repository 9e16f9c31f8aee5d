// A publication written as a `.vome` package: its stored files downloaded and checked, its links
// kept as links, the shared icons and images its HTML document uses declared as dependencies.

import { offlinePolicyForFlag } from '../../content/catalogue';
import { isHtmlDocument } from '../../content/documents';
import { exportItemId, type PortableManifest, type ResourceDescriptor, type ResourceKind } from '../../content/portable-manifest';
import {
  exportVomePackage,
  guessMimeType,
  localExportDescriptor,
  PORTABLE_PACKAGE_MESSAGES,
  sharedAssetCodes,
  vomeFileName,
  type VomeArchive,
} from '../../content/portable-package';
import type { EditorialPublication, EditorialResource } from '../../library/backend/editorial-records';

export interface ExportedPackage extends VomeArchive {
  fileName: string;
}

function readerDependencies(bytes: Uint8Array | undefined): PortableManifest['dependencies'] {
  if (!bytes) return undefined;
  let document: unknown;
  try {
    document = JSON.parse(new TextDecoder().decode(bytes));
  } catch {
    return undefined;
  }
  if (!isHtmlDocument(document)) return undefined;
  const { icons, images } = sharedAssetCodes(document);
  if (icons.length === 0 && images.length === 0) return undefined;
  return { ...(icons.length ? { sharedIcons: icons } : {}), ...(images.length ? { sharedImages: images } : {}) };
}

/** The `.vome` package of a publication, its stored files read through `download`. */
export async function exportPublication(publication: EditorialPublication, download: (resource: EditorialResource) => Promise<Uint8Array>): Promise<ExportedPackage> {
  const descriptors: ResourceDescriptor[] = [];
  const files = new Map<string, Uint8Array>();
  let readerBytes: Uint8Array | undefined;
  for (const resource of publication.resources) {
    const kind = resource.kind as ResourceKind;
    const offlinePolicy = offlinePolicyForFlag(resource.downloadAllowed);
    if (resource.locationType === 'external') {
      if (!resource.externalUrl) throw new Error(PORTABLE_PACKAGE_MESSAGES.linkIncomplete(resource.title));
      descriptors.push({ id: resource.key, kind, role: resource.role, title: resource.title, offlinePolicy, location: { type: 'external', url: resource.externalUrl } });
      continue;
    }
    const bytes = await download(resource);
    const mimeType = resource.mimeType ?? guessMimeType(resource.storagePath ?? '', resource.kind);
    const descriptor = await localExportDescriptor({ key: resource.key, kind, role: resource.role, title: resource.title, mimeType, downloadAllowed: resource.downloadAllowed }, bytes);
    if (descriptor.location.type === 'local') files.set(descriptor.location.path, bytes);
    if (kind === 'structured_text' && readerBytes === undefined) readerBytes = bytes;
    descriptors.push(descriptor);
  }
  const primary = publication.resources.find((resource) => resource.isPrimary) ?? publication.resources[0];
  if (!primary) throw new Error(PORTABLE_PACKAGE_MESSAGES.nothingToExport);
  const dependencies = readerDependencies(readerBytes);
  const manifest: PortableManifest = {
    schema: 'vorameline.vome',
    version: 1,
    item: {
      id: exportItemId(publication.sourceContentId, publication.id),
      title: publication.title,
      description: publication.description,
      version: publication.activeVersion,
      offlinePolicy: offlinePolicyForFlag(publication.downloadAllowed),
      category: { id: publication.kind, label: publication.categoryLabel },
    },
    release: { kind: publication.updateImportance, note: publication.updateImportance === 'new' ? null : publication.updateNote },
    ...(dependencies ? { dependencies } : {}),
    primaryResourceId: primary.key,
    resources: descriptors,
  };
  return { ...exportVomePackage(manifest, files), fileName: vomeFileName(publication.title, publication.versionLabel) };
}
