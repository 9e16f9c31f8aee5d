import type { ReadonlySignal } from '@preact/signals';
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import type { Runtime } from '../../host/runtime';
import type { Backup as BackupStore } from './backup-store';
import { ViewHeading } from '../../ui/focus';

/** The interface theme: the choices offered, the one shown, and the way to change it. */
export interface ThemePort<T extends string = string> {
  choices: readonly { theme: T; label: string; description: string }[];
  current: ReadonlySignal<T>;
  choose(theme: T): void;
}

/** What the settings need from the window. */
export interface SettingsPorts {
  runtime: ReadonlySignal<Runtime>;
  theme: ThemePort;
  backup: BackupStore;
  /** The offline library's dialog, where this runtime keeps offline copies. */
  offline: { openDialog(): void } | null;
  openAccount(): void;
}

function download(fileName: string, text: string) {
  const url = URL.createObjectURL(new Blob([text], { type: 'application/json' }));
  const link = document.createElement('a');
  link.href = url;
  link.download = fileName;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

function Backup({ backup }: { backup: BackupStore }) {
  const picker = useRef<HTMLInputElement>(null);
  const ready = backup.ready();
  const restore = async (file: File | undefined) => {
    if (!file) return;
    await backup.restoreBackup(await file.text());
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
            const file = backup.exportBackup();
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

/** `about` is the version and update section, given by the window. */
export function SettingsView({ ports, about }: { ports: SettingsPorts; about: ComponentChildren }) {
  const desktop = ports.runtime.value === 'desktop';
  const { theme } = ports;
  return (
    <section class="settings">
      <p class="eyebrow">QUILLORE</p>
      <ViewHeading>Paramètres</ViewHeading>
      <p class="muted">Adapte l’apparence et les fonctions de cet appareil.</p>

      <section>
        <h3>Apparence</h3>
        <fieldset class="theme-choice">
          <legend>Thème de l’interface</legend>
          {theme.choices.map((choice) => (
            <label key={choice.theme}>
              <input
                type="radio"
                name="theme"
                checked={theme.current.value === choice.theme}
                onChange={() => theme.choose(choice.theme)}
              />{' '}
              <strong>{choice.label}</strong> <span class="muted">{choice.description}</span>
            </label>
          ))}
        </fieldset>
        <p class="muted">Le thème du Reader reste indépendant.</p>
      </section>

      <section>
        <h3>Hors connexion</h3>
        <p class="muted">
          {desktop ? 'Gère les contenus conservés sur cet appareil.' : 'L’utilisation hors connexion est disponible dans l’application Desktop.'}
        </p>
        <button type="button" disabled={!ports.offline} onClick={() => ports.offline?.openDialog()}>
          Voir les réglages hors connexion
        </button>
      </section>

      <section>
        <h3>Compte</h3>
        <p class="muted">Adresse e-mail, mot de passe et données personnelles.</p>
        <button type="button" onClick={() => ports.openAccount()}>
          Ouvrir mon compte
        </button>
      </section>

      {ports.backup.ready() && <Backup backup={ports.backup} />}
      {about}
    </section>
  );
}
