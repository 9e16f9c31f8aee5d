import { describe, expect, it } from 'vitest';
import type { ResourceEntry, WorkingContentEntry } from './catalogue';
import { attachedLinks, openingOf } from './opening';

const resource = (patch: Partial<ResourceEntry>): ResourceEntry => ({
  id: 'r',
  key: 'k',
  kind: 'audio',
  role: 'recitation',
  title: 'Récitation',
  isPrimary: false,
  downloadAllowed: true,
  byteSize: 1,
  ...patch,
});
const content = (resources: ResourceEntry[], origin: 'server' | 'personal' = 'server') =>
  ({ id: 'c1', title: 'Gāyatrī mantra', origin, resources }) as unknown as WorkingContentEntry;

describe('opening an entry', () => {
  it.each<[string, WorkingContentEntry, ReturnType<typeof openingOf>]>([
    ['no resource: the reader', content([]), { kind: 'reader' }],
    ['a structured text first', content([resource({ kind: 'structured_text' }), resource({ accessUrl: 'https://x/a.mp3' })]), { kind: 'reader' }],
    [
      'the primary one wins over the first',
      content([resource({ kind: 'structured_text' }), resource({ isPrimary: true, externalUrl: 'https://video.example/v' })]),
      { kind: 'browser', url: 'https://video.example/v' },
    ],
    ['a signed PDF: the viewer', content([resource({ kind: 'pdf', mimeType: 'application/pdf', accessUrl: 'https://x/t.pdf' })]), { kind: 'pdf', url: 'https://x/t.pdf' }],
    ['a signed file: the browser', content([resource({ accessUrl: 'https://x/a.mp3' })]), { kind: 'browser', url: 'https://x/a.mp3' }],
    [
      'nothing to open',
      content([resource({ title: 'Cahier' })]),
      { kind: 'unavailable', message: 'La ressource principale « Cahier » n’est pas encore lisible dans cette version.' },
    ],
    [
      'a personal PDF missing here',
      content([resource({ kind: 'pdf', mimeType: 'application/pdf' })], 'personal'),
      { kind: 'unavailable', message: 'Le PDF « Gāyatrī mantra » est indisponible sur cet appareil.' },
    ],
  ])('%s', (_case, entry, expected) => expect(openingOf(entry)).toEqual(expected));
});

describe('attached links', () => {
  it('offers every other resource with an address, images and the primary one left out', () => {
    const entry = content([
      resource({ kind: 'structured_text', isPrimary: true, accessUrl: 'https://x/doc.json' }),
      resource({ kind: 'pdf', mimeType: 'application/pdf', accessUrl: 'https://x/t.pdf' }),
      resource({ kind: 'video', role: 'pronunciation_example', externalUrl: 'https://video.example/a' }),
      resource({ kind: 'video', role: 'reference_video', externalUrl: 'https://video.example/b', accessUrl: 'https://x/b.mp4' }),
      resource({ kind: 'audio', accessUrl: 'https://x/a.mp3' }),
      resource({ kind: 'image', accessUrl: 'https://x/i.png' }),
      resource({ kind: 'archive', title: 'Partition', accessUrl: 'https://x/p.zip' }),
      resource({ kind: 'audio', title: 'Sans adresse' }),
    ]);
    expect(attachedLinks(entry)).toEqual([
      { label: 'PDF imprimable', url: 'https://x/t.pdf' },
      { label: 'Exemple de récitation', url: 'https://video.example/a' },
      { label: 'Vidéo', url: 'https://video.example/b' },
      { label: 'Audio', url: 'https://x/a.mp3' },
      { label: 'Partition', url: 'https://x/p.zip' },
    ]);
  });
});
