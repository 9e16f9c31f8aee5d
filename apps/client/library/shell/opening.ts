// What opening a library entry does: the reader, the PDF viewer, the system browser, or a message.

import type { WorkingContentEntry } from '../../content/catalogue';

export type Opening =
  | { kind: 'reader' }
  | { kind: 'pdf'; url: string }
  | { kind: 'browser'; url: string }
  | { kind: 'unavailable'; message: string };

const isPdf = (mimeType: string | undefined, kind: string) => mimeType === 'application/pdf' || kind === 'pdf';

/**
 * A content whose primary resource (the one marked primary, else the first) is missing or a
 * structured text opens in the reader; a PDF with an address in the PDF viewer; any other
 * address in the system browser. A personal PDF opens from this device's copy only.
 */
export function openingOf(content: WorkingContentEntry, personalPdfAvailable = false): Opening {
  if (content.origin === 'personal' && content.resources.some((resource) => isPdf(resource.mimeType, resource.kind))) {
    return personalPdfAvailable
      ? { kind: 'pdf', url: `personal-pdf:${content.id}` }
      : { kind: 'unavailable', message: `Le PDF « ${content.title} » est indisponible sur cet appareil.` };
  }
  const primary = content.resources.find((resource) => resource.isPrimary) ?? content.resources[0];
  if (!primary || primary.kind === 'structured_text') return { kind: 'reader' };
  if (isPdf(primary.mimeType, primary.kind) && primary.accessUrl) return { kind: 'pdf', url: primary.accessUrl };
  const address = primary.externalUrl || primary.accessUrl;
  if (address) return { kind: 'browser', url: address };
  return { kind: 'unavailable', message: `La ressource principale « ${primary.title || content.title} » n’est pas encore lisible dans cette version.` };
}
