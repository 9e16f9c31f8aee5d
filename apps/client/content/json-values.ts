// Checks shared by every reader of untrusted JSON (stored records, backend rows, package manifests).

/** A plain JSON object: not null, not an array. */
export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

/** The value's text without surrounding blanks, or '' when it is not a text. */
export const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');
