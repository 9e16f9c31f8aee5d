// @vitest-environment happy-dom
import { signal } from '@preact/signals';
import { render } from 'preact';
import { describe, expect, it } from 'vitest';
import type { Backup } from './backup-store';
import { SettingsView, type SettingsPorts } from './SettingsView';

describe('settings screen', () => {
  it('says under the interface themes that the reader keeps its own', () => {
    const ports: SettingsPorts = {
      runtime: signal('web'),
      theme: { choices: [{ theme: 'cream', label: 'Crème', description: 'Doux et chaleureux' }], current: signal('cream'), choose: () => undefined },
      backup: { ready: () => false } as unknown as Backup,
      offline: null,
      openAccount: () => undefined,
    };
    const root = document.createElement('div');
    render(<SettingsView ports={ports} about={null} />, root);
    const appearance = [...root.querySelectorAll('section section')].find((section) => section.querySelector('h3')?.textContent === 'Apparence');
    expect(appearance?.querySelector('fieldset legend')?.textContent).toBe('Thème de l’interface');
    expect(appearance?.querySelector('fieldset + p')?.textContent).toBe('Le thème du Reader reste indépendant.');
    render(null, root);
  });
});
