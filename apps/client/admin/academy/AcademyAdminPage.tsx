import type { ComponentChildren } from 'preact';
import { useEffect } from 'preact/hooks';
import { AssessmentsTab } from './AcademyAssessmentsTab';
import { ArchivesTab, LessonsTab, PathsTab } from './AcademyContentTabs';
import { GrantsTab, QualificationsTab, ResourcesTab } from './AcademyQualificationTabs';
import { ACADEMY_TABS, type AcademyAdminPage as AcademyAdminStore } from './academy-admin-page';
import { academyCounts } from './academy-lists';
import './academy-admin.css';

export const ACADEMY_ADMIN_TITLE = 'Quillore — Administration de l’Académie';

export interface AcademyAdminPageProps {
  store: AcademyAdminStore;
  /** Opens an outside address in the member's browser. */
  openLink(url: string): void;
  /** Leaves the page for another one. */
  navigate(location: string): void;
}

function Notice({ title, children }: { title: string; children?: ComponentChildren }) {
  return (
    <section class="academy-admin-notice">
      <h1>{title}</h1>
      {children}
    </section>
  );
}

function Header({ store }: { store: AcademyAdminStore }) {
  const counts = academyCounts(store.state.dashboard.value);
  return (
    <header class="academy-admin-header">
      <p class="eyebrow">ADMINISTRATION · ACADÉMIE</p>
      <h1>Parcours, évaluations et transmissions</h1>
      <p>Le statut éditorial, la progression, l’éligibilité et l’accès restent quatre décisions distinctes.</p>
      <dl class="counts academy-admin-counts">
        <div>
          <dt>parcours</dt>
          <dd>{counts.paths}</dd>
        </div>
        <div>
          <dt>évaluations</dt>
          <dd>{counts.assessments}</dd>
        </div>
        <div>
          <dt>qualifications</dt>
          <dd>{counts.qualifications}</dd>
        </div>
      </dl>
    </header>
  );
}

function Tabs({ store, openLink }: { store: AcademyAdminStore; openLink(url: string): void }) {
  const shown = store.state.tab.value;
  return (
    <>
      <div class="academy-admin-tabs" role="tablist">
        {ACADEMY_TABS.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            id={`academy-tab-${tab.id}`}
            aria-selected={tab.id === shown}
            aria-controls="academy-admin-panel"
            onClick={() => (store.state.tab.value = tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div class="academy-admin-panel" id="academy-admin-panel" role="tabpanel" aria-labelledby={`academy-tab-${shown}`}>
        {shown === 'paths' && <PathsTab store={store} />}
        {shown === 'lessons' && <LessonsTab store={store} openLink={openLink} />}
        {shown === 'archives' && <ArchivesTab store={store} openLink={openLink} />}
        {shown === 'assessments' && <AssessmentsTab store={store} />}
        {shown === 'qualifications' && <QualificationsTab store={store} />}
        {shown === 'resources' && <ResourcesTab store={store} />}
        {shown === 'grants' && <GrantsTab store={store} />}
      </div>
    </>
  );
}

// "Administration de l’Académie": the store decides, this only shows it.
export function AcademyAdminPage({ store, openLink, navigate }: AcademyAdminPageProps) {
  useEffect(() => {
    document.title = ACADEMY_ADMIN_TITLE;
    void store.open();
  }, [store]);

  const { phase, success, error, busy } = store.state;
  const shown = phase.value;
  return (
    <div class="academy-admin" aria-busy={busy.value || shown === 'loading'}>
      {shown === 'loading' && <p class="muted academy-admin-loading">Chargement…</p>}
      {shown === 'unconfigured' && <Notice title="Supabase requis" />}
      {shown === 'signed_out' && (
        <Notice title="Connexion requise">
          <button type="button" class="primary" onClick={() => navigate('/admin')}>
            Se connecter
          </button>
        </Notice>
      )}
      {shown === 'not_admin' && <Notice title="Accès réservé" />}
      {shown === 'admin' && <Header store={store} />}
      {success.value && (
        <p class="form-success academy-admin-success" role="status">
          {success.value}
        </p>
      )}
      {error.value && (
        <p class="form-error academy-admin-error" role="alert">
          {error.value}
        </p>
      )}
      {shown === 'admin' && <Tabs store={store} openLink={openLink} />}
    </div>
  );
}
