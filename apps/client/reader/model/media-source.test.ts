import { describe, expect, it } from 'vitest';
import type { PlayRequest } from './media-cues';
import { chooseMediaSource, KEPT_COPY_UNREADABLE, NOT_KEPT_OFFLINE, playbackFailureMessage, type MediaSource } from './media-source';

const recitation: PlayRequest = {
  resourceKey: 'recitation',
  kind: 'audio',
  title: 'Récitation',
  url: 'https://files.test/recitation.ogg?sig=1',
  startSeconds: 5,
  endSeconds: 10,
  youtubeEmbedUrl: null,
  resourceId: 'shanti.recitation',
};
const embedded: PlayRequest = { ...recitation, kind: 'video', url: 'https://youtu.be/abcDEF_123', youtubeEmbedUrl: 'https://www.youtube-nocookie.com/embed/abcDEF_123' };
const kept = 'http://127.0.0.1:4000/secret/acc/shanti.recitation';

describe('the source a cue plays from', () => {
  it.each<[string, PlayRequest, string | null, boolean, MediaSource]>([
    ['a kept copy plays from the device, online', recitation, kept, true, { kind: 'device', url: kept }],
    ['a kept copy plays from the device, offline', recitation, kept, false, { kind: 'device', url: kept }],
    ['a copy not kept streams while online', recitation, null, true, { kind: 'network', url: recitation.url }],
    ['a copy not kept cannot play offline, and says so', recitation, null, false, { kind: 'unavailable', message: NOT_KEPT_OFFLINE }],
    ['a copy not kept and without an address cannot play, even online', { ...recitation, url: '' }, null, true, { kind: 'unavailable', message: NOT_KEPT_OFFLINE }],
    ['a kept copy plays without an address', { ...recitation, url: '' }, kept, false, { kind: 'device', url: kept }],
    ['a framed video streams from its platform', embedded, kept, true, { kind: 'network', url: embedded.url }],
    ['a framed video cannot play offline', embedded, kept, false, { kind: 'unavailable', message: NOT_KEPT_OFFLINE }],
  ])('%s', (_, request, keptUrl, online, expected) => {
    expect(chooseMediaSource(request, keptUrl, online)).toEqual(expected);
  });

  it.each<[MediaSource, string | null]>([
    [{ kind: 'device', url: kept }, KEPT_COPY_UNREADABLE],
    [{ kind: 'network', url: recitation.url }, NOT_KEPT_OFFLINE],
    [{ kind: 'unavailable', message: NOT_KEPT_OFFLINE }, null],
  ])('a failed load from %j reads %j', (source, message) => {
    expect(playbackFailureMessage(source)).toBe(message);
  });
});
