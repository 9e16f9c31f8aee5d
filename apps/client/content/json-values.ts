// Checks shared by every reader of untrusted JSON (stored records, backend rows, package manifests).

/** A plain JSON object: not null, not an array. */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The value when it is a text, else ''. */
export const textOr = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The plain objects of a list; anything else in it, or a value that is not a list, gives nothing. */
export const recordsOf = (value: unknown): Record<string, unknown>[] => (Array.isArray(value) ? value.filter(isRecord) : []);

/** The value's text without surrounding blanks, or '' when it is not a text. */
export const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

/**
 * Deepest nesting of arrays and objects accepted in JSON read from outside. Far above any honest
 * document or manifest, far below what would exhaust the stack of whatever walks the value later
 * (copies, validation messages, serialisation), whichever engine runs it.
 */
export const MAX_JSON_DEPTH = 512;

/** True when JSON text nests arrays and objects deeper than `limit`, found without parsing it. */
export function nestsDeeperThan(text: string, limit: number = MAX_JSON_DEPTH): boolean {
  let depth = 0;
  let inString = false;
  for (let index = 0; index < text.length; index += 1) {
    const code = text.charCodeAt(index);
    if (inString) {
      if (code === 0x5c) index += 1; // a backslash: the next character is escaped
      else if (code === 0x22) inString = false;
    } else if (code === 0x22) {
      inString = true;
    } else if (code === 0x5b || code === 0x7b) {
      depth += 1;
      if (depth > limit) return true;
    } else if (code === 0x5d || code === 0x7d) {
      depth -= 1;
    }
  }
  return false;
}

/** How a refused value is named in a message without walking into it: texts and scalars as written. */
export function shallowText(value: unknown): string {
  if (Array.isArray(value)) return '[…]';
  return typeof value === 'object' && value !== null ? '{…}' : String(value);
}
