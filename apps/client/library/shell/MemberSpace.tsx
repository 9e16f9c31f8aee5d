import { useMemo, useState } from 'preact/hooks';
import { ReaderView } from '../../reader/ReaderView';
import { AcademyView } from '../academy/AcademyView';
import { OfflineDialog } from '../offline/OfflineDialog';
import { OfflineProposal } from '../offline/OfflineProposal';
import { SettingsView } from '../settings/SettingsView';
import { LibraryView } from '../browse/LibraryView';
import type { Shell } from './shell-state';
import { OfflineToggle } from '../offline/OfflineToggle';
import { PracticeComposer } from '../practices/PracticeComposer';
import type { LibrarySlots } from '../browse/LibraryView';
import type { SettingsPorts } from '../settings/SettingsView';
import { AboutSection } from '../updates/AboutSection';
import type { ThemeStore } from './theme';
import { ShellLayout } from './ShellLayout';
import { FormMessages } from '../auth/FormMessages';
import { ViewHeading } from '../../ui/focus';

// An announcement: the teaching space opens later.
function Satsang() {
  return (
    <section class="satsang">
      <ViewHeading>Satsang</ViewHeading>
      <p>Un espace d’enseignement structuré</p>
      <ul>
        <li>
          Séries et thèmes <span class="muted">· bientôt</span>
        </li>
        <li>
          Textes associés <span class="muted">· bientôt</span>
        </li>
      </ul>
    </section>
  );
}

function Home({ shell }: { shell: Shell }) {
  return (
    <section class="home">
      <ViewHeading>Zodozi Quillore</ViewHeading>
      <div class="home-actions">
        <button type="button" onClick={() => shell.navigate('satsang')}>
          Découvrir Satsang
        </button>
        <button type="button" onClick={() => shell.navigate('academy')}>
          Commencer le parcours fondamental
        </button>
      </div>
    </section>
  );
}

function Account({ shell }: { shell: Shell }) {
  const { state } = shell;
  const identity = state.identity.value;
  const created = identity?.createdAt ? new Date(identity.createdAt) : null;
  return (
    <section class="account">
      <p class="eyebrow">ESPACE QUILLORE</p>
      <ViewHeading>Compte</ViewHeading>
      <p class="muted">Informations personnelles, sécurité et session.</p>
      <h3>
        Informations personnelles {state.isAdmin.value && <span class="badge">Administrateur</span>}
      </h3>
      <dl>
        <dt>Nom affiché</dt>
        <dd>{state.profile.value?.displayName || 'Non renseigné'}</dd>
        <dt>Adresse e-mail</dt>
        <dd>{identity?.email || 'Non disponible'}</dd>
        <dt>Compte créé le</dt>
        <dd>{created && !Number.isNaN(created.getTime()) ? created.toLocaleDateString('fr-FR', { dateStyle: 'long' }) : 'Non disponible'}</dd>
      </dl>
      <Security shell={shell} />
      <h3>Session</h3>
      <p>La déconnexion ne supprime pas les contenus conservés hors connexion sur cet appareil.</p>
      <button type="button" disabled={state.busy.value} onClick={() => void shell.signOut()}>
        Se déconnecter
      </button>
      <FormMessages forms={shell.forms} />
    </section>
  );
}

function Security({ shell }: { shell: Shell }) {
  const { state } = shell;
  const recovery = state.recovery.value;
  const [open, setOpen] = useState<'password' | 'email' | null>(null);
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [confirmation, setConfirmation] = useState('');
  const [email, setEmail] = useState('');
  const shown = recovery ? 'password' : open;
  const clear = () => {
    setCurrent('');
    setNext('');
    setConfirmation('');
  };
  const close = () => {
    clear();
    setOpen(null);
  };
  const submit = async (event: Event) => {
    event.preventDefault();
    const [c, n, k] = [current, next, confirmation];
    clear();
    const done = shown === 'password' ? await shell.changePassword(c, n, k) : await shell.changeEmail(c, email);
    if (done && !state.formError.value) setOpen(null);
  };
  const busy = state.busy.value;
  return (
    <>
      <h3>Sécurité</h3>
      {!shown && (
        <div class="security-actions">
          <button type="button" onClick={() => setOpen('password')}>
            Changer mon mot de passe
          </button>
          <button type="button" onClick={() => setOpen('email')}>
            Changer mon adresse e-mail
          </button>
        </div>
      )}
      {shown && (
        <form class="security-form" onSubmit={(e) => void submit(e)} noValidate>
          <p class="muted">
            {shown === 'email'
              ? 'Confirme ton identité. Une validation par e-mail peut ensuite être demandée.'
              : recovery
                ? 'Le lien de récupération est validé. Choisis maintenant un nouveau mot de passe.'
                : 'Confirme ton identité avec ton mot de passe actuel avant de choisir le nouveau.'}
          </p>
          {!(shown === 'password' && recovery) && (
            <label>
              Mot de passe actuel
              <input type="password" autoComplete="current-password" value={current} disabled={busy} onInput={(e) => setCurrent(e.currentTarget.value)} />
            </label>
          )}
          {shown === 'password' ? (
            <>
              <label>
                Nouveau mot de passe
                <input type="password" autoComplete="new-password" value={next} disabled={busy} onInput={(e) => setNext(e.currentTarget.value)} />
              </label>
              <label>
                Confirmer le nouveau mot de passe
                <input type="password" autoComplete="new-password" value={confirmation} disabled={busy} onInput={(e) => setConfirmation(e.currentTarget.value)} />
              </label>
            </>
          ) : (
            <label>
              Nouvelle adresse e-mail
              <input type="email" autoComplete="email" value={email} disabled={busy} onInput={(e) => setEmail(e.currentTarget.value)} />
            </label>
          )}
          <button type="submit" class="primary" disabled={busy}>
            {shown === 'password' ? 'Changer mon mot de passe' : 'Changer mon adresse e-mail'}
          </button>
          {!(shown === 'password' && recovery) && (
            <button type="button" onClick={close}>
              Annuler
            </button>
          )}
        </form>
      )}
    </>
  );
}

export function MemberSpace({ shell, theme }: { shell: Shell; theme: ThemeStore }) {
  const { state } = shell;
  const librarySlots = useMemo<LibrarySlots>(
    () => ({
      ...(shell.offline ? { offlineToggle: (content) => <OfflineToggle offline={shell.offline!} content={content} /> } : {}),
      composer: (contents) => <PracticeComposer composer={shell.composer} contents={contents} />,
    }),
    [shell],
  );
  const settingsPorts = useMemo<SettingsPorts>(
    () => ({ runtime: state.runtime, theme, backup: shell.backup, offline: shell.offline, openAccount: () => shell.navigate('account') }),
    [shell, theme],
  );
  const section = state.activeSection.value;
  const reading = state.reading.value;

  return (
    <ShellLayout shell={shell} place={{ mode: 'member', section }} rootClass="space" go={shell.navigate} signOut={() => void shell.signOut()}>
      {shell.offline && <OfflineDialog offline={shell.offline} />}
      <main id="contenu" class="content" tabIndex={-1}>
        <h1 class="visually-hidden">Zodozi Quillore</h1>
        {shell.offline && shell.offline.proposalShown({ signedIn: state.accountId.value !== '', accountSectionOpen: section === 'account' }) && (
          <OfflineProposal offline={shell.offline} />
        )}
        {reading && <ReaderView ports={shell.ports.reader} reading={reading} />}
        {!reading && section === 'home' && <Home shell={shell} />}
        {!reading && section === 'library' && <LibraryView ports={shell.ports.library} slots={librarySlots} />}
        {!reading && section === 'account' && <Account shell={shell} />}
        {!reading && section === 'settings' && <SettingsView ports={settingsPorts} about={<AboutSection updates={shell.updates} runtime={state.runtime.value} />} />}
        {!reading && section === 'academy' && shell.academy && <AcademyView ports={shell.ports.academy} service={shell.academy} />}
        {!reading && section === 'satsang' && <Satsang />}
      </main>
    </ShellLayout>
  );
}
