import { useEffect, useRef, useState } from 'preact/hooks';
import { initialPosition, reachedEnd, type PlayRequest } from './model/media-cues';
import { playbackFailureMessage, type MediaSource } from './model/media-source';
import { NOTE_CLOSE_LABEL, type PopoverBox } from './model/note-popover';
import { useEscape } from '../ui/escape';
import { useFocusReturn } from '../ui/focus';

export interface OpenNote {
  title: string;
  html: string;
  box: PopoverBox;
}

// The note's copy was cut from the rendered reading, which only holds prepared markup.
export function NotePopover({ note, onClose }: { note: OpenNote; onClose: () => void }) {
  useEscape(onClose);
  return (
    <div
      class="reader-popover"
      role="dialog"
      aria-label={note.title}
      style={{ left: `${note.box.left}px`, top: `${note.box.top}px`, width: `${note.box.width}px` }}
    >
      <header>
        <strong>{note.title}</strong>
        <button type="button" onClick={onClose}>
          {NOTE_CLOSE_LABEL}
        </button>
      </header>
      <div dangerouslySetInnerHTML={{ __html: note.html }} />
    </div>
  );
}

function Player({ request, source }: { request: PlayRequest; source: Exclude<MediaSource, { kind: 'unavailable' }> }) {
  const media = useRef<HTMLMediaElement>(null);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => setFailure(null), [source]);
  const loaded = () => {
    const element = media.current;
    if (!element) return;
    const start = initialPosition(request.startSeconds, element.duration);
    if (start !== null) element.currentTime = start;
    void element.play().catch(() => undefined);
  };
  const tick = () => {
    const element = media.current;
    if (!element || !reachedEnd(element.currentTime, request.endSeconds)) return;
    element.pause();
    element.currentTime = request.endSeconds ?? element.currentTime;
  };
  const failed = () => setFailure(playbackFailureMessage(source));
  const events = { onLoadedMetadata: loaded, onTimeUpdate: tick, onError: failed };
  return (
    <>
      {request.kind === 'video' ? (
        <video ref={media as never} src={source.url} controls autoplay playsInline {...events} />
      ) : (
        <audio ref={media as never} src={source.url} controls autoplay {...events} />
      )}
      {failure && (
        <p class="reader-media-unavailable" role="status">
          {failure}
        </p>
      )}
    </>
  );
}

/** A play request, and where it plays from once that is known (null meanwhile). */
export interface OpenMedia {
  request: PlayRequest;
  source: MediaSource | null;
}

export function MediaPopover({ media: { request, source }, onClose }: { media: OpenMedia; onClose: () => void }) {
  useEscape(onClose);
  useFocusReturn();
  return (
    <div class="reader-media" role="dialog" aria-label={request.title}>
      <header class="reader-bar">
        <h2>{request.title}</h2>
        <button type="button" onClick={onClose}>
          Fermer le média
        </button>
      </header>
      {source === null ? null : source.kind === 'unavailable' ? (
        <p class="reader-media-unavailable" role="status">
          {source.message}
        </p>
      ) : request.youtubeEmbedUrl ? (
        <iframe
          src={request.youtubeEmbedUrl}
          title={request.title}
          allow="autoplay; encrypted-media; picture-in-picture; fullscreen"
          allowFullScreen
        />
      ) : (
        <Player request={request} source={source} />
      )}
    </div>
  );
}
