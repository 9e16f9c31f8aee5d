// The store of `/admin/icons`: the shared list and its actions, the icon form with its normalised
// preview (a newer run supersedes an older one), the save, and the test bench that previews and
// packs a diagnostic document of chosen icons.

import { computed, signal } from '@preact/signals';
import { diagnosticDocument, diagnosticPackage, type TestBenchOptions } from '../../content/icon-test-bench';
import {
  ASSET_TEXTS,
  checkIconFields,
  checkIconFile,
  DEFAULT_ICON_CATEGORY,
  displayName,
  filterIcons,
  MAX_ICON_BYTES,
  namesAfterFile,
  suffixedName,
  type IconFields,
} from '../../content/shared-asset-rules';
import { NORMALISATION, NORMALISATION_MESSAGES, planIconNormalisation } from '../../content/shared-asset-pixels';
import type { SharedIcon } from '../../content/shared-assets';
import type { UploadFile } from '../../library/backend/editorial';
import type { NewAssetFile } from '../../library/backend/shared-assets-administration';
import { createAssetPage, factsOf, namedFile, type SharedAssetPagePorts } from './asset-page';

export interface IconForm extends IconFields {
  id: string;
  /** Null for a new icon. */
  expectedVersion: number | null;
  existing: SharedIcon | null;
  file: UploadFile | null;
  normalise: boolean;
}

export type NormalisedPreview =
  | { status: 'idle' }
  | { status: 'working' }
  | { status: 'failed'; error: string }
  | { status: 'ready'; file: UploadFile; url: string; report: string; warnings: string[]; side: number };

const IDLE: NormalisedPreview = { status: 'idle' };

function newIconForm(id: string): IconForm {
  return {
    id,
    expectedVersion: null,
    existing: null,
    file: null,
    normalise: true,
    code: '',
    translations: { fr: { name: '', alt: '' }, en: { name: '', alt: '' } },
    decorative: false,
    categoryCode: DEFAULT_ICON_CATEGORY,
    categoryTranslations: { fr: 'Offrandes rituelles', en: 'Ritual offerings' },
    keywords: { fr: '', en: '' },
    aliases: '',
  };
}

function iconForm(icon: SharedIcon): IconForm {
  const keywords: Record<string, string> = {};
  for (const [language, words] of Object.entries(icon.keywords)) keywords[language] = words.join(', ');
  return {
    id: icon.id,
    expectedVersion: icon.version,
    existing: icon,
    file: null,
    normalise: true,
    code: icon.code,
    translations: { fr: { name: '', alt: '' }, en: { name: '', alt: '' }, ...icon.translations },
    decorative: icon.decorative,
    categoryCode: icon.categoryCode,
    categoryTranslations: { fr: '', en: '', ...icon.categoryTranslations },
    keywords,
    aliases: icon.aliases.join(', '),
  };
}

export function createIconsPage(ports: SharedAssetPagePorts) {
  const page = createAssetPage<SharedIcon>('icon', ports, () => ports.service.iconDashboard());
  const form = signal<IconForm | null>(null);
  const preview = signal<NormalisedPreview>(IDLE);
  const visible = computed(() => filterIcons(page.state.assets.value, page.state.search.value, page.state.stateFilter.value));

  // ---- normalisation ----------------------------------------------------------------------------
  // Each change of file or toggle starts a new run; a run that ends after a newer one started is dropped.
  let generation = 0;
  let running: Promise<void> = Promise.resolve();

  function showPreview(next: NormalisedPreview): void {
    const shown = preview.value;
    if (shown.status === 'ready') ports.objectUrls.revoke(shown.url);
    preview.value = next;
  }

  async function normalise(mine: number, file: UploadFile): Promise<void> {
    let outcome: NormalisedPreview;
    try {
      const checked = checkIconFile(await factsOf(file));
      if (!checked.ok) throw new Error(checked.error);
      const decoded = await ports.canvas.decode(file);
      try {
        const plan = planIconNormalisation(decoded.pixels, NORMALISATION.side, NORMALISATION.margin);
        if (!plan.ok) throw new Error(plan.error);
        const { source, target, side, warnings, removedPercent } = plan.value;
        const blob = await ports.canvas.drawSquare(decoded, source, target, side);
        if (blob.size > MAX_ICON_BYTES) throw new Error(NORMALISATION_MESSAGES.tooHeavy);
        if (mine !== generation) return;
        const normalised = namedFile(blob, suffixedName(file.name, '-normalisee', 'png'));
        outcome = { status: 'ready', file: normalised, url: ports.objectUrls.create(blob), report: NORMALISATION_MESSAGES.removed(removedPercent), warnings, side };
      } finally {
        decoded.close();
      }
    } catch (failure) {
      outcome = { status: 'failed', error: failure instanceof Error ? failure.message : String(failure) };
    }
    if (mine === generation) showPreview(outcome);
  }

  function refreshPreview(): void {
    const mine = ++generation;
    const current = form.value;
    if (!current?.file || !current.normalise) {
      showPreview(IDLE);
      running = Promise.resolve();
      return;
    }
    showPreview({ status: 'working' });
    running = normalise(mine, current.file);
  }

  // ---- the form ---------------------------------------------------------------------------------
  function show(next: IconForm | null): void {
    form.value = next;
    refreshPreview();
  }
  page.onReset(() => show(null));

  const newIcon = () => show(newIconForm(ports.randomUuid()));
  const editIcon = (icon: SharedIcon) => show(iconForm(icon));
  const closeForm = () => show(null);

  function update(patch: Partial<IconFields>): void {
    if (form.value) form.value = { ...form.value, ...patch };
  }
  function updateTranslation(language: string, field: 'name' | 'alt', value: string): void {
    const current = form.value;
    if (!current) return;
    const entry = current.translations[language] ?? { name: '', alt: '' };
    update({ translations: { ...current.translations, [language]: { ...entry, [field]: value } } });
  }

  /** A new icon takes its code and French name from its first file, until the member types their own. */
  function chooseFile(file: UploadFile): void {
    const current = form.value;
    if (!current) return;
    if (current.existing) return show({ ...current, file });
    const french = current.translations.fr ?? { name: '', alt: '' };
    const names = namesAfterFile('icon', { code: current.code, name: french.name }, current.file?.name ?? null, file.name);
    show({ ...current, file, code: names.code, translations: { ...current.translations, fr: { ...french, name: names.name } } });
  }

  function setNormalise(normalise: boolean): void {
    if (!form.value) return;
    show({ ...form.value, normalise });
  }

  /** The file the save uploads: the normalised one when asked for, else the chosen one; null keeps the current file. */
  async function fileToSave(current: IconForm): Promise<NewAssetFile | null> {
    if (!current.file) return null;
    const checked = checkIconFile(await factsOf(current.file));
    if (!checked.ok) throw new Error(checked.error);
    if (!current.normalise) return { body: current.file, mimeType: 'image/png', extension: 'png', width: checked.value.width, height: checked.value.height };
    await running;
    const shown = preview.value;
    if (shown.status === 'failed') throw new Error(shown.error);
    if (shown.status !== 'ready') throw new Error(NORMALISATION_MESSAGES.empty);
    return { body: shown.file, mimeType: 'image/png', extension: 'png', width: shown.side, height: shown.side };
  }

  const save = () =>
    page.act(async () => {
      const current = form.value;
      if (!current) return;
      const fields = checkIconFields(current);
      if (!fields.ok) throw new Error(fields.error);
      const saved = await ports.service.saveIcon({
        ...fields.value,
        id: current.id,
        expectedVersion: current.expectedVersion,
        file: await fileToSave(current),
        current: current.existing,
      });
      page.toast('done', ASSET_TEXTS.icon.saved(displayName(saved), saved.code));
      show(null);
      await page.reload();
    });

  // ---- test bench -------------------------------------------------------------------------------
  const selected = signal<string[]>([]);
  const benchOptions = signal<TestBenchOptions>({ language: 'fr', showMissing: false });
  const benchPreview = signal(false);
  const benchIcons = computed(() => page.state.active.value.filter((icon) => selected.value.includes(icon.code)));
  const languages = computed(() => [...new Set(['fr', 'en', ...page.state.assets.value.flatMap((icon) => Object.keys(icon.translations))])].sort());
  page.onReset(() => {
    selected.value = [];
    benchPreview.value = false;
  });

  function toggleSelected(code: string): void {
    selected.value = selected.value.includes(code) ? selected.value.filter((entry) => entry !== code) : [...selected.value, code];
  }
  function addVisible(): void {
    const codes = visible.value.filter((icon) => icon.status === 'published').map((icon) => icon.code);
    selected.value = [...new Set([...selected.value, ...codes])];
  }
  const clearSelection = () => (selected.value = []);
  const setBenchOptions = (patch: Partial<TestBenchOptions>) => (benchOptions.value = { ...benchOptions.value, ...patch });
  const benchDocument = computed(() => diagnosticDocument(benchIcons.value, benchOptions.value));

  async function downloadBench(): Promise<void> {
    try {
      const made = await diagnosticPackage(benchIcons.value, benchOptions.value);
      ports.saveFile(made.fileName, made.data, made.mimeType);
      page.toast('done', made.message);
    } catch (failure) {
      page.fail(failure);
    }
  }

  return {
    ...page,
    state: { ...page.state, form, preview, visible, selected, benchOptions, benchPreview, benchIcons, benchDocument, languages },
    newIcon,
    editIcon,
    closeForm,
    update,
    updateTranslation,
    chooseFile,
    setNormalise,
    save,
    toggleSelected,
    addVisible,
    clearSelection,
    setBenchOptions,
    downloadBench,
    /** Settles once the latest normalisation run has ended. */
    normalised: () => running,
  };
}

export type IconsPage = ReturnType<typeof createIconsPage>;
