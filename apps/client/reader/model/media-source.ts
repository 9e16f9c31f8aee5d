// Where a played cue's media comes from. A copy kept on this device always plays from the device
// (the member's listening stays private and needs no network); anything else streams from its
// address while the network is there, and says plainly that it cannot play otherwise.

import type { PlayRequest } from './media-cues';

export const NOT_KEPT_OFFLINE = 'Cet enregistrement n’est pas disponible hors connexion : il n’est pas conservé sur cet appareil.';
export const KEPT_COPY_UNREADABLE = 'La copie de cet enregistrement conservée sur cet appareil est illisible.';

export type MediaSource =
  | { kind: 'device'; url: string }
  | { kind: 'network'; url: string }
  | { kind: 'unavailable'; message: string };

/**
 * The source of a play request. `keptUrl` is where the device plays its kept copy from (null when
 * no valid copy is kept here); `online` is the page's network status. A framed video player
 * streams from its platform only.
 */
export function chooseMediaSource(request: PlayRequest, keptUrl: string | null, online: boolean): MediaSource {
  if (keptUrl !== null && request.youtubeEmbedUrl === null) return { kind: 'device', url: keptUrl };
  if (online && request.url !== '') return { kind: 'network', url: request.url };
  return { kind: 'unavailable', message: NOT_KEPT_OFFLINE };
}

/** What the pop-over says when the media element fails to load from `source`. */
export function playbackFailureMessage(source: MediaSource): string | null {
  switch (source.kind) {
    case 'device':
      return KEPT_COPY_UNREADABLE;
    case 'network':
      // The page may think itself online while the address cannot be reached.
      return NOT_KEPT_OFFLINE;
    case 'unavailable':
      return null;
  }
}
