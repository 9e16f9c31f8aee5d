// Escaping for the HTML the reader writes itself. Text and attribute values are escaped the same
// way, except that attribute values also lose the backtick, which old parsers read as a quote.

const TEXT_ESCAPES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#039;',
};

export function escapeHtml(text: string): string {
  return text.replace(/[&<>"']/g, (char) => TEXT_ESCAPES[char] as string);
}

export function escapeAttribute(value: string): string {
  return escapeHtml(value).replace(/`/g, '&#096;');
}

/** ` name="value"` for each attribute, in the given order; names are the caller's own, values escaped. */
export function attributesHtml(attributes: Iterable<readonly [string, string]>): string {
  let html = '';
  for (const [name, value] of attributes) html += ` ${name}="${escapeAttribute(value)}"`;
  return html;
}
