import { useMemo } from 'preact/hooks';
import { AcademyAdminPage } from '../academy/AcademyAdminPage';
import { createAcademyAdminPage } from '../academy/academy-admin-page';
import { AccessPage } from '../access/AccessPage';
import { createAccessPage } from '../access/access-page';
import { EditorialPage, type PreviewRequest } from '../editorial/EditorialPage';
import { createEditorialPage } from '../editorial/editorial-page';
import { importPortablePackage } from '../../content/portable-package';
import { DocumentPreview } from '../../reader/DocumentPreview';
import type { SharedAssetPagePorts } from '../shared-assets/asset-page';
import { createIconsPage } from '../shared-assets/icons-page';
import { pageCanvas } from '../shared-assets/image-canvas';
import { createImagesPage } from '../shared-assets/images-page';
import { SharedIconsPage } from '../shared-assets/SharedIconsPage';
import { SharedImagesPage } from '../shared-assets/SharedImagesPage';
import type { AdminPath } from '../../library/shell/navigation';
import type { PageServices } from '../../library/shell/page-services';
import type { Shell } from '../../library/shell/shell-state';
import { Notification, useShellLifecycle } from '../../library/shell/shell-window';
import { AdminFrame } from './AdminFrame';
import { EditorialDocumentEditor } from './EditorialDocumentEditor';
import { openingCheck } from './admin-frame';

export interface AdminAppProps {
  shell: Shell;
  services: PageServices;
  path: AdminPath;
  /** Leaves the page for another one (a full navigation). */
  open(location: string): void;
  confirm(question: string): boolean;
}

/** Hands the member a file made in the page, under its name. */
function saveFile(name: string, data: Uint8Array, mimeType: string): void {
  const url = URL.createObjectURL(new Blob([data as Uint8Array<ArrayBuffer>], { type: mimeType }));
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 0);
}

// An administration page of the window: the frame with the section's page inside.
export function AdminApp({ shell, services, path, open, confirm }: AdminAppProps) {
  useShellLifecycle(shell);
  // At opening, with the page's online flag, whatever the reuse window says.
  const { checking } = useMemo(() => openingCheck(() => services.checkCompatibility(true)), [services]);
  // Who reaches an administration page is decided alike on every page.
  const entry = useMemo(
    () => ({
      identityAvailable: () => services.identity.isAvailable(),
      currentIdentity: () => services.identity.current(),
      capabilities: () => services.capabilities(),
      confirm,
    }),
    [services, confirm],
  );
  const accessPage = useMemo(() => (path === '/admin/access' ? createAccessPage({ service: services.accessAdministration, ...entry }) : null), [services, path, entry]);
  const academyPage = useMemo(
    () => (path === '/admin/academy' ? createAcademyAdminPage({ service: services.academyAdministration, ...entry }) : null),
    [services, path, entry],
  );
  const editorialPage = useMemo(
    () =>
      path === '/admin'
        ? createEditorialPage({
            service: services.editorial,
            practices: services.practices,
            identityAvailable: () => services.identity.isAvailable(),
            currentIdentity: () => services.identity.current(),
            signIn: async (email, password) => {
              await services.identity.signIn(email, password);
              // The window's session follows, with the member's reader settings for previews.
              await shell.loadSession();
            },
            signOut: () => shell.signOut(),
            categories: () => services.categories(),
            // Every asset with its state, so that a document's archived dependencies read as archived.
            sharedIcons: async () => (await services.sharedAssets.iconDashboard()).assets,
            sharedImages: async () => (await services.sharedAssets.imageDashboard()).assets,
            purgeEditorialTexts: () => services.purgeEditorialTexts(),
            importPackage: (file) => importPortablePackage(file),
            saveFile,
            confirm,
            randomUuid: () => crypto.randomUUID(),
            objectUrls: { create: (blob) => URL.createObjectURL(blob), revoke: (url) => URL.revokeObjectURL(url) },
          })
        : null,
    [services, shell, path, confirm],
  );
  const sharedAssetPorts = useMemo(
    (): SharedAssetPagePorts => ({
      service: services.sharedAssets,
      identityAvailable: () => services.identity.isAvailable(),
      currentIdentity: () => services.identity.current(),
      signIn: async (email, password) => {
        await services.identity.signIn(email, password);
        await shell.loadSession();
      },
      signOut: () => shell.signOut(),
      confirm,
      prompt: (message, text) => void globalThis.prompt(message, text),
      copyText: (text) => navigator.clipboard.writeText(text),
      randomUuid: () => crypto.randomUUID(),
      canvas: pageCanvas,
      objectUrls: { create: (blob) => URL.createObjectURL(blob), revoke: (url) => URL.revokeObjectURL(url) },
      saveFile,
    }),
    [services, shell, confirm],
  );
  const iconsPage = useMemo(() => (path === '/admin/icons' ? createIconsPage(sharedAssetPorts) : null), [path, sharedAssetPorts]);
  const imagesPage = useMemo(() => (path === '/admin/images' ? createImagesPage(sharedAssetPorts) : null), [path, sharedAssetPorts]);
  const renderPreview = (request: PreviewRequest) => <DocumentPreview {...request} settings={shell.ports.reader.personalData.value.readerSettings} />;

  return (
    <>
      <AdminFrame shell={shell} path={path} checking={checking} open={open}>
        {accessPage ? (
          <AccessPage store={accessPage} />
        ) : academyPage ? (
          <AcademyAdminPage store={academyPage} openLink={services.openLink} navigate={open} />
        ) : editorialPage ? (
          <EditorialPage
            store={editorialPage}
            renderPreview={renderPreview}
            renderEditor={(request) => <EditorialDocumentEditor {...request} confirm={confirm} />}
            configurationMessage={services.configurationMessage} openLink={(url) => services.openLink(url)} />
        ) : iconsPage ? (
          <SharedIconsPage store={iconsPage} renderPreview={renderPreview} configurationMessage={services.configurationMessage} />
        ) : imagesPage ? (
          <SharedImagesPage store={imagesPage} configurationMessage={services.configurationMessage} />
        ) : null}
      </AdminFrame>
      <Notification shell={shell} />
    </>
  );
}
