// @vitest-environment happy-dom
import { describe, expect, it } from 'vitest';
import { replaceMediaCueElements } from './media-cue-buttons';
import { replaceMediaCues } from './media-cues';

const resources = [
  { key: 'chant', kind: 'audio', title: 'Récitation', accessUrl: 'https://files.test/chant.mp3' },
  { key: 'film', kind: 'video', title: 'Geste', externalUrl: 'https://youtu.be/abcdefgh' },
  { key: 'livret', kind: 'pdf', title: 'Livret', accessUrl: 'https://files.test/livret.pdf' },
];

function replaced(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  replaceMediaCueElements(template.content, resources);
  return template.innerHTML;
}

/** Markup compared as a browser reads it, whatever the writer's quoting and escaping. */
function normalised(html: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  return template.innerHTML;
}

describe('media cues on a parsed part', () => {
  it.each([
    ['a playable cue', '<p>Om <span data-vm-play-ref=" chant " data-vm-play-start="12.5" data-vm-play-end="3"></span></p>'],
    ['a cue with content and a cue inside it', '<p><span data-vm-play-ref="film" data-vm-play-label="Voir &amp; écouter">x<span data-vm-play-ref="chant"></span></span> fin</p>'],
    ['cues that cannot play', '<p><span data-vm-play-ref="livret"></span><span data-vm-play-ref="absent" data-vm-play-start="-4"></span></p>'],
  ])('writes the same buttons as the text rules for %s', (_case, html) => {
    expect(replaced(html)).toBe(normalised(replaceMediaCues(html, resources)));
  });

  it('leaves a part without cues as it is', () => {
    expect(replaced('<p data-vm-play="x">Om</p>')).toBe('<p data-vm-play="x">Om</p>');
  });
});
