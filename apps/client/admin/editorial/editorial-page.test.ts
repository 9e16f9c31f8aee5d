import { describe, expect, it, vi } from 'vitest';
import type { PackageImportResult } from '../../content/portable-package';
import type { SharedIcon } from '../../content/shared-assets';
import type { DraftToSave, EditorialService } from '../../library/backend/editorial';
import { editorialFailureMessage, readDraft, readPublication, type EditorialDashboard, type EditorialDraft, type EditorialPublication } from '../../library/backend/editorial-records';
import { deferred } from '../../testing/deferred';
import { htmlDocumentOf } from '../../testing/long-document';
import { fakePorts, fakeService, sampleDashboard, storedReader } from './editorial-fakes';
import { createEditorialPage, type EditorialPagePorts } from './editorial-page';

async function opened(ports: EditorialPagePorts) {
  const page = createEditorialPage(ports);
  await page.open();
  return page;
}

const texts = (page: ReturnType<typeof createEditorialPage>) => page.state.toasts.value.map((toast) => `${toast.kind}: ${toast.text}`);
const pdf = (name = 'Annexe.pdf') => new File([new Uint8Array([1, 2])], name, { type: 'application/pdf' });
const icon = (code: string, status: SharedIcon['status']) => ({ code, status }) as SharedIcon;

function packageWithIcon(code: string): PackageImportResult {
  return {
    sourceFilename: 'rudram.zip',
    manifest: null,
    structuredRecord: {
      schema: 'vorameline.personal-text',
      version: 2,
      ownerId: 'vorameline:editorial-packages',
      id: 'editorial-package:01',
      title: 'Rudram',
      sourceFilename: 'rudram.zip',
      sourceSha256: 'ab'.repeat(32),
      importedAt: '2026-03-01T00:00:00Z',
      format: 'html',
      document: htmlDocumentOf(`<main class="vm-document"><p data-vm-layer="iast"><span data-vm-icon="${code}"></span>Om</p></main>`),
      assets: [],
    },
    resources: [{ descriptor: { id: 'reader', kind: 'structured_text', role: 'reader_content', title: 'Version pour le lecteur', location: { type: 'local', path: 'legacy-import/document.json' } } }],
    sharedIconDependencies: [code],
    sharedImageDependencies: [],
    warnings: [],
  };
}

describe('editorial page start', () => {
  it.each<[string, Partial<EditorialPagePorts>, string]>([
    ['without a backend: unconfigured', { identityAvailable: () => false }, 'unconfigured'],
    ['without a session: the sign-in card', { currentIdentity: async () => null }, 'signed_out'],
  ])('%s', async (_case, overrides, phase) => {
    const page = await opened(fakePorts(fakeService(), overrides));
    expect(page.state.phase.value).toBe(phase);
  });

  it('stops a member without editorial right before the dashboard', async () => {
    const service = fakeService({ capabilities: async () => ({ canEdit: false, canPublish: false, isAdmin: false }) });
    const page = await opened(fakePorts(service));
    expect(page.state.phase.value).toBe('no_rights');
    expect(service.calls).toEqual(['capabilities']);
  });

  it('purges the editorial texts, then loads an editor’s dashboard', async () => {
    const order: string[] = [];
    const service = fakeService();
    const page = await opened(fakePorts(service, { purgeEditorialTexts: async () => void order.push('purge'), currentIdentity: async () => (order.push('identity'), { id: 'u1' }) }));
    expect(order).toEqual(['purge', 'identity']);
    expect(page.state.phase.value).toBe('editor');
    expect(page.state.dashboard.value.drafts.map((draft) => draft.title)).toEqual(['Gaṇapati']);
  });

  it('signing out clears everything', async () => {
    const page = await opened(fakePorts(fakeService()));
    page.newContent();
    await page.signOut();
    expect([page.state.phase.value, page.state.form.value, page.state.dashboard.value.publications.length]).toEqual(['signed_out', null, 0]);
  });
});

describe('saving and publishing', () => {
  it('saves a draft, keeps its revision in the form and reloads the dashboard', async () => {
    const service = fakeService();
    const page = await opened(fakePorts(service));
    page.newContent();
    page.update({ title: 'Annexe', description: 'PDF' });
    page.addPdfs([pdf()]);
    await page.save();
    expect(texts(page)).toEqual(['done: Brouillon « Annexe » enregistré sur le serveur.']);
    expect(page.state.form.value?.revision).toBe(1);
    expect(service.calls).toEqual(['capabilities', 'dashboard', 'saveDraft', 'dashboard']);
  });

  it('refuses to save without a resource', async () => {
    const service = fakeService();
    const page = await opened(fakePorts(service));
    page.newContent();
    await page.save();
    expect(texts(page)).toEqual(['error: Ajoute au moins une ressource : contenu du reader, PDF ou lien vidéo.']);
    expect(service.calls).not.toContain('saveDraft');
  });

  it('refuses to publish with an archived shared icon before any call', async () => {
    const service = fakeService();
    const page = await opened(fakePorts(service, { sharedIcons: async () => [icon('lotus', 'archived')], importPackage: async () => packageWithIcon('lotus') }));
    page.newContent();
    page.update({ description: 'Hymne' });
    await page.importFile(pdf('rudram.zip'));
    expect(page.state.dependencies.value.icons).toEqual([{ code: 'lotus', status: 'archived' }]);
    const before = service.calls.length;
    await page.publish();
    expect(service.calls.length).toBe(before);
    expect(texts(page).at(-1)).toBe('error: Rends disponibles toutes les icônes partagées requises avant de publier.');
  });

  it('publishes with the dependencies once saved, then closes the form', async () => {
    const sent: unknown[] = [];
    const service = fakeService({ publish: async (...args) => (sent.push(args), { contentId: 'c9', versionNumber: 1, versionLabel: '1.0.0' }) });
    const page = await opened(fakePorts(service, { sharedIcons: async () => [icon('lotus', 'published')], importPackage: async () => packageWithIcon('lotus') }));
    page.newContent();
    page.update({ description: 'Hymne' });
    await page.importFile(pdf('rudram.zip'));
    await page.publish();
    expect(sent).toEqual([['id1', 1, ['lotus'], []]]);
    expect(texts(page).at(-1)).toBe('done: « Rudram » publié sur le serveur en version 1.0.0.');
    expect(page.state.form.value).toBeNull();
  });

  it('saves but does not publish for a member who may only prepare', async () => {
    const service = fakeService({ capabilities: async () => ({ canEdit: true, canPublish: false, isAdmin: false }) });
    const page = await opened(fakePorts(service));
    page.newContent();
    page.update({ title: 'Annexe', description: 'PDF' });
    page.addPdfs([pdf()]);
    await page.publish();
    expect(service.calls).toContain('saveDraft');
    expect(service.calls).not.toContain('publish');
    expect(texts(page)).toEqual(['error: Ton compte peut préparer ce contenu, mais pas le publier.']);
  });
});

describe('the structured text of an opened form', () => {
  it('is ignored when it arrives after another form was opened', async () => {
    const late = deferred<never>();
    const service = fakeService({ loadStructuredText: () => late.promise });
    const page = await opened(fakePorts(service));
    const reading = page.newVersion(sampleDashboard().publications[0]!);
    page.newContent();
    late.resolve(htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast">Om</p></main>') as never);
    await reading;
    expect(page.state.form.value?.contentId).toBeNull();
    expect(page.state.form.value?.document).toBeNull();
  });

  it('asks before a package of another id replaces the open content, and keeps the form when refused', async () => {
    const result = { ...packageWithIcon('lotus'), manifest: { schema: 'vorameline.vome', version: 1, item: { id: 'autre', title: 'Autre', description: '', version: 1, offlinePolicy: 'optional', category: { id: 'stotra', label: 'Stotras' } }, release: { kind: 'minor', note: 'x' }, primaryResourceId: 'reader', resources: [] } } as PackageImportResult;
    const ports = fakePorts(fakeService(), { importPackage: async () => result, confirm: (question) => (ports.questions.push(question), false) });
    const page = await opened(ports);
    await page.newVersion(sampleDashboard().publications[0]!);
    await page.importFile(pdf('autre.vome'));
    expect(ports.questions).toHaveLength(1);
    expect(page.state.form.value?.title).toBe('Rudram');
    expect(page.state.form.value?.imported).toBeNull();
  });
});

describe('dashboard actions', () => {
  it('discards a draft after confirmation', async () => {
    const ports = fakePorts(fakeService());
    const page = await opened(ports);
    await page.discardDraft(sampleDashboard().drafts[0]!);
    expect(ports.questions).toEqual(['Supprimer le brouillon « Gaṇapati » ?']);
    expect(texts(page)).toEqual(['done: Le brouillon « Gaṇapati » a été supprimé.']);
  });

  it('reports a purge whose files stayed behind', async () => {
    const page = await opened(fakePorts(fakeService({ purge: async () => 'Le document a été supprimé, mais le nettoyage de 1 fichier technique dans Storage a échoué : refus' })));
    await page.purge(sampleDashboard().publications[1]!);
    expect(texts(page)).toEqual(['done: « Ancien » supprimé définitivement. Le document a été supprimé, mais le nettoyage de 1 fichier technique dans Storage a échoué : refus']);
  });

  it('exports a publication under the package’s file name', async () => {
    const ports = fakePorts(fakeService());
    const page = await opened(ports);
    await page.exportVome(sampleDashboard().publications[0]!);
    expect(ports.saved).toEqual(['rudram-v1.0.0.vome']);
    expect(texts(page)).toEqual(['done: « Rudram » exporté au format .vome.']);
  });

  it.each<[string, (page: ReturnType<typeof createEditorialPage>) => Promise<void>, string]>([
    [
      'a draft of a new content',
      (page) => page.edit({ draft: sampleDashboard().drafts[0]! }),
      'error: Le brouillon « Gaṇapati » n’est pas encore lié à une publication existante. Utilise « Publier » pour terminer sa préparation.',
    ],
    [
      'a publication of a block document',
      (page) => page.edit({ publication: sampleDashboard().publications[0]! }),
      'error: Cette première version de l’éditeur prend en charge les documents HTML Vorameline. Les anciens documents structurés restent en lecture seule pour l’instant.',
    ],
  ])('"Éditer" on %s', async (_case, run, shown) => {
    const page = await opened(fakePorts(fakeService()));
    await run(page);
    expect(texts(page)).toEqual([shown]);
  });
});

describe('the visual editor', () => {
  const html = htmlDocumentOf('<main class="vm-document"><p data-vm-layer="iast">Om</p></main>');
  const photo = { key: 'photo', resourceId: 'res-photo', kind: 'image', role: 'document_asset', title: 'Photo', storagePath: 'contents/c1/photo.png', mimeType: 'image/png', sha256: 'dd', byteSize: 1 };
  const draftReader = { ...storedReader, key: 'reader-d', storagePath: 'drafts/u1/d7/reader/b.json' };

  /** A page whose "Rudram" publication is an HTML text, with the dashboard and object URLs given. */
  async function editing(dashboard = sampleDashboard(), overrides: Partial<EditorialService> = {}) {
    const loaded: string[] = [];
    const created: string[] = [];
    const revoked: string[] = [];
    const service = fakeService({ dashboard: async () => dashboard, loadStructuredText: async (resource) => (loaded.push(resource.key), html), ...overrides });
    const ports = fakePorts(service, { objectUrls: { create: () => (created.push(`blob:${created.length + 1}`), `blob:${created.length}`), revoke: (url) => void revoked.push(url) } });
    const page = await opened(ports);
    return { page, service, ports, loaded, created, revoked };
  }

  it.each<[string, (dashboard: EditorialDashboard) => { draft: EditorialDraft } | { publication: EditorialPublication }, string[], string[]]>([
    ['a publication without draft opens the publication', (dashboard) => ({ publication: dashboard.publications[0]! }), ['reader'], []],
    [
      'a publication with drafts resumes the newest one',
      (dashboard) => ({ publication: dashboard.publications[0]! }),
      ['reader-d'],
      ['done: Brouillon existant de « Rudram corrigé » repris dans le mode édition.'],
    ],
    [
      'a linked draft resumes its publication’s newest draft',
      (dashboard) => ({ draft: dashboard.drafts.find((draft) => draft.id === 'd6')! }),
      ['reader-d'],
      ['done: Brouillon existant de « Rudram corrigé » repris dans le mode édition.'],
    ],
  ])('%s', async (name, item, loadedKeys, shown) => {
    const dashboard = sampleDashboard();
    if (!name.includes('without draft')) {
      dashboard.drafts.push(
        readDraft({ id: 'd6', revision: 1, contentId: 'c1', title: 'Rudram ancien', updatedAt: '2026-03-01T00:00:00Z', resources: [storedReader] }),
        readDraft({ id: 'd7', revision: 3, contentId: 'c1', title: 'Rudram corrigé', updatedAt: '2026-03-09T00:00:00Z', resources: [draftReader] }),
      );
    }
    const { page, loaded } = await editing(dashboard);
    await page.edit(item(dashboard));
    expect(loaded).toEqual(loadedKeys);
    expect(page.state.editor.value?.document).toEqual(html);
    expect(texts(page)).toEqual(shown);
  });

  it('refuses a publication without a reader text, and opens nothing', async () => {
    const dashboard = sampleDashboard();
    const bare = readPublication({ id: 'c3', title: 'Livret', resources: [{ key: 'pdf', kind: 'pdf', storagePath: 'x.pdf' }] });
    const { page } = await editing({ ...dashboard, publications: [...dashboard.publications, bare] });
    await page.edit({ publication: bare });
    expect(texts(page)).toEqual(['error: « Livret » ne possède pas de contenu Reader éditable.']);
    expect(page.state.editor.value).toBeNull();
  });

  it('shows the stored images through object URLs by key and resource id, released when it closes', async () => {
    const dashboard = sampleDashboard();
    dashboard.publications[0]!.resources.push(readDraft({ resources: [photo] }).resources[0]!);
    const { page, service, revoked } = await editing(dashboard);
    await page.edit({ publication: dashboard.publications[0]! });
    const port = page.state.editor.value!;
    expect([...port.assetUrls]).toEqual([
      ['photo', 'blob:1'],
      ['res-photo', 'blob:1'],
    ]);
    expect(port.inclusionTargets.document).toEqual([{ id: 'c1', title: 'Rudram' }]);
    expect(port.inclusionTargets.practice).toEqual([{ id: 'p1', title: 'Pūjā du matin' }]);
    port.close();
    await Promise.resolve();
    expect(revoked).toEqual(['blob:1']);
    expect(page.state.editor.value).toBeNull();
    await vi.waitFor(() => expect(service.calls.filter((call) => call === 'dashboard')).toHaveLength(2));
  });

  it('opens nothing and keeps no address when a stored image cannot be read', async () => {
    const dashboard = sampleDashboard();
    const second = { ...photo, key: 'photo-2', resourceId: null };
    dashboard.publications[0]!.resources.push(...readDraft({ resources: [photo, second] }).resources);
    const { page, created, revoked } = await editing(dashboard, {
      downloadResource: async (resource) => {
        if (resource.key === 'photo-2') throw new Error('La ressource « Photo » a une taille inattendue.');
        return new Uint8Array([1]);
      },
    });
    await page.edit({ publication: dashboard.publications[0]! });
    expect(texts(page)).toEqual(['error: La ressource « Photo » a une taille inattendue.']);
    expect(page.state.editor.value).toBeNull();
    expect(revoked).toEqual(created);
  });

  it('saves as a new draft of the publication, then as the next revision of that draft', async () => {
    const sent: DraftToSave[] = [];
    const { page, service } = await editing(sampleDashboard(), { saveDraft: async (draft) => (sent.push(draft), fakeService().saveDraft(draft)) });
    await page.edit({ publication: sampleDashboard().publications[0]! });
    const port = page.state.editor.value!;
    const png = new File([new Uint8Array([1])], 'lotus.png', { type: 'image/png' });
    expect(await port.save(html, new Map([['editor-image-1', png]]))).toEqual({ ok: true, message: 'Brouillon de « Rudram » enregistré. La version publiée n’a pas été modifiée.' });
    expect(await port.save(html, new Map())).toMatchObject({ ok: true });
    expect(sent.map((draft) => [draft.draftId, draft.expectedRevision, draft.updateNote, draft.updateImportance, draft.resources.map((resource) => resource.key)])).toEqual([
      ['id1', null, 'Modification du contenu depuis l’éditeur.', 'minor', ['reader', 'editor-image-1']],
      ['id1', 1, 'Modification du contenu depuis l’éditeur.', 'minor', ['reader', 'editor-image-1']],
    ]);
    expect(sent[1]?.resources[1]?.source.type).toBe('reference');
    // The saved image keeps showing in the preview under its key.
    expect(port.assetUrls.has('editor-image-1')).toBe(true);
    expect(service.calls.filter((call) => call === 'saveDraft')).toHaveLength(2);
  });

  it('answers a refused save with the translated message and keeps the editor open', async () => {
    const stale = new Error(editorialFailureMessage('stale editorial draft revision'));
    const { page } = await editing(sampleDashboard(), { saveDraft: async () => Promise.reject(stale) });
    await page.edit({ publication: sampleDashboard().publications[0]! });
    const outcome = await page.state.editor.value!.save(html, new Map());
    expect(outcome).toEqual({ ok: false, message: 'Ce document a été modifié depuis son ouverture. Rechargez la version actuelle avant d’enregistrer.' });
    expect(texts(page)).toEqual([`error: ${outcome.message}`]);
    expect(page.state.editor.value).not.toBeNull();
  });
});
