import { useMemo } from 'preact/hooks';
import { AcademyAdminPage } from '../academy/AcademyAdminPage';
import { createAcademyAdminPage } from '../academy/academy-admin-page';
import { AccessPage } from '../access/AccessPage';
import { createAccessPage } from '../access/access-page';
import type { AdminPath } from '../../library/shell/navigation';
import type { PageServices } from '../../library/shell/page-services';
import type { Shell } from '../../library/shell/shell-state';
import { Notification, useShellLifecycle } from '../../library/shell/shell-window';
import { AdminFrame, NotYetAvailable } from './AdminFrame';
import { openingCheck } from './admin-frame';

export interface AdminAppProps {
  shell: Shell;
  services: PageServices;
  path: AdminPath;
  /** Leaves the page for another one (a full navigation). */
  open(location: string): void;
  confirm(question: string): boolean;
}

// An administration page of the window: the frame with the section's page inside.
export function AdminApp({ shell, services, path, open, confirm }: AdminAppProps) {
  useShellLifecycle(shell);
  // At opening, with the page's online flag, whatever the reuse window says.
  const { checking } = useMemo(() => openingCheck(() => services.checkCompatibility(true)), [services]);
  const accessPage = useMemo(
    () =>
      path === '/admin/access'
        ? createAccessPage({
            service: services.accessAdministration,
            identityAvailable: () => services.identity.isAvailable(),
            currentIdentity: () => services.identity.current(),
            capabilities: () => services.capabilities(),
            confirm,
          })
        : null,
    [services, path, confirm],
  );
  const academyPage = useMemo(
    () =>
      path === '/admin/academy'
        ? createAcademyAdminPage({
            service: services.academyAdministration,
            identityAvailable: () => services.identity.isAvailable(),
            currentIdentity: () => services.identity.current(),
            capabilities: () => services.capabilities(),
            confirm,
          })
        : null,
    [services, path, confirm],
  );

  return (
    <>
      <AdminFrame shell={shell} path={path} checking={checking} open={open}>
        {accessPage ? (
          <AccessPage store={accessPage} />
        ) : academyPage ? (
          <AcademyAdminPage store={academyPage} openLink={services.openLink} navigate={open} />
        ) : (
          <NotYetAvailable />
        )}
      </AdminFrame>
      <Notification shell={shell} />
    </>
  );
}
