// @vitest-environment happy-dom
import { render } from 'preact';
import { act } from 'preact/test-utils';
import { describe, expect, it } from 'vitest';
import { readPublication } from '../../library/backend/editorial-records';
import { fakePorts, fakePractices, fakeService, sampleDashboard } from './editorial-fakes';
import { createEditorialPage, type EditorialPagePorts } from './editorial-page';
import { EditorialPage, type PreviewRequest } from './EditorialPage';

async function settle() {
  for (let turn = 0; turn < 20; turn++) await Promise.resolve();
}

async function mount(overrides: Partial<EditorialPagePorts> = {}) {
  const ports = fakePorts(overrides.service ?? fakeService(), overrides);
  const store = createEditorialPage(ports);
  const previews: PreviewRequest[] = [];
  const root = document.createElement('div');
  document.body.append(root);
  await act(async () => {
    render(
      <EditorialPage
        store={store}
        renderPreview={(request) => {
          previews.push(request);
          return <p class="rendered">{request.title}</p>;
        }}
        renderEditor={() => <p class="editor-shown" />}
        configurationMessage="Pas de serveur."
        openLink={() => undefined}
      />,
      root,
    );
  });
  await act(() => store.open());
  const click = async (selector: string, text: string) => {
    const button = [...root.querySelectorAll<HTMLButtonElement>(`${selector} button`)].find((candidate) => candidate.textContent === text);
    if (!button) throw new Error(`no button « ${text} » in ${selector}`);
    await act(async () => {
      button.click();
      await settle();
    });
  };
  return { root, store, ports, previews, click, unmount: () => (render(null, root), root.remove()) };
}

describe('the editorial page', () => {
  it('signs a member in from its card', async () => {
    let signedIn = false;
    const sent: string[] = [];
    const { root, unmount } = await mount({
      currentIdentity: async () => (signedIn ? { id: 'u1' } : null),
      signIn: async (email, password) => {
        sent.push(email, password);
        signedIn = true;
      },
    });
    const card = root.querySelector('.editorial-signin')!;
    expect([card.querySelector('.eyebrow')?.textContent, card.querySelector('h1')?.textContent]).toEqual(['CONNEXION', 'Compte éditorial']);
    const fill = (name: string, value: string) => {
      const input = card.querySelector<HTMLInputElement>(`input[name="${name}"]`)!;
      input.value = value;
      input.dispatchEvent(new Event('input'));
    };
    await act(async () => {
      fill('email', ' asha@quillore.test ');
      fill('password', 'secret');
    });
    await act(async () => {
      card.querySelector('form')!.dispatchEvent(new Event('submit', { cancelable: true }));
      await settle();
    });
    expect(sent).toEqual(['asha@quillore.test', 'secret']);
    expect(root.querySelectorAll('.editorial-draft')).toHaveLength(1);
    unmount();
  });

  it('shows the cards, the form of a new version and the preview', async () => {
    const { root, click, previews, unmount } = await mount();
    const draft = root.querySelector('.editorial-draft')!;
    expect(draft.querySelector('.eyebrow')?.textContent).toBe('STOTRAS · BROUILLON');
    const [published, archived] = [...root.querySelectorAll('.editorial-publication')];
    expect(published?.querySelector('h3')?.textContent).toBe('Rudram');
    const labels = (card: Element | undefined) => [...(card?.querySelectorAll('.editorial-card-actions button') ?? [])].map((button) => button.textContent);
    expect(labels(published)).toEqual(['Éditer', 'Nouvelle version', 'Importer un .vome', 'Exporter .vome', 'Archiver']);
    expect(labels(archived)).toEqual(['Éditer', 'Nouvelle version', 'Importer un .vome', 'Exporter .vome', 'Supprimer définitivement']);

    await click('.editorial-hero', 'Nouveau contenu');
    let form = root.querySelector('.editorial-form')!;
    expect(form.querySelector('select[name="importance"]')).toBeNull();
    expect(form.querySelectorAll('input[type="file"][name="package"], input[type="file"][name="pdf"], input[type="file"][name="media"]')).toHaveLength(3);
    expect([...form.querySelectorAll('.editorial-notes li')].map((note) => note.textContent)).toEqual([
      'Renseigne le titre, la catégorie, la description et la politique hors connexion.',
      'Ajoute au moins une ressource.',
    ]);

    await click('.editorial-publication', 'Nouvelle version');
    form = root.querySelector('.editorial-form')!;
    expect([...form.querySelectorAll<HTMLOptionElement>('select[name="importance"] option')].map((option) => option.textContent)).toEqual([
      'Rouge — correction importante',
      'Orange — contenu enrichi',
      'Bleu — mise à jour mineure',
    ]);
    expect(form.querySelector('textarea[name="update-note"]')).not.toBeNull();
    expect(form.querySelector('.editorial-actions button.primary')?.textContent).toBe('Publier la nouvelle version');
    expect(form.querySelectorAll('.editorial-resource')).toHaveLength(1);

    await click('.editorial-actions', 'Prévisualiser');
    const dialog = root.querySelector('.editorial-preview')!;
    expect(dialog.querySelector('h2')?.textContent).toBe('Aperçu de Rudram');
    expect(previews.at(-1)?.document.title).toBe('Lecteur');
    unmount();
  });

  it('"Importer un .vome" opens the new version’s form, then the package picker, once', async () => {
    const { root, click, unmount } = await mount();
    const opened: string[] = [];
    const original = HTMLInputElement.prototype.click;
    HTMLInputElement.prototype.click = function (this: HTMLInputElement) {
      opened.push(this.name);
    };
    try {
      await click('.editorial-publication', 'Importer un .vome');
      await act(async () => settle());
      expect(root.querySelector<HTMLInputElement>('.editorial-form input[name="title"]')?.value).toBe('Rudram');
      expect(opened).toEqual(['package']);
      await click('.editorial-actions', 'Fermer');
      await click('.editorial-hero', 'Nouveau contenu');
      await act(async () => settle());
      expect(opened).toEqual(['package']);
    } finally {
      HTMLInputElement.prototype.click = original;
    }
    unmount();
  });

  it('shows each message in a toast that can be dismissed', async () => {
    const { root, click, unmount } = await mount();
    await click('.editorial-draft', 'Éditer');
    const toast = root.querySelector('.toast-error')!;
    expect(toast.querySelector('strong')?.textContent).toBe('Erreur');
    await act(async () => toast.querySelector('button')!.click());
    expect(root.querySelector('.toast-error')).toBeNull();
    unmount();
  });
});

describe('categories and official practices on the editorial page', () => {
  const input = (root: ParentNode, selector: string) => root.querySelector<HTMLInputElement>(selector)!;
  const type = async (field: HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement, value: string, event = 'input') => {
    await act(async () => {
      field.value = value;
      field.dispatchEvent(new Event(event));
    });
  };

  it('composes a practice with an option group and publishes it', async () => {
    const sent: unknown[] = [];
    const practices = fakePractices({ savePractice: async (practice) => (sent.push(practice), { id: 'p9', versionNumber: 1, versionLabel: '1.0.0' }) });
    const { root, click, unmount } = await mount({ practices });
    const editor = root.querySelector('.practice-editor')!;
    expect(editor.querySelector('h3')?.textContent).toBe('Créer une pratique officielle');
    expect(editor.querySelector('textarea[name="practice-update-note"]')).toBeNull();
    expect([...root.querySelectorAll('.official-practice h3')].map((title) => title.textContent)).toEqual(['Pūjā du matin', 'Ancienne pratique']);

    await type(input(editor, 'input[name="practice-title"]'), 'Rudram du soir');
    await type(editor.querySelector<HTMLTextAreaElement>('textarea[name="practice-description"]')!, 'Lecture');
    await click('.practice-candidate', 'Ajouter');
    expect([...root.querySelectorAll('.practice-item span')].map((title) => title.textContent)).toEqual(['Rudram']);
    expect(root.querySelector('.practice-candidates')?.textContent).toContain('Seuls les documents actuellement publiés peuvent être ajoutés.');

    await click('.practice-options', '+ Ajouter un groupe');
    const group = root.querySelector('.practice-option-group')!;
    expect(root.querySelector('.practice-options h4')?.textContent).toBe('Options de session (1)');
    expect([...group.querySelectorAll('select[name="group-cardinality"] option')].map((option) => option.textContent)).toEqual(['Plusieurs (0..n)', 'Au plus un (0..1)', 'Exactement un (1..1)']);
    await type(group.querySelector('select')!, 'exactly_one', 'change');
    const defaultBox = input(root, '.practice-option-choice input[name="choice-default"]');
    expect(defaultBox.checked).toBe(true);
    await act(async () => defaultBox.click());
    expect(input(root, '.practice-option-choice input[name="choice-default"]').checked).toBe(true);
    expect([...root.querySelectorAll<HTMLButtonElement>('.practice-option-choice button')].map((button) => [button.textContent, button.disabled])).toEqual([['Supprimer', true]]);
    await type(input(root, 'input[name="group-label"]'), 'Ouverture');

    await click('.practice-editor .editorial-actions', 'Publier la pratique');
    expect(sent).toEqual([expect.objectContaining({ title: 'Rudram du soir', contentIds: ['c1'], updateNote: '', optionGroups: [expect.objectContaining({ label: 'Ouverture', cardinality: 'exactly_one' })] })]);
    expect(root.querySelector('.toast-done p')?.textContent).toBe('La pratique « Rudram du soir » est maintenant disponible dans la bibliothèque.');
    unmount();
  });

  it('changes a practice: its unknown document, its note, and only the actions its state allows', async () => {
    const { root, click, unmount } = await mount({ service: fakeService({ capabilities: async () => ({ canEdit: true, canPublish: true, isAdmin: false }) }) });
    const [published, archived] = [...root.querySelectorAll('.official-practice')];
    const labels = (card: Element | undefined) => [...(card?.querySelectorAll('button') ?? [])].map((button) => button.textContent);
    expect([labels(published), labels(archived)]).toEqual([['Modifier', 'Archiver'], []]);
    await click('.official-practice', 'Modifier');
    const editor = root.querySelector('.practice-editor')!;
    expect(editor.querySelector('h3')?.textContent).toBe('Modifier une pratique officielle');
    expect([...editor.querySelectorAll('.practice-item span')].map((title) => title.textContent)).toEqual(['Rudram', 'Document indisponible']);
    expect([...editor.querySelectorAll('.editorial-notes li')].map((note) => note.textContent)).toEqual(['Décris brièvement cette mise à jour.']);
    await click('.practice-item:last-child', '↑');
    expect([...editor.querySelectorAll('.practice-item span')].map((title) => title.textContent)).toEqual(['Document indisponible', 'Rudram']);
    unmount();
  });

  it('lists the categories in order and offers a disabled one only to the content that has it', async () => {
    const categories = async () => [
      { id: 'stotra', label: 'Stotras', description: '', enabled: true, sortOrder: 20 },
      { id: 'mantra', label: 'Mantras', description: '', enabled: true, sortOrder: 20 },
      { id: 'ancien', label: 'Ancienne', description: '', enabled: false, sortOrder: 1 },
    ];
    const service = fakeService({ dashboard: async () => ({ ...sampleDashboard(), publications: [readPublication({ id: 'c1', title: 'Rudram', kind: 'ancien', resources: [] })] }) });
    const { root, click, unmount } = await mount({ categories, service });
    expect([...root.querySelectorAll('.editorial-category code')].map((id) => id.textContent)).toEqual(['ancien', 'mantra', 'stotra']);
    expect(input(root, '.editorial-category-new input[name="new-category-order"]').value).toBe('100');
    const offered = () => [...root.querySelectorAll<HTMLOptionElement>('.editorial-form select[name="kind"] option')].map((option) => option.textContent);
    await click('.editorial-hero', 'Nouveau contenu');
    expect(offered()).toEqual(['Mantras', 'Stotras']);
    await click('.editorial-publication', 'Nouvelle version');
    expect(offered()).toEqual(['Ancienne', 'Mantras', 'Stotras']);
    unmount();
  });
});
