import { useRef } from 'preact/hooks';
import { CLIENT_VERSION, RELEASE_CHANNEL } from '../backend/compatibility';
import type { Shell } from '../shell/shell-state';
import { chooseTheme, currentTheme, THEME_CHOICES } from '../shell/theme';
import { initialUpdateState } from '../updates/update-controller';
import { aboutSection, type AboutAction } from '../updates/about';

function download(fileName: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function Backup({ shell }: { shell: Shell }) {
  const picker = useRef<HTMLInputElement>(null);
  const ready = shell.state.preparedAccountId.value !== '';
  const restore = async (file: File | undefined) => {
    if (!file) return;
    await shell.restoreBackup(await file.text());
    if (picker.current) picker.current.value = '';
  };
  return (
    <section>
      <h3>Données et sauvegarde</h3>
      <p class="muted">Créez une sauvegarde de vos pratiques personnelles et des réglages du lecteur, ou restaurez une sauvegarde existante.</p>
      <p>Sauvegarde de mes pratiques personnelles et de mes réglages</p>
      <div class="settings-actions">
        <button
          type="button"
          disabled={!ready}
          onClick={() => {
            const file = shell.exportBackup();
            if (file) download(file.fileName, file.text);
          }}
        >
          Créer une sauvegarde
        </button>
        <button type="button" disabled={!ready} onClick={() => picker.current?.click()}>
          Restaurer une sauvegarde
        </button>
        <input ref={picker} type="file" accept="application/json,.json" hidden onChange={(e) => void restore(e.currentTarget.files?.[0])} />
      </div>
    </section>
  );
}

function About({ shell }: { shell: Shell }) {
  const updates = shell.updates;
  const state = updates ? updates.state.value : initialUpdateState(shell.state.runtime.value, CLIENT_VERSION);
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
            <progress max={100} value={about.progress.percent} /> {`${about.progress.percent}%`}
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

export function SettingsView({ shell }: { shell: Shell }) {
  const desktop = shell.state.runtime.value === 'desktop';
  return (
    <section class="settings">
      <p class="eyebrow">QUILLORE</p>
      <h2>Paramètres</h2>
      <p class="muted">Adapte l’apparence et les fonctions de cet appareil.</p>

      <section>
        <h3>Apparence</h3>
        <fieldset class="theme-choice">
          <legend>Thème de l’interface</legend>
          {THEME_CHOICES.map((choice) => (
            <label key={choice.theme}>
              <input
                type="radio"
                name="theme"
                checked={currentTheme.value === choice.theme}
                onChange={() => chooseTheme(globalThis, choice.theme)}
              />{' '}
              <strong>{choice.label}</strong> <span class="muted">{choice.description}</span>
            </label>
          ))}
        </fieldset>
      </section>

      <section>
        <h3>Hors connexion</h3>
        <p class="muted">
          {desktop ? 'Gère les contenus conservés sur cet appareil.' : 'L’utilisation hors connexion est disponible dans l’application Desktop.'}
        </p>
        <button type="button" disabled={!shell.offline} onClick={() => shell.offline?.openDialog()}>
          Voir les réglages hors connexion
        </button>
      </section>

      <section>
        <h3>Compte</h3>
        <p class="muted">Adresse e-mail, mot de passe et données personnelles.</p>
        <button type="button" onClick={() => shell.navigate('account')}>
          Ouvrir mon compte
        </button>
      </section>

      {shell.state.preparedAccountId.value && <Backup shell={shell} />}
      <About shell={shell} />
    </section>
  );
}
