// Publication: an editorial record's document made ready to become an official content.

import { imageReferences, isHtmlDocument, type BlockDocument, type StructuredDocument } from '../documents';
import { isMimeTypeOf } from '../file-types';
import { PERSONAL_IMPORT_MESSAGES } from './limits';
import { decoded } from './page';
import type { PersonalTextRecordV1 } from './record';

function publishable(record: PersonalTextRecordV1): StructuredDocument {
  if (record.format === 'pdf' || !record.document) throw new Error(PERSONAL_IMPORT_MESSAGES.notPublishable);
  for (const asset of record.assets) {
    if (!isMimeTypeOf(asset.mimeType, 'package-image')) throw new Error(PERSONAL_IMPORT_MESSAGES.imageFormat(asset.id));
  }
  return record.document;
}

/** A copy of the document whose images stay references to the packed assets, all of which must be there. */
export function documentForPublication(record: PersonalTextRecordV1): StructuredDocument {
  const document = publishable(record);
  const packed = new Set(record.assets.map((asset) => asset.id));
  const absent = imageReferences(document).filter((id) => !id.startsWith('data:image/') && !packed.has(id));
  if (absent.length > 0) throw new Error(PERSONAL_IMPORT_MESSAGES.imagesAbsent(absent));
  return structuredClone(document);
}

function base64(bytes: Uint8Array): string {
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
export function documentWithInlineImages(record: PersonalTextRecordV1): StructuredDocument {
  const document = publishable(record);
  const urls = new Map(record.assets.map((asset) => [asset.id, `data:${asset.mimeType};base64,${base64(asset.data)}`]));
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
