/**
 * A status line that assistive technologies announce: mounted once, empty, and only its text
 * changes afterwards, since a region inserted already holding its text is often not read.
 */
export function LiveRegion({ text, alert = false, class: className }: { text: string; alert?: boolean; class?: string }) {
  return (
    <div class={text === '' ? 'live-region-empty' : className} role={alert ? 'alert' : 'status'} aria-live={alert ? 'assertive' : 'polite'} aria-atomic="true">
      {text}
    </div>
  );
}
