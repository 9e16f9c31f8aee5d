// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { createIconsPage } from './icons-page';
import { createImagesPage } from './images-page';
import { SharedIconsPage } from './SharedIconsPage';
import { SharedImagesPage } from './SharedImagesPage';
import { fakeCanvas, fakePorts, fakeSharedAssets, icon, image } from './shared-assets-fakes';

const buttons = (root: Element) => [...root.querySelectorAll('button')].map((button) => button.textContent);
const click = (root: Element, label: string) => act(() => [...root.querySelectorAll('button')].find((button) => button.textContent === label)!.click());

describe('shared icons page', () => {
  it('lists the icons with their usage, opens the form and previews the test bench through the reader', async () => {
    const used = icon({ code: 'lotus', translations: { fr: { name: 'Lotus', alt: 'Fleur' } } });
    const usage = [{ assetId: used.id, code: 'lotus', usageCount: 1, contents: [{ contentId: 'c1', contentVersionId: 'v1', title: 'Rudram', versionLabel: '1.0.0', status: 'published' as const, updatedAt: '' }] }];
    const backend = fakeSharedAssets({ icons: [used, icon({ code: 'lampe', status: 'archived' })], usage });
    const store = createIconsPage(fakePorts(backend.service, fakeCanvas({}).canvas).ports);
    const previews: string[][] = [];
    const root = document.createElement('div');
    await act(async () => {
      render(<SharedIconsPage store={store} configurationMessage="" renderPreview={(request) => void previews.push(request.sharedIcons.map((shown) => shown.code))} />, root);
    });
    await act(() => store.open());
    const entries = [...root.querySelectorAll('.shared-icons-page .shared-asset')];
    expect(entries.map((entry) => [entry.querySelector('code')?.textContent, entry.querySelector('.shared-asset-usage, p.muted')?.textContent])).toEqual([
      ['lotus', 'Rudram (1.0.0) — publié'],
      ['lampe', 'Non utilisée actuellement.'],
    ]);
    expect(buttons(entries[1]!)).toEqual(['Restaurer / modifier', 'Supprimer définitivement', 'Copier le code']);
    await click(root, 'Nouvelle icône');
    const form = root.querySelector('.shared-asset-form')!;
    const names = ['code', 'name-fr', 'alt-fr', 'category-code', 'category-fr', 'category-en'].map((name) => form.querySelector<HTMLInputElement>(`input[name="${name}"]`)?.value);
    expect(names).toEqual(['', '', '', 'ritual-offerings', 'Offrandes rituelles', 'Ritual offerings']);
    expect(form.querySelector<HTMLInputElement>('input[type="checkbox"][name="normalise"]')?.checked).toBe(true);
    expect(form.querySelector('input[type="file"][name="asset-file"]')).not.toBeNull();
    await click(root, 'Ajouter les icônes visibles');
    await click(root, 'Afficher l’aperçu');
    expect(root.querySelector('.icon-test-bench')?.textContent).toContain('1 icône(s) sélectionnée(s) : lotus');
    expect(previews.at(-1)).toEqual(['lotus']);
    render(null, root);
  });
});

describe('shared images page', () => {
  it('asks to sign in with an editorial account, then shows a member without the right what they lack', async () => {
    let signedIn = false;
    const backend = fakeSharedAssets({ images: [image({ code: 'mandala' })] }, { capabilities: async () => ({ canEdit: false, canPublish: false, isAdmin: false }) });
    const { ports } = fakePorts(backend.service, fakeCanvas({}).canvas, {
      currentIdentity: async () => (signedIn ? { accountId: 'u1' } : null),
      signIn: async () => void (signedIn = true),
    });
    const store = createImagesPage(ports);
    const root = document.createElement('div');
    await act(async () => {
      render(<SharedImagesPage store={store} configurationMessage="" />, root);
    });
    await act(() => store.open());
    const card = root.querySelector('.shared-images-page .shared-asset-signin');
    expect([card?.querySelector('.eyebrow')?.textContent, card?.querySelector('h1')?.textContent, card?.querySelector('p:not(.eyebrow)')?.textContent]).toEqual([
      'CONNEXION',
      'Compte éditorial',
      'Connecte-toi avec un compte éditorial.',
    ]);
    await act(async () => {
      root.querySelector('form')!.dispatchEvent(new Event('submit', { bubbles: true, cancelable: true }));
      await new Promise((settle) => setTimeout(settle, 0));
    });
    expect(root.querySelector('.shared-asset-notice p')?.textContent).toBe('Ce compte ne possède pas de droit éditorial.');
    render(null, root);
  });
});
