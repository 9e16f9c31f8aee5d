import { describe, expect, it } from 'vitest';
import { pngHeader, rgba } from '../../content/image-fixtures';
import { NORMALISATION_MESSAGES } from '../../content/shared-asset-pixels';
import { RULE_MESSAGES } from '../../content/shared-asset-rules';
import type { IconToSave } from '../../library/backend/shared-assets-administration';
import { createIconsPage } from './icons-page';
import { fakeCanvas, fakePorts, fakeSharedAssets, icon, pickedFile } from './shared-assets-fakes';

const used = icon({ code: 'lotus', version: 3, translations: { fr: { name: 'Lotus', alt: 'Fleur' } } });
const archived = icon({ code: 'lampe', status: 'archived', translations: { en: { name: 'Lamp', alt: '' } } });
const usage = [{ assetId: used.id, code: 'lotus', usageCount: 1, contents: [{ contentId: 'c1', contentVersionId: 'v1', title: 'Rudram', versionLabel: '1.0.0', status: 'published' as const, updatedAt: '' }] }];

async function openPage(options: { buffers?: Parameters<typeof fakeCanvas>[0]; copyFails?: boolean } = {}) {
  const backend = fakeSharedAssets({ icons: [used, archived], usage });
  const canvas = fakeCanvas(options.buffers ?? {});
  const ports = fakePorts(backend.service, canvas.canvas, options.copyFails ? { copyText: async () => Promise.reject(new Error('refusé')) } : {});
  const page = createIconsPage(ports.ports);
  await page.open();
  return { page, backend, canvas, ...ports };
}

const texts = (page: Awaited<ReturnType<typeof openPage>>['page']) => page.state.toasts.value.map((toast) => `${toast.kind}: ${toast.text}`);

describe('icon list actions', () => {
  it('refuses to archive an icon a published document uses, without calling the backend', async () => {
    const { page, backend, asked } = await openPage();
    await page.archive(used);
    expect(texts(page)).toEqual(['error: Cette icône est encore utilisée dans 1 document(s) publié(s). Retire-la de ces documents avant de l’archiver.']);
    expect([backend.calls, asked]).toEqual([[], []]);
  });

  it('archives an unused icon once confirmed, and deletes an archived one, reporting the clean-up warning', async () => {
    const backend = fakeSharedAssets({ icons: [archived] }, { purge: async () => 'L’icône a été supprimée, mais son fichier technique n’a pas pu être nettoyé : refus' });
    const { ports, asked } = fakePorts(backend.service, fakeCanvas({}).canvas);
    const page = createIconsPage(ports);
    await page.open();
    await page.archive(icon({ code: 'riz', version: 2, translations: { fr: { name: 'Riz', alt: 'Riz' } } }));
    await page.purge(archived);
    expect(asked).toEqual([
      'Archiver l’icône « Riz » ?\n\nElle ne sera plus disponible pour de nouveaux documents tant qu’elle ne sera pas restaurée.',
      'Supprimer définitivement l’icône « Lamp » ?\n\nCette action est irréversible : le PNG et toutes ses métadonnées seront perdus à jamais.',
    ]);
    expect(backend.calls.map(([name]) => name)).toEqual(['archive', 'purge']);
    expect(texts(page)).toEqual(['done: Icône « Riz » archivée.', 'done: L’icône a été supprimée, mais son fichier technique n’a pas pu être nettoyé : refus']);
  });

  it('copies the snippet, or offers it in a prompt when the clipboard refuses', async () => {
    const copying = await openPage();
    await copying.page.copyCode(used);
    expect([copying.copied, texts(copying.page)]).toEqual([['<span data-vm-icon="lotus"></span>'], ['done: Code de l’icône lotus copié.']]);
    const refused = await openPage({ copyFails: true });
    await refused.page.copyCode(used);
    expect([refused.prompted, texts(refused.page)]).toEqual([['Copie ce code : <span data-vm-icon="lotus"></span>'], []]);
  });
});

describe('the icon form', () => {
  const drawing = rgba(200, 100, [{ x: 30, y: 20, width: 40, height: 40 }]);

  it('takes a new icon’s code and name from its file, normalises it, and saves the 512 px square', async () => {
    const { page, backend } = await openPage({ buffers: { 'riz_consacré.png': drawing } });
    page.newIcon();
    page.chooseFile(pickedFile('riz_consacré.png', pngHeader(200, 100), 'image/png'));
    await page.normalised();
    const preview = page.state.preview.value;
    expect(preview.status === 'ready' && [preview.url, preview.report, preview.warnings, preview.file.name]).toEqual([
      'blob:preview-1',
      '92 % de marges transparentes retirées',
      [NORMALISATION_MESSAGES.smallWarning],
      'riz_consacré-normalisee.png',
    ]);
    page.updateTranslation('fr', 'alt', 'Grains de riz');
    await page.save();
    const [[name, sent]] = backend.calls as [[string, IconToSave]];
    expect([name, sent.id, sent.code, sent.translations.fr, sent.file?.width, sent.file?.height, await sent.file?.body.text()]).toEqual([
      'saveIcon',
      'new-id',
      'riz-consacre',
      { name: 'Riz consacré', alt: 'Grains de riz' },
      512,
      512,
      'square 512 40x40 at 41,41',
    ]);
    expect([texts(page), page.state.form.value]).toEqual([['done: Icône « Riz consacré » enregistrée avec le code riz-consacre.'], null]);
  });

  it('ignores a normalisation that ends after a newer file was chosen', async () => {
    const { page, canvas } = await openPage({ buffers: { 'a.png': drawing, 'b.png': rgba(64, 64, [{ x: 0, y: 0, width: 64, height: 64 }]) } });
    page.newIcon();
    const first = canvas.hold('a.png');
    page.chooseFile(pickedFile('a.png', pngHeader(200, 100), 'image/png'));
    page.chooseFile(pickedFile('b.png', pngHeader(64, 64), 'image/png'));
    await page.normalised();
    first.resolve();
    await Promise.resolve();
    await new Promise((settle) => setTimeout(settle, 0));
    const preview = page.state.preview.value;
    expect(preview.status === 'ready' && [preview.file.name, preview.report]).toEqual(['b-normalisee.png', '0 % de marges transparentes retirées']);
  });

  it.each([
    ['a 2,049 px PNG', pngHeader(2049, 10), RULE_MESSAGES.iconDimensions],
    ['an empty drawing', pngHeader(200, 100), NORMALISATION_MESSAGES.empty],
  ])('shows and refuses %s', async (_case, bytes, error) => {
    const { page, backend } = await openPage({ buffers: { 'croix.png': rgba(200, 100) } });
    page.newIcon();
    page.chooseFile(pickedFile('croix.png', bytes, 'image/png'));
    await page.normalised();
    expect(page.state.preview.value).toEqual({ status: 'failed', error });
    page.update({ translations: { fr: { name: 'X', alt: 'X' } } });
    await page.save();
    expect([backend.calls, texts(page)]).toEqual([[], [`error: ${error}`]]);
  });

  it('restores an archived icon with its current file, the version it started from and its fields', async () => {
    const { page, backend } = await openPage();
    page.editIcon(archived);
    page.updateTranslation('fr', 'name', 'Lampe');
    page.updateTranslation('fr', 'alt', 'Lampe à huile');
    await page.save();
    const sent = backend.calls[0]?.[1] as IconToSave;
    expect([sent.id, sent.expectedVersion, sent.file, sent.current?.storagePath, sent.translations]).toEqual([
      archived.id,
      1,
      null,
      archived.storagePath,
      { fr: { name: 'Lampe', alt: 'Lampe à huile' }, en: { name: 'Lamp', alt: '' } },
    ]);
  });
});

describe('the test bench', () => {
  it('selects the visible active icons and downloads the diagnostic package, refusing an empty selection', async () => {
    const { page, saved } = await openPage();
    await page.downloadBench();
    page.addVisible();
    await page.downloadBench();
    expect(page.state.selected.value).toEqual(['lotus']);
    expect(saved.map((file) => file.name)).toEqual(['diagnostic-icones-partagees-v1.vome']);
    expect(texts(page)).toEqual(['error: Sélectionne au moins une icône active pour créer le document de diagnostic.', 'done: Document de diagnostic créé avec 1 icône(s).']);
    page.clearSelection();
    expect(page.state.benchIcons.value).toEqual([]);
  });
});
