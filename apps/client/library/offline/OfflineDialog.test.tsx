// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import type { DeviceBootstrap } from './device-bootstrap';
import { OfflineDialog } from './OfflineDialog';
import { OfflineToggle } from './OfflineToggle';
import { createOfflineLibrary } from './offline-library';
import { emptyPlan, webSummary, type DeviceSummary } from './offline-rules';
import { createWebScheduler } from './scheduler';

const summary: DeviceSummary = {
  ...webSummary(),
  supported: true,
  plan: { ...emptyPlan(), resourceCount: 3, alreadyPresentCount: 1, downloadCount: 2, knownDownloadBytes: 1536 },
};

function mount(desktop: boolean) {
  let missing = 0;
  const device = {
    prepare: async () => summary,
    refresh: async () => summary,
    inspectResources: async () => [],
    downloadMissing: async () => {
      missing++;
      return summary;
    },
  } as unknown as DeviceBootstrap;
  const offline = createOfflineLibrary({ desktop, deviceBootstrap: device, scheduler: createWebScheduler(), notify: () => undefined });
  const root = document.createElement('div');
  return { offline, root, missing: () => missing };
}

describe('offline dialog', () => {
  it('shows the figures of the device and downloads what is missing', async () => {
    const { offline, root, missing } = mount(true);
    await offline.prepareDevice('acc');
    await act(async () => {
      render(<OfflineDialog offline={offline} />, root);
      offline.openDialog();
    });
    expect(root.querySelector('h2')?.textContent).toBe('Hors connexion');
    expect([...root.querySelectorAll('dt')].map((node) => `${node.textContent}=${node.nextElementSibling?.textContent}`)).toEqual([
      'Contenus choisis=3',
      'Disponibles ici=1',
      'À télécharger=2',
    ]);
    expect(root.textContent).toContain('1,5 Ko à télécharger.');
    await act(async () => root.querySelector<HTMLButtonElement>('button.primary')?.click());
    expect(missing()).toBe(1);
    await act(async () => root.querySelector<HTMLButtonElement>('.offline-dialog-close')?.click());
    expect(root.innerHTML).toBe('');
  });

  it('says on the web runtime that offline use belongs to the desktop program', async () => {
    const { offline, root } = mount(false);
    await act(async () => {
      render(
        <>
          <OfflineDialog offline={offline} />
          <OfflineToggle offline={offline} content={{ resources: [{ id: 'r', isPrimary: true, downloadAllowed: false }] }} />
        </>,
        root,
      );
      offline.openDialog();
    });
    expect(root.querySelector('.offline-dialog-text')?.textContent).toBe('L’utilisation hors connexion est disponible dans l’application Desktop.');
    expect(root.querySelector('.offline-unavailable')?.textContent).toBe('En ligne uniquement');
  });
});
