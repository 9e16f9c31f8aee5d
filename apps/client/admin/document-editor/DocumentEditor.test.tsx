// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import type { HtmlDocument } from '../../content/documents';
import { createDocumentEditor, DISCARD_QUESTION, type DocumentEditorPort } from './document-editor-session';
import { DocumentEditor } from './DocumentEditor';

const DOCUMENT: HtmlDocument = {
  schema: 'vorameline.html-document',
  version: 1,
  format: 'vorameline-html-v1',
  language: 'fr',
  title: 'Titre',
  bodyHtml: '<main class="vm-document"><h1 id="titre" class="vm-document-title">Titre</h1><p class="vm-paragraph">Texte</p></main>',
  layers: ['iast'],
  features: { iastQuillore: false, vedicAccents: false, endnotes: false },
  sections: [{ id: 'titre', title: 'Titre', level: 1 }],
};

async function mount(answers: boolean[] = []) {
  const saved: { document: HtmlDocument; images: ReadonlyMap<string, File> }[] = [];
  const questions: string[] = [];
  let closed = 0;
  const released: string[] = [];
  const port: DocumentEditorPort = {
    assetUrls: new Map([['fond', 'blob:fond']]),
    inclusionTargets: { document: [{ id: 'doc-1', title: 'Gāyatrī' }], practice: [] },
    objectUrl: (file) => `blob:${file.name}`,
    releaseUrl: (url) => void released.push(url),
    save: async (document, images) => {
      saved.push({ document, images });
      return { ok: true, message: 'Enregistré.' };
    },
    confirm: (question) => {
      questions.push(question);
      return answers.shift() ?? false;
    },
    close: () => void (closed += 1),
  };
  const session = createDocumentEditor(DOCUMENT, port);
  const root = document.createElement('div');
  document.body.append(root);
  await act(() => render(<DocumentEditor session={session} renderPreview={(shown) => <pre class="preview">{shown.bodyHtml}</pre>} />, root));
  const button = (text: string) => [...root.querySelectorAll('button')].find((candidate) => candidate.textContent === text) as HTMLButtonElement;
  const act$ = (run: () => void) => act(async () => run());
  return { session, root, saved, questions, released, closed: () => closed, button, act: act$ };
}

describe('DocumentEditor', () => {
  it('selects a clicked block, applies the inspector’s choice, undoes with Ctrl+Z and saves without marks', async () => {
    const { root, session, saved, button, act } = await mount();
    await act(() => (root.querySelector('.native-html-document p') as HTMLElement).click());
    expect(root.querySelector('.document-editor-inspector h3')?.textContent).toBe('Texte');
    const type = root.querySelector('.document-editor-inspector select') as HTMLSelectElement;
    await act(() => {
      type.value = 'translation';
      type.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(root.querySelector('.native-html-document p')?.getAttribute('data-vm-layer')).toBe('translation');
    await act(() => root.querySelector('.document-editor')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true })));
    expect(root.querySelector('.native-html-document p')?.hasAttribute('data-vm-layer')).toBe(false);
    await act(() => root.querySelector('.document-editor')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'y', ctrlKey: true, bubbles: true })));
    await act(() => button('Enregistrer').click());
    await act(() => undefined);
    expect(saved).toHaveLength(1);
    expect(saved[0]?.document.bodyHtml).toBe('<main class="vm-document"><h1 id="titre" class="vm-document-title">Titre</h1><p class="vm-paragraph vm-translation" data-vm-layer="translation">Texte</p></main>');
    expect(session.modified.value).toBe(false);
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Enregistré.');
  });

  it('keeps the focus in the editor when the button that made a change disappears with it, so Ctrl+Z still undoes', async () => {
    const { root, session, button, act } = await mount([true]);
    await act(() => (root.querySelector('.native-html-document p') as HTMLElement).click());
    const remove = button('Supprimer');
    await act(() => remove.focus());
    await act(() => remove.click());
    expect(root.querySelector('.native-html-document p')).toBeNull();
    expect(document.activeElement).toBe(root.querySelector('.document-editor'));
    await act(() => document.activeElement?.dispatchEvent(new KeyboardEvent('keydown', { key: 'z', ctrlKey: true, bubbles: true })));
    expect(root.querySelector('.native-html-document p')?.textContent).toBe('Texte');
    expect(session.state.value.undo).toHaveLength(0);
  });

  it('shows picked PNG, JPEG or WebP files through object URLs, saves the ones still shown and releases them on closing', async () => {
    const { root, session, saved, released, button, act } = await mount([true]);
    await act(() => (root.querySelector('.native-html-document p') as HTMLElement).click());
    const input = root.querySelector('.document-editor-actions input[type="file"]') as HTMLInputElement;
    const pick = (file: File) =>
      act(() => {
        Object.defineProperty(input, 'files', { value: [file], configurable: true });
        input.dispatchEvent(new Event('change', { bubbles: true }));
      });
    await pick(new File(['x'], 'a.gif', { type: 'image/gif' }));
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Utilise une image PNG, JPEG ou WebP.');
    await pick(new File(['x'], 'b.png', { type: 'image/png' }));
    expect(root.querySelector('.native-html-document img')?.getAttribute('src')).toBe('blob:b.png');
    await act(() => button('Enregistrer').click());
    await act(() => undefined);
    const [[key, file] = []] = saved[0]?.images ?? [];
    expect(key).toMatch(/^editor-image-/);
    expect(file?.name).toBe('b.png');
    expect(saved[0]?.document.bodyHtml).toContain(`src="vorameline-asset://${key}"`);
    expect(root.querySelector('.native-html-document img')?.getAttribute('src')).toBe('blob:b.png');
    session.close();
    expect(released).toEqual(['blob:b.png']);
  });

  it('shows the preview without editor marks', async () => {
    const { root, button, act } = await mount();
    await act(() => button('Aperçu').click());
    expect(root.querySelector('.preview')?.textContent).toBe(DOCUMENT.bodyHtml);
  });

  it('asks before deleting a block and before closing with changes', async () => {
    const { root, questions, closed, button, act } = await mount([true, false, true]);
    await act(() => (root.querySelector('.native-html-document p') as HTMLElement).click());
    await act(() => button('Supprimer').click());
    expect(root.querySelector('.native-html-document p')).toBeNull();
    await act(() => button('Fermer').click());
    expect(closed()).toBe(0);
    await act(() => button('Fermer').click());
    expect(questions).toEqual(['Supprimer ce bloc du document ?', DISCARD_QUESTION, DISCARD_QUESTION]);
    expect(closed()).toBe(1);
  });

  it('edits the document’s variants and refuses to delete a choice that still controls a passage', async () => {
    const { root, session, button, act } = await mount();
    expect(root.querySelector('.document-editor-passages')?.textContent).toContain('Ce document n’a aucune variante.');
    await act(() => button('Ajouter un groupe').click());
    const [group] = session.groups.value;
    expect(root.querySelector('.document-editor-passages')?.textContent).toContain(`ID stable : ${group?.id}`);
    await act(() => (root.querySelector('.native-html-document p') as HTMLElement).click());
    const form = root.querySelector('.document-editor-passage-form') as HTMLFormElement;
    (form.elements.namedItem('kind') as HTMLSelectElement).value = 'document';
    (form.elements.namedItem('target') as HTMLSelectElement).value = 'doc-1';
    await act(() => button('Ajouter après la sélection').click());
    expect(root.querySelector('.native-html-document aside')?.textContent).toBe('Document inclus : Gāyatrī');
    await act(() => button('Supprimer le choix').click());
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Suppression bloquée : ce choix pilote encore 1 insertion(s).');
    await act(() => button('Supprimer le groupe').click());
    expect(root.querySelector('[role="status"]')?.textContent).toBe('Suppression bloquée : 1 insertion utilise encore ce groupe.');
  });
});
