// Publication: an editorial record's document made ready to become an official content.

import { imageReferences, isHtmlDocument, type BlockDocument, type StructuredDocument } from '../documents';
import { isMimeTypeOf } from '../file-types';
import { PERSONAL_IMPORT_MESSAGES } from './limits';
import { decoded } from './page';
import type { PersonalTextRecordV2 } from './record';

function publishable(record: PersonalTextRecordV2): StructuredDocument {
  if (record.format === 'pdf' || !record.document) throw new Error(PERSONAL_IMPORT_MESSAGES.notPublishable);
  for (const asset of record.assets) {
    if (!isMimeTypeOf(asset.mimeType, 'package-image')) throw new Error(PERSONAL_IMPORT_MESSAGES.imageFormat(asset.id));
  }
  return record.document;
}

/** A copy of the document whose images stay references to the packed assets, all of which must be there. */
export function documentForPublication(record: PersonalTextRecordV2): StructuredDocument {
  const document = publishable(record);
  const packed = new Set(record.assets.map((asset) => asset.id));
  const absent = imageReferences(document).filter((id) => !id.startsWith('data:image/') && !packed.has(id));
  if (absent.length > 0) throw new Error(PERSONAL_IMPORT_MESSAGES.imagesAbsent(absent));
  return structuredClone(document);
}

async function base64(blob: Blob): Promise<string> {
  const bytes = new Uint8Array(await blob.arrayBuffer());
  let binary = '';
  // In slices, so that no call receives more arguments than the engine accepts.
  for (let at = 0; at < bytes.length; at += 0x8000) binary += String.fromCharCode(...bytes.subarray(at, at + 0x8000));
  return btoa(binary);
}

function inlineResourceIds(node: unknown, urls: ReadonlyMap<string, string>): unknown {
  if (Array.isArray(node)) return node.map((item) => inlineResourceIds(item, urls));
  if (typeof node !== 'object' || node === null) return node;
  return Object.fromEntries(
    Object.entries(node).map(([key, value]) => [
      key,
      key === 'resourceId' && typeof value === 'string' ? (urls.get(value) ?? value) : inlineResourceIds(value, urls),
    ]),
  );
}

/** The document with every packed image written into it as a `data:` URL, needing no asset beside it. */
export async function documentWithInlineImages(record: PersonalTextRecordV2): Promise<StructuredDocument> {
  const document = publishable(record);
  const urls = new Map<string, string>();
  for (const asset of record.assets) urls.set(asset.id, `data:${asset.mimeType};base64,${await base64(asset.data)}`);
  if (isHtmlDocument(document)) {
    const bodyHtml = document.bodyHtml.replace(/(<img\b[^>]*?\ssrc=")vorameline-asset:\/\/([^"]*)"/gi, (_whole, start: string, encoded: string) => {
      const id = decoded(encoded);
      const url = urls.get(id);
      if (url === undefined) throw new Error(PERSONAL_IMPORT_MESSAGES.imageAbsent(id));
      return `${start}${url}"`;
    });
    return { ...structuredClone(document), bodyHtml };
  }
  return inlineResourceIds(document, urls) as BlockDocument;
}
