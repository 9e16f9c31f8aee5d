import './offline.css';
import { CONTROL_TEXTS, percentText } from './offline-rules';
import type { OfflineContentLike, OfflineLibrary } from './offline-library';

// The offline control of an official content card; nothing for a content without a primary resource.
export function OfflineToggle({ offline, content }: { offline: OfflineLibrary; content: OfflineContentLike }) {
  const control = offline.controlFor(content);
  if (!control) return null;
  if (control.status === 'unavailable')
    return (
      <span class="offline-toggle offline-unavailable" title={control.label}>
        {CONTROL_TEXTS.onlineOnly}
      </span>
    );
  const busy = offline.actionRunning.value !== null;
  const percent = control.status === 'downloading' ? percentText(control.percent) : null;
  return (
    <button
      type="button"
      class={`offline-toggle offline-${control.status}`}
      title={control.label}
      aria-label={control.label}
      disabled={control.disabled || busy}
      onClick={(event) => {
        event.stopPropagation();
        void offline.activate(content);
      }}
    >
      {control.label}
      {percent && <span class="offline-toggle-percent">{` ${percent}`}</span>}
    </button>
  );
}
