import type { ComponentChildren } from 'preact';
import { useRef, useState } from 'preact/hooks';
import { academyMenu } from '../academy/academy-navigation';
import { INITIAL_COMPATIBILITY } from '../backend/compatibility';
import { isUpdaterDownloading } from '../updates/update-controller';
import { ADMINISTRATION_ENTRIES, PRIMARY_ENTRIES, type AdminPath, type Section } from './navigation';
import type { Shell } from './shell-state';
import { administrationReason, networkStatus, profileInitials, profileName } from './status';

/**
 * Where the window is: a section of the member's space, or an administration page. From an
 * administration page the sections are other pages, which the caller's `go` reaches.
 */
export type SidebarPlace = { mode: 'member'; section: Section } | { mode: 'admin'; path: AdminPath };

const COLLAPSED_KEY = 'quillore.shell.collapsed.v1';

function readCollapsed(): boolean {
  try {
    return globalThis.localStorage?.getItem(COLLAPSED_KEY) === 'true';
  } catch {
    return false;
  }
}

export interface ShellLayoutProps {
  shell: Shell;
  place: SidebarPlace;
  /** The root's own class besides the layout's. */
  rootClass: string;
  go(section: Section): void;
  signOut(): void;
  children: ComponentChildren;
}

// The skip link's target is the page's main region, made focusable for it; the hash stays the section's.
function skipToContent(event: MouseEvent) {
  event.preventDefault();
  const main = globalThis.document.querySelector('main');
  if (!main) return;
  main.tabIndex = -1;
  main.focus();
}

// The sidebar (with the narrow windows' header and drawer) beside the page's content.
export function ShellLayout({ shell, place, rootClass, go: goTo, signOut, children }: ShellLayoutProps) {
  const { state } = shell;
  const admin = place.mode === 'admin';
  const [menuOpen, setMenuOpen] = useState(false);
  const [adminOpen, setAdminOpen] = useState(admin);
  const [collapsed, setCollapsedState] = useState(readCollapsed);
  const setCollapsed = (value: boolean) => {
    setCollapsedState(value);
    try {
      globalThis.localStorage?.setItem(COLLAPSED_KEY, value ? 'true' : 'false');
    } catch {
      // kept for this window only
    }
  };
  const [drawerOpen, setDrawerOpen] = useState(false);
  const drawerButton = useRef<HTMLButtonElement>(null);
  const profileButton = useRef<HTMLButtonElement>(null);
  // Escape closes the narrow windows' drawer, else the profile menu, and gives focus back to what opened it.
  const escape = (event: KeyboardEvent) => {
    if (event.key !== 'Escape') return;
    if (drawerOpen) {
      setDrawerOpen(false);
      drawerButton.current?.focus();
    } else if (menuOpen) {
      setMenuOpen(false);
      profileButton.current?.focus();
    } else {
      return;
    }
    event.preventDefault();
  };
  const section = place.mode === 'member' ? place.section : null;
  const name = profileName(state.profile.value?.displayName, state.identity.value?.email);
  const status = networkStatus({
    online: state.online.value,
    updaterDownloading: shell.updates ? isUpdaterDownloading(shell.updates.state.value) : false,
    offlineJobsActive: shell.offline?.jobsActive.value ?? false,
    sessionLoadRunning: state.sessionLoadRunning.value,
    lastSessionLoadFailed: state.lastSessionLoadFailed.value,
  });
  // From an administration page the academy's entries lead back to the member's space.
  const academyEntries = academyMenu(shell.academyNavigation.state.value).map((item) => (admin ? { ...item, href: `/${item.href}` } : item));
  // On an administration page the frame itself says why administration is closed.
  const adminReason = admin ? '' : administrationReason(state.online.value, shell.compatibility?.value ?? INITIAL_COMPATIBILITY);
  const adminShown = admin ? state.authState.value === 'authenticated' : state.isAdmin.value;
  const go = (target: Section) => {
    setDrawerOpen(false);
    setMenuOpen(false);
    goTo(target);
  };

  return (
    <div class={`${rootClass} shell-layout${drawerOpen ? ' drawer-open' : ''}${collapsed ? ' collapsed' : ''}`} onKeyDown={escape}>
      <a class="skip-link" href="#contenu" onClick={skipToContent}>
        Aller au contenu
      </a>
      <header class="narrow-header">
        <button type="button" ref={drawerButton} onClick={() => setDrawerOpen(true)}>
          Ouvrir la navigation
        </button>
        <span>Zodozi Quillore</span>
      </header>
      {drawerOpen && <button type="button" class="shade" aria-label="Fermer la navigation" onClick={() => setDrawerOpen(false)} />}
      <nav class="sidebar" aria-label="Navigation principale">
        <div class="brand-row">
          <button type="button" class="brand" onClick={() => (collapsed ? setCollapsed(false) : go('home'))}>
            <img src="/brand/quillore-mark.svg" alt="" width={32} height={32} />
            <span class="label">Zodozi Quillore</span>
          </button>
          <button type="button" class="collapse" aria-label={collapsed ? 'Déplier la navigation' : 'Replier la navigation'} onClick={() => setCollapsed(!collapsed)}>
            {collapsed ? '»' : '«'}
          </button>
        </div>
        <ul class="primary">
          {PRIMARY_ENTRIES.map((entry) => (
            <li key={entry.section}>
              <button type="button" aria-current={section === entry.section ? 'page' : undefined} onClick={() => go(entry.section)}>
                {entry.label}
              </button>
              {entry.section === 'academy' && !collapsed && academyEntries.length > 0 && (
                <ul class="submenu">
                  {academyEntries.map((item) => (
                    <li key={item.href}>
                      <a
                        href={item.href}
                        aria-current={!admin && globalThis.location?.hash === item.href ? 'page' : undefined}
                        onClick={() => setDrawerOpen(false)}
                      >
                        {item.label}
                      </a>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          ))}
          {adminShown && (
            <li>
              <button
                type="button"
                aria-expanded={adminOpen && !adminReason}
                aria-disabled={adminReason !== ''}
                onClick={() => adminReason === '' && setAdminOpen(!adminOpen)}
              >
                Administration
              </button>
              {adminReason && <p class="muted reason">{adminReason}</p>}
              {adminOpen && !adminReason && !collapsed && (
                <ul class="submenu">
                  {ADMINISTRATION_ENTRIES.map((entry) => (
                    <li key={entry.path}>
                      <a href={entry.path} aria-current={admin && place.path === entry.path ? 'page' : undefined}>
                        {entry.label}
                      </a>
                    </li>
                  ))}
                </ul>
              )}
            </li>
          )}
        </ul>
        <div class="secondary">
          <button type="button" class="network-status" data-status={status} onClick={() => (shell.offline ? shell.offline.openDialog() : void shell.refresh())}>
            {status}
          </button>
          <button type="button" aria-current={section === 'settings' ? 'page' : undefined} onClick={() => go('settings')}>
            Paramètres
          </button>
          <div class="profile">
            <button type="button" ref={profileButton} class="profile-button" aria-expanded={menuOpen} onClick={() => setMenuOpen(!menuOpen)}>
              <span class="initials">{profileInitials(name)}</span>
              <span>{name}</span>
            </button>
            {menuOpen && (
              <ul class="profile-menu">
                <li>
                  <button type="button" onClick={() => go('account')}>
                    Compte
                  </button>
                </li>
                <li>
                  <button
                    type="button"
                    onClick={() => {
                      setMenuOpen(false);
                      signOut();
                    }}
                  >
                    Se déconnecter
                  </button>
                </li>
              </ul>
            )}
          </div>
        </div>
      </nav>
      {children}
    </div>
  );
}
