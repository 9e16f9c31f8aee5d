import './offline.css';
import { DIALOG_TEXTS, dialogView } from './offline-rules';
import type { OfflineLibrary } from './offline-library';
import { ModalDialog } from '../../ui/ModalDialog';

// The offline panel, opened from the settings screen and from the network status button.
export function OfflineDialog({ offline }: { offline: OfflineLibrary }) {
  if (!offline.dialogOpen.value) return null;
  const view = dialogView(offline.desktop, offline.summary.value);
  const running = offline.downloadingMissing.value;
  const error = offline.lastError.value;
  return (
    <ModalDialog class="offline-dialog" labelledBy="offline-dialog-title" onCancel={() => offline.closeDialog()}>
      <header class="offline-dialog-header">
        <p class="eyebrow">{DIALOG_TEXTS.eyebrow}</p>
        <h2 id="offline-dialog-title">{DIALOG_TEXTS.title}</h2>
        <button type="button" class="offline-dialog-close" aria-label="Fermer" onClick={() => offline.closeDialog()}>
          {DIALOG_TEXTS.close}
        </button>
      </header>
      {view.kind !== 'plan' && <p class="offline-dialog-text">{view.text}</p>}
      {view.kind === 'plan' && (
        <>
          <dl class="offline-dialog-figures">
            {view.figures.map((figure) => (
              <div key={figure.label}>
                <dt>{figure.label}</dt>
                <dd>{figure.value}</dd>
              </div>
            ))}
          </dl>
          {view.lines.map((line) => (
            <p key={line} class="offline-dialog-text">
              {line}
            </p>
          ))}
          {view.downloadButton && (
            <button type="button" class="primary" disabled={running} onClick={() => void offline.downloadMissing()}>
              {running ? DIALOG_TEXTS.downloadMissingRunning : DIALOG_TEXTS.downloadMissing}
            </button>
          )}
        </>
      )}
      {error && (
        <p class="offline-dialog-error" role="alert">
          {error}
        </p>
      )}
    </ModalDialog>
  );
}
