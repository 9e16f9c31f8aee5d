// The canonical text of a JSON value: object members without a value left out, the rest sorted
// by key in English collation. Two values with the same canonical text hold the same data,
// whatever the order their members arrived in.

export function canonicalText(value: unknown): string {
  if (Array.isArray(value)) return `[${value.map((element) => canonicalText(element === undefined ? null : element)).join(',')}]`;
  if (typeof value === 'object' && value !== null) {
    const members = Object.entries(value as Record<string, unknown>)
      .filter(([, member]) => member !== undefined)
      .sort(([a], [b]) => a.localeCompare(b, 'en'));
    return `{${members.map(([key, member]) => `${JSON.stringify(key)}:${canonicalText(member)}`).join(',')}}`;
  }
  return JSON.stringify(value) ?? 'null';
}
