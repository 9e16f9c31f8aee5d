// The "À propos / Mise à jour" section: what it says and which buttons it offers for the updater's state.

import type { UpdateState } from './update-controller';
import { downloadPercentage } from './update-controller';
import type { Runtime } from '../../host/runtime';

export type AboutAction = 'check' | 'download' | 'install' | 'retry';

export interface AboutSection {
  versionLine: string;
  message: string;
  /** While downloading: a percentage, or null for an indeterminate bar. */
  progress: { percent: number | null } | null;
  buttons: { action: AboutAction; label: string; disabled: boolean }[];
}

const BUSY = new Set(['checking', 'preparing', 'downloading', 'verifying', 'installing', 'restarting']);

export function aboutSection(runtime: Runtime, state: UpdateState, channel: string): AboutSection {
  const section: AboutSection = {
    versionLine: `Version ${state.currentVersion}${channel === 'dev' ? ' · canal dev' : ''}`,
    message: state.message,
    progress: state.status === 'downloading' ? { percent: downloadPercentage(state) } : null,
    buttons: [],
  };
  if (runtime !== 'desktop') return section;
  section.buttons.push({ action: 'check', label: 'Rechercher les mises à jour', disabled: BUSY.has(state.status) });
  if (state.status === 'available')
    section.buttons.push({ action: 'download', label: state.availableVersion ? `Mettre à jour vers ${state.availableVersion}` : 'Mettre à jour', disabled: false });
  if (state.status === 'ready_to_install') section.buttons.push({ action: 'install', label: 'Installer et redémarrer', disabled: false });
  if (state.status === 'error') section.buttons.push({ action: 'retry', label: 'Réessayer', disabled: false });
  return section;
}
