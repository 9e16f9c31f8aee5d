import { describe, expect, it } from 'vitest';
import { pngHeader, rgba } from '../../content/image-fixtures';
import type { ImageToSave } from '../../library/backend/shared-assets-administration';
import { createImagesPage } from './images-page';
import { fakeCanvas, fakePorts, fakeSharedAssets, image, pickedFile } from './shared-assets-fakes';

const jpegBytes = Uint8Array.from([0xff, 0xd8, 0xff, 0xc0, 0, 17, 8, 0, 30, 0, 40, 3, 1, 0x22, 0, 0, 0, 0, 0]);

async function openPage(lists: Parameters<typeof fakeSharedAssets>[0] = {}, buffers: Parameters<typeof fakeCanvas>[0] = {}, overrides: Parameters<typeof fakeSharedAssets>[1] = {}) {
  const backend = fakeSharedAssets(lists, overrides);
  const canvas = fakeCanvas(buffers);
  const ports = fakePorts(backend.service, canvas.canvas);
  const page = createImagesPage(ports.ports);
  await page.open();
  return { page, backend, canvas, ...ports };
}

const texts = (page: ReturnType<typeof createImagesPage>) => page.state.toasts.value.map((toast) => `${toast.kind}: ${toast.text}`);

async function saveNew(page: ReturnType<typeof createImagesPage>, file: ReturnType<typeof pickedFile>) {
  page.newImage();
  page.chooseFile(file);
  page.update({ trim: true });
  page.updateTranslation('fr', 'alt', 'Une image');
  await page.save();
}

describe('saving an image with trimming on', () => {
  it('stores a JPEG unchanged, without decoding it', async () => {
    const { page, backend, canvas } = await openPage();
    const file = pickedFile('Autel fleuri.jpg', jpegBytes, 'image/jpeg');
    await saveNew(page, file);
    const sent = backend.calls[0]?.[1] as ImageToSave;
    expect([canvas.decoded, sent.code, sent.translations.fr?.name, sent.file?.body === file, sent.file?.mimeType, sent.file?.extension, sent.file?.width]).toEqual([
      [],
      'autel-fleuri',
      'Autel fleuri',
      true,
      'image/jpeg',
      'jpg',
      40,
    ]);
    expect(texts(page)).toEqual(['done: Image « Autel fleuri » enregistrée avec le code autel-fleuri.']);
  });

  it('crops the transparent borders of a PNG and reports the surface removed', async () => {
    const { page, backend } = await openPage({}, { 'mandala.png': rgba(100, 50, [{ x: 10, y: 5, width: 50, height: 20 }]) });
    await saveNew(page, pickedFile('mandala.png', pngHeader(100, 50), 'image/png'));
    const sent = backend.calls[0]?.[1] as ImageToSave;
    expect([(sent.file?.body as Blob & { name: string }).name, await sent.file?.body.text(), sent.file?.width, sent.file?.height]).toEqual(['mandala-rognee.png', 'crop 50x20', 50, 20]);
    expect(texts(page)).toEqual(['done: Image « Mandala » enregistrée avec le code mandala. 80 % de surface retirée']);
  });

  it('refuses a transparent PNG before any call', async () => {
    const { page, backend } = await openPage({}, { 'vide.png': rgba(10, 10) });
    await saveNew(page, pickedFile('vide.png', pngHeader(10, 10), 'image/png'));
    expect([backend.calls, texts(page)]).toEqual([[], ['error: L’image est entièrement transparente ou presque vide.']]);
  });
});

describe('trimming the stored PNGs', () => {
  const images = [
    image({ code: 'bordee', version: 4, width: 100, height: 50, translations: { fr: { name: 'Bordée', alt: 'x', caption: '' } }, tags: ['a'] }),
    image({ code: 'ajustee', width: 10, height: 10 }),
    image({ code: 'photo', mimeType: 'image/jpeg' }),
    image({ code: 'vieille', status: 'archived' }),
    image({ code: 'vide', translations: { fr: { name: 'Vide', alt: '', caption: '' } } }),
  ];
  const buffers = {
    'bordee.png': rgba(100, 50, [{ x: 0, y: 0, width: 50, height: 50, alpha: 1 }]),
    'ajustee.png': rgba(10, 10, [{ x: 0, y: 0, width: 10, height: 10, alpha: 1 }]),
    'vide.png': rgba(10, 10),
  };

  it('analyses the active PNGs with threshold 0, then re-saves the cropped ones under their id and code', async () => {
    const { page, backend, asked, canvas } = await openPage({ images }, buffers);
    await page.analyse();
    expect(canvas.decoded).toEqual(['bordee.png', 'ajustee.png', 'vide.png']);
    expect(page.state.maintenance.value?.report).toBe('3 PNG actives analysées · 1 à rogner · 1 déjà ajustées.\nVide : L’image est entièrement transparente ou presque vide.');
    await page.cropAll();
    expect(asked).toEqual([
      'Rogner 1 image(s) partagée(s) ?\n\nSeuls les pixels totalement transparents sur les bords seront retirés. Aucun redimensionnement ne sera appliqué. Les codes et identifiants restent inchangés.',
    ]);
    const saves = backend.calls.filter(([name]) => name === 'saveImage').map(([, sent]) => sent as ImageToSave);
    expect(saves.map((sent) => [sent.id, sent.code, sent.expectedVersion, sent.tags, sent.file?.width, sent.file?.height, sent.current?.storagePath])).toEqual([
      ['id-bordee', 'bordee', 4, ['a'], 50, 50, 'shared-images/u1/bordee/a.png'],
    ]);
    expect(texts(page)).toEqual(['done: 1 image(s) rognée(s).']);
  });

  it('reports the crops that failed', async () => {
    const { page } = await openPage({ images }, buffers, { saveImage: async () => Promise.reject(new Error('refus')) });
    await page.analyse();
    await page.cropAll();
    expect(texts(page)).toEqual(['error: 0 image(s) rognée(s). 1 image(s) a/ont rencontré une erreur.']);
  });
});
