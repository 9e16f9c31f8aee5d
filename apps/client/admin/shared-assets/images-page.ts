// The store of `/admin/images`: the shared list and its actions (filtered by kind too), the image
// form with its optional trimming, the save, and the maintenance that trims the transparent borders
// of every active PNG, re-saving each under the same id and code.

import { computed, signal } from '@preact/signals';
import {
  ASSET_TEXTS,
  checkImageFields,
  checkImageFile,
  displayName,
  filterImages,
  namesAfterFile,
  suffixedName,
  type CheckedFile,
  type ImageFields,
} from '../../content/shared-asset-rules';
import { analysisReport, isTrimmable, MAINTENANCE_TEXTS, planTrim, TRIM_MESSAGES, TRIM_THRESHOLD } from '../../content/shared-asset-pixels';
import type { SharedImage, SharedImageKind } from '../../content/shared-assets';
import type { UploadFile } from '../../library/backend/editorial';
import type { NewAssetFile } from '../../library/backend/shared-assets-administration';
import { createAssetPage, factsOf, namedFile, type SharedAssetPagePorts } from './asset-page';

export interface ImageForm extends ImageFields {
  id: string;
  /** Null for a new image. */
  expectedVersion: number | null;
  existing: SharedImage | null;
  file: UploadFile | null;
  trim: boolean;
}

const emptyTranslation = () => ({ name: '', alt: '', caption: '' });

function newImageForm(id: string): ImageForm {
  return { id, expectedVersion: null, existing: null, file: null, trim: false, code: '', translations: { fr: emptyTranslation(), en: emptyTranslation() }, decorative: false, kind: 'illustration', category: '', tags: '' };
}

function imageForm(image: SharedImage): ImageForm {
  return {
    id: image.id,
    expectedVersion: image.version,
    existing: image,
    file: null,
    trim: false,
    code: image.code,
    translations: { fr: emptyTranslation(), en: emptyTranslation(), ...image.translations },
    decorative: image.decorative,
    kind: image.kind,
    category: image.category,
    tags: image.tags.join(', '),
  };
}

/** A PNG of the maintenance found with transparent borders, and its cropped file. */
interface PlannedCrop {
  image: SharedImage;
  file: NewAssetFile;
}

export function createImagesPage(ports: SharedAssetPagePorts) {
  const page = createAssetPage<SharedImage>('image', ports, () => ports.service.imageDashboard());
  const form = signal<ImageForm | null>(null);
  const kindFilter = signal<SharedImageKind | 'all'>('all');
  const visible = computed(() => filterImages(page.state.assets.value, page.state.search.value, page.state.stateFilter.value, kindFilter.value));
  const maintenance = signal<{ report: string; crops: PlannedCrop[] } | null>(null);
  const analysing = signal(false);
  page.onReset(() => {
    form.value = null;
    maintenance.value = null;
  });

  const newImage = () => (form.value = newImageForm(ports.randomUuid()));
  const editImage = (image: SharedImage) => (form.value = imageForm(image));
  const closeForm = () => (form.value = null);

  function update(patch: Partial<Pick<ImageForm, keyof ImageFields | 'trim'>>): void {
    if (form.value) form.value = { ...form.value, ...patch };
  }
  function updateTranslation(language: string, field: 'name' | 'alt' | 'caption', value: string): void {
    const current = form.value;
    if (!current) return;
    update({ translations: { ...current.translations, [language]: { ...(current.translations[language] ?? emptyTranslation()), [field]: value } } });
  }

  function chooseFile(file: UploadFile): void {
    const current = form.value;
    if (!current) return;
    if (current.existing) {
      form.value = { ...current, file };
      return;
    }
    const french = current.translations.fr ?? emptyTranslation();
    const names = namesAfterFile('image', { code: current.code, name: french.name }, current.file?.name ?? null, file.name);
    form.value = { ...current, file, code: names.code, translations: { ...current.translations, fr: { ...french, name: names.name } } };
  }

  /** The cropped file when the image has transparent borders to lose; the same file otherwise. */
  async function trimmed(file: Blob, name: string, checked: CheckedFile, threshold: number): Promise<{ file: NewAssetFile; removedPercent: number | null }> {
    const unchanged = { file: { body: file, mimeType: checked.mimeType, extension: checked.extension, width: checked.width, height: checked.height }, removedPercent: null };
    if (!isTrimmable(checked.mimeType)) return unchanged;
    const decoded = await ports.canvas.decode(file);
    try {
      const plan = planTrim(decoded.pixels, threshold);
      if (!plan.ok) throw new Error(plan.error);
      if (!plan.value.crop) return unchanged;
      const { box, removedPercent } = plan.value;
      const body = namedFile(await ports.canvas.crop(decoded, box, checked.mimeType), suffixedName(name, '-rognee', checked.extension));
      return { file: { body, mimeType: checked.mimeType, extension: checked.extension, width: box.width, height: box.height }, removedPercent };
    } finally {
      decoded.close();
    }
  }

  const save = () =>
    page.act(async () => {
      const current = form.value;
      if (!current) return;
      const fields = checkImageFields(current);
      if (!fields.ok) throw new Error(fields.error);
      let file: NewAssetFile | null = null;
      let trimReport = '';
      if (current.file) {
        const checked = checkImageFile(await factsOf(current.file));
        if (!checked.ok) throw new Error(checked.error);
        const made = current.trim
          ? await trimmed(current.file, current.file.name, checked.value, TRIM_THRESHOLD.upload)
          : { file: { body: current.file, mimeType: checked.value.mimeType, extension: checked.value.extension, width: checked.value.width, height: checked.value.height }, removedPercent: null };
        file = made.file;
        if (made.removedPercent !== null) trimReport = TRIM_MESSAGES.removed(made.removedPercent);
      }
      const saved = await ports.service.saveImage({ ...fields.value, id: current.id, expectedVersion: current.expectedVersion, file, current: current.existing });
      page.toast('done', [ASSET_TEXTS.image.saved(displayName(saved), saved.code), trimReport].filter(Boolean).join(' '));
      form.value = null;
      await page.reload();
    });

  // ---- maintenance ------------------------------------------------------------------------------
  async function analyse(): Promise<void> {
    if (analysing.value || page.state.busy.value) return;
    analysing.value = true;
    maintenance.value = null;
    try {
      const pngs = page.state.active.value.filter((image) => image.mimeType === 'image/png');
      const crops: PlannedCrop[] = [];
      const failures: Array<{ name: string; message: string }> = [];
      for (const image of pngs) {
        try {
          const bytes = await ports.service.download(image);
          const checked: CheckedFile = { mimeType: 'image/png', extension: 'png', width: image.width, height: image.height };
          const stored = namedFile(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'image/png' }), `${image.code}.png`);
          const made = await trimmed(stored, stored.name, checked, TRIM_THRESHOLD.maintenance);
          if (made.removedPercent !== null) crops.push({ image, file: made.file });
        } catch (failure) {
          failures.push({ name: displayName(image), message: failure instanceof Error ? failure.message : String(failure) });
        }
      }
      maintenance.value = { report: analysisReport(pngs.length, crops.length, failures), crops };
    } finally {
      analysing.value = false;
    }
  }

  function cropAll(): Promise<void> {
    const crops = maintenance.value?.crops ?? [];
    if (crops.length === 0 || page.state.busy.value || !ports.confirm(MAINTENANCE_TEXTS.question(crops.length))) return Promise.resolve();
    return page.act(async () => {
      let failed = 0;
      for (const { image, file } of crops) {
        try {
          const { translations, decorative, kind, category, tags, code } = image;
          await ports.service.saveImage({ id: image.id, expectedVersion: image.version, code, translations, decorative, kind, category, tags, file, current: image });
        } catch {
          failed += 1;
        }
      }
      maintenance.value = null;
      page.toast(failed === crops.length ? 'error' : 'done', MAINTENANCE_TEXTS.done(crops.length - failed, failed));
      await page.reload();
    });
  }

  return {
    ...page,
    state: { ...page.state, form, kindFilter, visible, maintenance, analysing },
    newImage,
    editImage,
    closeForm,
    update,
    updateTranslation,
    chooseFile,
    save,
    analyse,
    cropAll,
  };
}

export type ImagesPage = ReturnType<typeof createImagesPage>;
