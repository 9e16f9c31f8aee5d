// The reader's DOM steps work on a part element, a page or a parsed fragment alike; they all look
// at the root itself as well as below it.

/** Elements of `root` matching `selector`, `root` first when it is an element that matches. */
export function within(root: Node & ParentNode, selector: string): Element[] {
  const found = [...root.querySelectorAll(selector)];
  return 'matches' in root && (root as Element).matches(selector) ? [root as Element, ...found] : found;
}
