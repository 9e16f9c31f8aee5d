// Media cues replaced on a parsed part rather than on its text: the same buttons as
// `replaceMediaCues` writes, built from the same attribute rules, so a part is parsed only once on
// its way to the page.

import { CUE_REF, indexResources, mediaButtonAttributes, type CueResource } from './media-cues';

/** Replaces every cue under `root` (and whatever it held) by its runtime button. */
export function replaceMediaCueElements(root: Node & ParentNode, resources: readonly CueResource[]): void {
  const cues = root.querySelectorAll(`[${CUE_REF}]`);
  if (cues.length === 0) return;
  const index = indexResources(resources);
  for (const cue of cues) {
    // A cue inside another cue went with it.
    if (!root.contains(cue)) continue;
    const attributes = Object.fromEntries(cue.getAttributeNames().map((name) => [name, cue.getAttribute(name) as string]));
    const owner = cue.ownerDocument;
    const button = owner.createElement('button');
    for (const [name, value] of mediaButtonAttributes(attributes, index)) button.setAttribute(name, value);
    const icon = owner.createElement('span');
    icon.setAttribute('aria-hidden', 'true');
    icon.textContent = '▶';
    button.append(icon);
    cue.replaceWith(button);
  }
}
