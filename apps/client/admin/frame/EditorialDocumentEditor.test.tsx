// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { isHtmlDocument } from '../../content/documents';
import type { DraftToSave } from '../../library/backend/editorial';
import type { SharedIcon } from '../../content/shared-assets';
import { htmlDocumentOf } from '../../testing/long-document';
import { fakePorts, fakeService } from '../editorial/editorial-fakes';
import { createEditorialPage } from '../editorial/editorial-page';
import { EditorialPage, type PreviewRequest } from '../editorial/EditorialPage';
import { EditorialDocumentEditor } from './EditorialDocumentEditor';

const HTML = htmlDocumentOf('<main class="vm-document"><h1 id="rudram" class="vm-document-title">Rudram</h1><p class="vm-paragraph">Om</p></main>');

async function settle() {
  for (let turn = 0; turn < 20; turn++) await Promise.resolve();
}

async function mountEditing(text = HTML, icons: SharedIcon[] = []) {
  const sent: DraftToSave[] = [];
  const service = fakeService({ loadStructuredText: async () => text, saveDraft: async (draft) => (sent.push(draft), fakeService().saveDraft(draft)) });
  const ports = fakePorts(service, { sharedIcons: async () => icons });
  const store = createEditorialPage(ports);
  const previews: PreviewRequest[] = [];
  const root = document.createElement('div');
  document.body.append(root);
  const run = (body: () => unknown) =>
    act(async () => {
      await body();
      await settle();
    });
  await run(() =>
    render(
      <EditorialPage
        store={store}
        renderPreview={(request) => (previews.push(request), <p class="rendered">{request.title}</p>)}
        renderEditor={(request) => <EditorialDocumentEditor {...request} confirm={ports.confirm} />}
        configurationMessage=""
        openLink={() => undefined}
      />,
      root,
    ),
  );
  await run(() => store.open());
  const button = (scope: string, text: string) => [...root.querySelectorAll<HTMLButtonElement>(`${scope} button`)].find((candidate) => candidate.textContent === text)!;
  const clickOn = (selector: string) => run(() => root.querySelector<HTMLElement>(selector)!.click());
  const pickImage = (name: string) =>
    run(() => {
      const input = root.querySelector<HTMLInputElement>('.document-editor-actions input[type="file"]')!;
      Object.defineProperty(input, 'files', { value: [new File(['x'], name, { type: 'image/png' })], configurable: true });
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
  return { root, store, service, ports, sent, previews, run, button, clickOn, pickImage, unmount: () => (render(null, root), root.remove()) };
}

describe('"Éditer" on the editorial page', () => {
  beforeEach(() => {
    vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => `blob:${(blob as File).name}`);
    vi.spyOn(URL, 'revokeObjectURL').mockImplementation(() => undefined);
  });
  afterEach(() => vi.restoreAllMocks());

  it('shows the editor in place of the dashboard and saves only the added images the document still shows', async () => {
    const { root, sent, previews, run, button, clickOn, pickImage, unmount } = await mountEditing();
    await run(() => button('.editorial-publication', 'Éditer').click());
    expect(root.querySelector('.editorial-hero')).toBeNull();
    expect(root.querySelector('.document-editor .native-html-document p')?.textContent).toBe('Om');

    await clickOn('.native-html-document p');
    await pickImage('kept.png');
    await clickOn('.native-html-document p');
    await pickImage('dropped.png');
    await clickOn('.native-html-document img[src="blob:dropped.png"]');
    await run(() => button('.document-editor-inspector', 'Retirer l’image').click());
    await run(() => button('.document-editor-toolbar', 'Aperçu').click());
    const shown = previews.at(-1)!;
    const body = isHtmlDocument(shown.document) ? shown.document.bodyHtml : '';
    const [, key] = /vorameline-asset:\/\/([^"]+)"/.exec(body) ?? [];
    expect(body.match(/<img/g)).toHaveLength(1);
    expect(shown.assets.get(key!)).toBe('blob:kept.png');

    await run(() => button('.document-editor-toolbar', 'Enregistrer').click());
    const images = sent[0]?.resources.filter((resource) => resource.kind === 'image') ?? [];
    expect(images.map((resource) => [resource.role, resource.source.type === 'file' && resource.source.file.name])).toEqual([['document_asset', 'kept.png']]);
    expect(images[0]?.key).toMatch(/^editor-image-[0-9a-f-]{36}$/);
    expect(root.querySelector('.document-editor [role="status"]')?.textContent).toBe('Brouillon de « Rudram » enregistré. La version publiée n’a pas été modifiée.');
    unmount();
  });

  it('asks before closing with changes, then shows the dashboard again, reloaded', async () => {
    const { root, store, service, ports, run, button, clickOn, unmount } = await mountEditing();
    await run(() => button('.editorial-publication', 'Éditer').click());
    await clickOn('.native-html-document p');
    await run(() => button('.document-editor-actions', 'Ajouter un paragraphe').click());
    const calls = service.calls.length;
    await run(() => button('.document-editor-toolbar', 'Fermer').click());
    expect(ports.questions).toEqual(['Abandonner toutes les modifications depuis le dernier enregistrement ? Elles seront perdues.']);
    expect(store.state.editor.value).toBeNull();
    expect(root.querySelector('.editorial-hero')).not.toBeNull();
    expect(service.calls.slice(calls)).toEqual(['dashboard']);
    unmount();
  });

  it('draws the shared icons a text places, and keeps the drawn body when a click only selects', async () => {
    const withIcon = htmlDocumentOf(
      '<main class="vm-document"><h1 id="rudram" class="vm-document-title">Rudram</h1><p class="vm-paragraph">Om <span data-vm-icon="kalasha"></span></p></main>',
    );
    const kalasha = { code: 'kalasha', status: 'published', accessUrl: 'https://files.test/kalasha.png', width: 32, height: 32, decorative: false, translations: { fr: { name: 'Kalasha', alt: 'Un kalasha' } } } as unknown as SharedIcon;
    const { root, run, button, clickOn, unmount } = await mountEditing(withIcon, [kalasha]);
    await run(() => button('.editorial-publication', 'Éditer').click());
    const drawn = root.querySelector<HTMLImageElement>('.document-editor .native-html-document [data-vm-icon] img');
    expect([drawn?.getAttribute('src'), drawn?.getAttribute('alt')]).toEqual(['https://files.test/kalasha.png', 'Un kalasha']);

    await clickOn('.native-html-document p');
    expect(root.querySelector('.document-editor .native-html-document [data-vm-icon] img')).toBe(drawn);
    unmount();
  });
});
