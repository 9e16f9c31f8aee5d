// What opening a library entry does: the reader, the PDF viewer, the system browser, or a message.

import type { WorkingContentEntry } from './catalogue';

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

export interface AttachedLink {
  label: string;
  url: string;
}

/**
 * Besides the primary resource, every other non-image resource with an address is offered as an
 * outside link: a PDF as "PDF imprimable", a recitation example, a video, an audio, else its title.
 */
export function attachedLinks(content: WorkingContentEntry): AttachedLink[] {
  const primary = content.resources.find((resource) => resource.isPrimary) ?? content.resources[0];
  const links: AttachedLink[] = [];
  for (const resource of content.resources) {
    if (resource === primary || resource.kind === 'image') continue;
    const url = resource.externalUrl || resource.accessUrl;
    if (!url) continue;
    let label = resource.title;
    if (isPdf(resource.mimeType, resource.kind)) label = 'PDF imprimable';
    else if (resource.kind === 'video') label = resource.role === 'pronunciation_example' ? 'Exemple de récitation' : 'Vidéo';
    else if (resource.kind === 'audio') label = 'Audio';
    links.push({ label, url });
  }
  return links;
}
