import type { Runtime } from '../../host/runtime';
import { CLIENT_VERSION, RELEASE_CHANNEL } from '../backend/compatibility';
import { aboutSection, type AboutAction } from './about';
import { initialUpdateState, type UpdateController } from './update-controller';

/** The version and the updater's state, with the actions it offers; without an updater, the version alone. */
export function AboutSection({ updates, runtime }: { updates: UpdateController | null; runtime: Runtime }) {
  const state = updates ? updates.state.value : initialUpdateState(runtime, CLIENT_VERSION);
  const about = aboutSection(updates?.runtime ?? 'web', state, RELEASE_CHANNEL);
  const run: Record<AboutAction, () => void> = {
    check: () => void updates?.check(),
    download: () => void updates?.download(),
    install: () => void updates?.install(),
    retry: () => void updates?.retry(),
  };
  return (
    <section>
      <h3>À propos / Mise à jour</h3>
      <p>{about.versionLine}</p>
      {about.message && <p class="muted">{about.message}</p>}
      {about.progress &&
        (about.progress.percent === null ? (
          <progress aria-label="Téléchargement en cours" />
        ) : (
          <p>
            <progress aria-label="Téléchargement en cours" max={100} value={about.progress.percent} /> {`${about.progress.percent}%`}
          </p>
        ))}
      {about.buttons.length > 0 && (
        <div class="settings-actions">
          {about.buttons.map((button) => (
            <button key={button.action} type="button" disabled={button.disabled} onClick={run[button.action]}>
              {button.label}
            </button>
          ))}
        </div>
      )}
    </section>
  );
}
