import { useEffect } from 'preact/hooks';
import type { AccessDashboardProfile } from '../../library/backend/access-administration';
import { accessFigures, grantableGroups, isMember, type AccessPage as AccessPageStore } from './access-page';
import './access.css';

export const ACCESS_PAGE_TITLE = 'Quillore — Comptes et droits';
export const ACCESS_PAGE_DESCRIPTION = 'Profils, groupes et droits de consultation de Quillore.';

function setHead(title: string, description: string) {
  document.title = title;
  let meta = document.querySelector<HTMLMetaElement>('meta[name="description"]');
  if (!meta) {
    meta = document.createElement('meta');
    meta.name = 'description';
    document.head.append(meta);
  }
  meta.content = description;
}

// A profile without a display name is still recognisable by its e-mail.
const labelOf = (profile: AccessDashboardProfile) => profile.displayName || profile.email;

function Notice({ eyebrow, title, text, link, href }: { eyebrow: string; title: string; text: string; link: string; href: string }) {
  return (
    <section class="access-notice">
      <p class="eyebrow">{eyebrow}</p>
      <h1>{title}</h1>
      <p>{text}</p>
      <a href={href}>{link}</a>
    </section>
  );
}

function Hero({ store }: { store: AccessPageStore }) {
  const figures = accessFigures(store.state.dashboard.value);
  return (
    <header class="access-hero">
      <p class="eyebrow">COMPTES ET DROITS</p>
      <h1>Attribuer l’accès sans dupliquer les contenus</h1>
      <p>Un droit peut être accordé à une personne ou hérité d’un groupe. Une suspension prime toujours sur ces attributions.</p>
      <dl class="counts access-figures">
        <div>
          <dt>profils</dt>
          <dd>{figures.profiles}</dd>
        </div>
        <div>
          <dt>groupes actifs</dt>
          <dd>{figures.activeGroups}</dd>
        </div>
        <div>
          <dt>contenus restreints</dt>
          <dd>{figures.restrictedContents}</dd>
        </div>
      </dl>
    </header>
  );
}

function Profiles({ store }: { store: AccessPageStore }) {
  const busy = store.state.busy.value;
  return (
    <section class="access-panel access-profiles">
      <p class="eyebrow">PROFILS</p>
      <h2>
        Comptes de la saṅgha <span class="badge">Serveur connecté</span>
      </h2>
      <p class="muted">Les profils correspondent aux comptes authentifiés. Leur statut et leurs droits sont enregistrés sur le serveur.</p>
      <ul>
        {store.state.dashboard.value.profiles.map((profile) => (
          <li key={profile.id} class="access-profile" data-status={profile.status}>
            <strong>{profile.displayName}</strong>
            <span class="muted">{profile.email}</span>
            <span class="access-status">{profile.status === 'suspended' ? 'Suspendu' : 'Actif'}</span>
            <button type="button" disabled={busy} onClick={() => void store.toggleProfile(profile)}>
              {profile.status === 'suspended' ? 'Réactiver' : 'Suspendre'}
            </button>
          </li>
        ))}
      </ul>
    </section>
  );
}

function Groups({ store }: { store: AccessPageStore }) {
  const { busy, dashboard, groupName, groupDescription } = store.state;
  const disabled = busy.value;
  return (
    <section class="access-panel access-groups">
      <p class="eyebrow">GROUPES</p>
      <h2>Droits hérités</h2>
      <form
        class="access-group-new"
        onSubmit={(event) => {
          event.preventDefault();
          void store.createGroup();
        }}
      >
        <label>
          Nom du groupe
          <input name="group-name" placeholder="Ex. Saṅgha pilote" value={groupName.value} disabled={disabled} onInput={(e) => (groupName.value = e.currentTarget.value)} />
        </label>
        <label>
          Description
          <input
            name="group-description"
            placeholder="Optionnelle"
            value={groupDescription.value}
            disabled={disabled}
            onInput={(e) => (groupDescription.value = e.currentTarget.value)}
          />
        </label>
        <button type="submit" class="primary" disabled={disabled || groupName.value.trim() === ''}>
          Créer
        </button>
      </form>
      <ul>
        {dashboard.value.groups.map((group) => (
          <li key={group.id} class="access-group" data-archived={group.archived ? 'true' : undefined}>
            <strong>{group.name}</strong>
            {group.description && <p class="muted">{group.description}</p>}
            {group.archived ? (
              <p class="muted">Archivé · ses attributions ne donnent plus accès.</p>
            ) : (
              <>
                <button type="button" disabled={disabled} onClick={() => void store.archiveGroup(group)}>
                  Archiver
                </button>
                <div class="access-checks">
                  {dashboard.value.profiles.map((profile) => (
                    <label key={profile.id}>
                      <input
                        type="checkbox"
                        checked={isMember(dashboard.value, group.id, profile.id)}
                        disabled={disabled}
                        onChange={() => void store.toggleMembership(group.id, profile.id)}
                      />
                      {labelOf(profile)}
                    </label>
                  ))}
                </div>
              </>
            )}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Contents({ store }: { store: AccessPageStore }) {
  const { busy, dashboard, edits } = store.state;
  const disabled = busy.value;
  const groups = grantableGroups(dashboard.value);
  const contents = dashboard.value.contents;
  return (
    <section class="access-panel access-contents">
      <p class="eyebrow">CONTENUS</p>
      <h2>Qui peut consulter quoi ?</h2>
      {contents.length === 0 && <p class="muted">Publie d’abord un contenu officiel pour pouvoir lui attribuer des droits.</p>}
      <ul>
        {contents.map((content) => {
          const edit = edits.value[content.id];
          if (!edit) return null;
          return (
            <li key={content.id} class="access-content">
              <strong>{content.title}</strong>
              <label>
                Visibilité
                <select
                  name="visibility"
                  value={edit.mode}
                  disabled={disabled}
                  onChange={(e) => store.setMode(content.id, e.currentTarget.value === 'restricted' ? 'restricted' : 'all_authenticated')}
                >
                  <option value="all_authenticated">Tous les comptes actifs</option>
                  <option value="restricted">Accès restreint</option>
                </select>
              </label>
              {edit.mode === 'restricted' && (
                <>
                  <fieldset class="access-checks">
                    <legend>Personnes</legend>
                    {dashboard.value.profiles.map((profile) => (
                      <label key={profile.id}>
                        <input
                          type="checkbox"
                          checked={edit.directUserIds.includes(profile.id)}
                          disabled={disabled}
                          onChange={(e) => store.tickUser(content.id, profile.id, e.currentTarget.checked)}
                        />
                        {labelOf(profile)}
                      </label>
                    ))}
                  </fieldset>
                  <fieldset class="access-checks">
                    <legend>Groupes</legend>
                    {groups.map((group) => (
                      <label key={group.id}>
                        <input
                          type="checkbox"
                          checked={edit.groupIds.includes(group.id)}
                          disabled={disabled}
                          onChange={(e) => store.tickGroup(content.id, group.id, e.currentTarget.checked)}
                        />
                        {group.name}
                      </label>
                    ))}
                  </fieldset>
                </>
              )}
              <button type="button" class="primary" disabled={disabled} onClick={() => void store.saveContentAccess(content)}>
                Enregistrer les droits
              </button>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

// "Comptes et droits": the store decides, this only shows it.
export function AccessPage({ store }: { store: AccessPageStore }) {
  useEffect(() => {
    setHead(ACCESS_PAGE_TITLE, ACCESS_PAGE_DESCRIPTION);
    void store.open();
  }, [store]);

  const { phase, success, error } = store.state;
  const shown = phase.value;
  return (
    <div class="access-page" aria-busy={store.state.busy.value || shown === 'loading'}>
      {(shown === 'loading' || shown === 'admin') && <Hero store={store} />}
      {shown === 'loading' && <p class="muted access-loading">Chargement des droits…</p>}
      {shown === 'unconfigured' && (
        <Notice
          eyebrow="CONFIGURATION REQUISE"
          title="Service de comptes indisponible"
          text="Supabase doit être configuré pour gérer les comptes et les droits. Aucun profil administrateur local de démonstration n’est disponible."
          link="Retour à Zodozi Quillore"
          href="/#/library"
        />
      )}
      {shown === 'signed_out' && (
        <Notice
          eyebrow="CONNEXION REQUISE"
          title="Connecte-toi d’abord dans l’administration éditoriale"
          text="La même session sécurisée est utilisée pour les publications et les droits."
          link="Ouvrir la connexion"
          href="/admin"
        />
      )}
      {shown === 'not_admin' && (
        <Notice
          eyebrow="ACCÈS RÉSERVÉ"
          title="Comptes et droits"
          text="Ton compte ne possède pas le rôle administrateur requis pour gérer les profils et les droits."
          link="Retour à Zodozi Quillore"
          href="/#/library"
        />
      )}
      {success.value && (
        <p class="form-success access-success" role="status">
          {success.value}
        </p>
      )}
      {error.value && (
        <p class="form-error access-error" role="alert">
          {error.value}
        </p>
      )}
      {shown === 'admin' && (
        <>
          <Profiles store={store} />
          <Groups store={store} />
          <Contents store={store} />
        </>
      )}
    </div>
  );
}
