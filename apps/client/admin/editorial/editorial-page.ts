// The editorial page's store: its loading steps, the dashboard of drafts and publications, the
// content form being prepared, the check of its shared dependencies, and every action, each
// reported in a dismissible toast. The rules live in the pure modules beside it.

import { batch, signal } from '@preact/signals';
import type { ContentCategory } from '../../content/catalogue';
import { isHtmlDocument, type HtmlDocument } from '../../content/documents';
import { failureMessage } from '../../content/failure-message';
import { importSummary, PORTABLE_PACKAGE_MESSAGES, type PackageImportResult } from '../../content/portable-package';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import type { EditorialService, SaveProgress, UploadFile } from '../../library/backend/editorial';
import type { EditorialDashboard, EditorialDraft, EditorialPublication, EditorialResource } from '../../library/backend/editorial-records';
import type { PracticesAdministration } from '../../library/backend/practices-administration';
import type { EditorialCapabilities } from '../../library/backend/profile';
import type { RandomBytes } from '../../content/option-group-editor';
import { DONE, EDITOR_MESSAGES, editTarget, QUESTIONS } from './editorial-dashboard';
import { editedDraftToSave, isDraft, type EditSource } from './editor-draft';
import { exportPublication } from './editorial-export';
import * as rules from './editorial-form';
import { NO_DEPENDENCIES, type Dependencies, type EditorialForm } from './editorial-form';
import { createPracticesSection } from './practices-section';

export interface EditorialPagePorts {
  service: EditorialService;
  /** Content categories and official practices. */
  practices: PracticesAdministration;
  identityAvailable(): boolean;
  /** The signed-in member, or null. */
  currentIdentity(): Promise<unknown>;
  /** Fails with the message to show. */
  signIn(email: string, password: string): Promise<void>;
  signOut(): Promise<void>;
  categories(): Promise<ContentCategory[]>;
  sharedIcons(): Promise<SharedIcon[]>;
  sharedImages(): Promise<SharedImage[]>;
  /** Forgets the reader texts earlier imports left in the personal library. */
  purgeEditorialTexts(): Promise<void>;
  importPackage(file: UploadFile): Promise<PackageImportResult>;
  /** Hands a file to the member under the given name. */
  saveFile(name: string, data: Uint8Array, mimeType: string): void;
  confirm(question: string): boolean;
  randomUuid(): string;
  /** The source of new option identifiers; the platform's by default. */
  randomBytes?: RandomBytes;
  /** Addresses of in-memory images shown by a preview; absent where there are none. */
  objectUrls?: { create(blob: Blob): string; revoke(url: string): void };
}

/** The document "Éditer" opened, shown in place of the dashboard until the editor closes. */
export interface EditorOpening {
  document: HtmlDocument;
  title: string;
  /** Display addresses of the stored images, by key and by resource id. */
  readonly assetUrls: ReadonlyMap<string, string>;
  /** What a conditional passage may include. */
  readonly inclusionTargets: Record<'document' | 'practice', { id: string; title: string }[]>;
  /** Saves the edited document with the added images it still shows (by key); answers the message to show. */
  save(document: HtmlDocument, images: ReadonlyMap<string, File>): Promise<{ ok: boolean; message: string }>;
  close(): void;
}

export type EditorialPhase = 'loading' | 'unconfigured' | 'signed_out' | 'no_rights' | 'editor' | 'failed';

export interface Toast {
  id: number;
  kind: 'error' | 'done';
  text: string;
}

const EMPTY_DASHBOARD: EditorialDashboard = { drafts: [], publications: [] };
const NO_CAPABILITIES: EditorialCapabilities = { canEdit: false, canPublish: false, isAdmin: false };

export function createEditorialPage(ports: EditorialPagePorts) {
  const phase = signal<EditorialPhase>('loading');
  const capabilities = signal<EditorialCapabilities>(NO_CAPABILITIES);
  const categories = signal<ContentCategory[]>([]);
  const dashboard = signal<EditorialDashboard>(EMPTY_DASHBOARD);
  const icons = signal<SharedIcon[]>([]);
  const images = signal<SharedImage[]>([]);
  const form = signal<EditorialForm | null>(null);
  const dependencies = signal<Dependencies>(NO_DEPENDENCIES);
  const busy = signal(false);
  const upload = signal<SaveProgress | null>(null);
  const exporting = signal('');
  const preview = signal<{ assets: Map<string, string> } | null>(null);
  const editor = signal<EditorOpening | null>(null);
  /** Set when the package picker should open; the page clears it as it opens it. */
  const pickPackage = signal(false);
  const toasts = signal<Toast[]>([]);

  let toastIds = 0;
  const toast = (kind: Toast['kind'], text: string) => {
    if (text) toasts.value = [...toasts.value, { id: ++toastIds, kind, text }];
  };
  const fail = (failure: unknown) => toast('error', failureMessage(failure, 'L’opération a échoué.'));
  const dismiss = (id: number) => (toasts.value = toasts.value.filter((shown) => shown.id !== id));

  // The shared lists the dependency check reads; loaded with the dashboard.
  let sharedLists: Promise<void> = Promise.resolve();
  // Each change of structured text starts a new check; an older one that answers late is ignored.
  let generation = 0;

  async function checkDependencies(): Promise<void> {
    const mine = ++generation;
    const current = form.value;
    const codes = current ? rules.dependencyCodes(current) : { icons: [], images: [] };
    if (codes.icons.length === 0 && codes.images.length === 0) {
      dependencies.value = NO_DEPENDENCIES;
      return;
    }
    dependencies.value = { checking: true, icons: [], images: [] };
    await sharedLists;
    if (mine !== generation) return;
    dependencies.value = { checking: false, icons: rules.codeStatuses(codes.icons, icons.value), images: rules.codeStatuses(codes.images, images.value) };
  }

  async function reloadDashboard(): Promise<void> {
    try {
      dashboard.value = await ports.service.dashboard();
    } catch (failure) {
      fail(failure);
    }
  }

  function reset(): void {
    generation++;
    batch(() => {
      capabilities.value = NO_CAPABILITIES;
      categories.value = [];
      dashboard.value = EMPTY_DASHBOARD;
      icons.value = [];
      images.value = [];
      form.value = null;
      dependencies.value = NO_DEPENDENCIES;
      upload.value = null;
      closePreview();
      releaseEditor();
      practices.reset();
    });
  }

  async function load(): Promise<void> {
    phase.value = 'loading';
    await ports.purgeEditorialTexts().catch(() => undefined);
    if (!ports.identityAvailable()) {
      phase.value = 'unconfigured';
      return;
    }
    try {
      if (!(await ports.currentIdentity())) {
        reset();
        phase.value = 'signed_out';
        return;
      }
      const [rights, list] = await Promise.all([ports.service.capabilities(), ports.categories().catch(() => [] as ContentCategory[])]);
      batch(() => {
        capabilities.value = rights;
        categories.value = list;
      });
      if (!rights.canEdit) {
        phase.value = 'no_rights';
        return;
      }
    } catch (failure) {
      fail(failure);
      phase.value = 'failed';
      return;
    }
    sharedLists = Promise.all([ports.sharedIcons(), ports.sharedImages()]).then(
      ([iconList, imageList]) => {
        icons.value = iconList;
        images.value = imageList;
      },
      fail,
    );
    await Promise.all([reloadDashboard(), sharedLists, practices.reload()]);
    phase.value = 'editor';
  }

  let opened: Promise<void> | null = null;
  /** The first showing loads the page; showing it again keeps what it has. */
  const open = (): Promise<void> => (opened ??= load());

  /** One action at a time; a failure is shown and leaves the state as it was. */
  async function act(body: () => Promise<void>): Promise<void> {
    if (busy.value) return;
    busy.value = true;
    try {
      await body();
    } catch (failure) {
      fail(failure);
    } finally {
      busy.value = false;
      upload.value = null;
    }
  }

  const practices = createPracticesSection({
    service: ports.practices,
    confirm: ports.confirm,
    randomBytes: ports.randomBytes ?? ((length) => crypto.getRandomValues(new Uint8Array(length))),
    busy,
    capabilities,
    categories,
    openPublication: (publication) => newVersion(publication),
    act,
    done: (text) => toast('done', text),
    fail,
  });

  // ---- session ------------------------------------------------------------------------------------
  const signIn = (email: string, password: string) =>
    act(async () => {
      await ports.signIn(email.trim(), password);
      await load();
    });

  async function signOut(): Promise<void> {
    await ports.signOut().catch(() => undefined);
    reset();
    phase.value = 'signed_out';
  }

  // ---- the form -----------------------------------------------------------------------------------
  function show(next: EditorialForm | null): void {
    closePreview();
    form.value = next;
    void checkDependencies();
  }

  /** Reads the stored structured text of the form just opened, for its preview and dependencies. */
  async function readStoredDocument(): Promise<void> {
    const opening = form.value;
    const resource = opening ? rules.storedStructuredText(opening.stored) : undefined;
    if (!opening || !resource) return;
    try {
      const document = await ports.service.loadStructuredText(resource);
      if (form.value?.draftId !== opening.draftId || form.value.imported) return;
      form.value = { ...form.value, document };
      await checkDependencies();
    } catch (failure) {
      fail(failure);
    }
  }

  const newContent = () => show(rules.newContentForm(ports.randomUuid(), categories.value));
  function newVersion(publication: EditorialPublication): Promise<void> {
    show(rules.newVersionForm(publication, ports.randomUuid()));
    return readStoredDocument();
  }
  function importInto(publication: EditorialPublication): Promise<void> {
    const reading = newVersion(publication);
    pickPackage.value = true;
    return reading;
  }
  function openDraft(draft: EditorialDraft): Promise<void> {
    show(rules.draftForm(draft));
    return readStoredDocument();
  }
  const closeForm = () => show(null);

  function change(next: (current: EditorialForm) => EditorialForm): void {
    if (form.value) form.value = next(form.value);
  }
  const update = (patch: Partial<Pick<EditorialForm, 'title' | 'kind' | 'description' | 'downloadAllowed' | 'importance' | 'updateNote'>>) =>
    change((current) => ({ ...current, ...patch }));
  const choosePrimary = (key: string) => change((current) => rules.choosePrimary(current, key));
  const removeRow = (key: string) => change((current) => rules.removeRow(current, key));
  const replaceFile = (key: string, file: UploadFile) => change((current) => rules.replaceFile(current, key, file));
  const addPdfs = (files: readonly UploadFile[]) => change((current) => rules.addPdfs(current, files, ports.randomUuid));

  function addMedia(files: readonly UploadFile[]): void {
    if (!form.value) return;
    const { form: next, error } = rules.addMedia(form.value, files, ports.randomUuid);
    form.value = next;
    toast('error', error);
  }

  /** True when the link was added. */
  function addLink(url: string, title: string): boolean {
    if (!form.value) return false;
    const { form: next, error } = rules.addLink(form.value, url, title, ports.randomUuid);
    form.value = next;
    toast('error', error);
    return !error;
  }

  const importFile = (file: UploadFile) =>
    act(async () => {
      const result = await ports.importPackage(file);
      const current = form.value;
      if (!current) return;
      const question = rules.replaceQuestion(current, result);
      if (question && !ports.confirm(question)) return;
      const { form: next, error } = rules.withImport(current, result, categories.value, await rules.documentToSave(result));
      if (error) throw new Error(error);
      show(next);
      toast('done', importSummary(result));
    });

  // ---- saving and publishing ------------------------------------------------------------------------
  async function saveForm(): Promise<EditorialDraft> {
    const current = form.value!;
    const refusal = rules.saveRefusal(current, capabilities.value.canEdit);
    if (refusal) throw new Error(refusal);
    upload.value = { sent: 0, total: 0 };
    // The engine reports a large upload's progress thousands of times: the bar moves by thousandths.
    let shown = 0;
    const saved = await ports.service.saveDraft(rules.draftToSave(current), (progress) => {
      if (progress.sent !== progress.total && progress.sent - shown < progress.total / 1000) return;
      shown = progress.sent;
      upload.value = progress;
    });
    if (form.value?.draftId === current.draftId) form.value = rules.savedForm(form.value, saved);
    return saved;
  }

  const save = () =>
    act(async () => {
      if (!form.value) return;
      const saved = await saveForm();
      toast('done', DONE.saved(saved.title));
      await reloadDashboard();
    });

  const publish = () =>
    act(async () => {
      const current = form.value;
      if (!current) return;
      // Refused here, before any call, while a note applies (an archived icon, a missing note…).
      const notes = rules.validationNotes(current, dependencies.value);
      if (notes.length > 0) throw new Error(notes.join(' '));
      const saved = await saveForm();
      if (!capabilities.value.canPublish) {
        await reloadDashboard();
        throw new Error(EDITOR_MESSAGES.cannotPublish);
      }
      const codes = rules.dependencyCodes(current);
      const published = await ports.service.publish(saved.id, saved.revision, codes.icons, codes.images);
      toast('done', DONE.published(saved.title, published.versionLabel));
      show(null);
      await reloadDashboard();
    });

  function openPreview(): void {
    const current = form.value;
    if (!current) return;
    const assets = new Map<string, string>();
    const urls = ports.objectUrls;
    for (const asset of current.imported?.structuredRecord?.assets ?? []) {
      if (urls) assets.set(asset.id, urls.create(new Blob([asset.data], { type: asset.mimeType })));
    }
    preview.value = { assets };
    // Stored images are shown through short-lived addresses, added as they come.
    for (const resource of current.stored) {
      if (resource.kind !== 'image' || !resource.storagePath || assets.has(resource.key)) continue;
      void ports.service.resourceUrl(resource).then(
        (url) => {
          if (!preview.value) return;
          const next = new Map(preview.value.assets);
          next.set(resource.key, url);
          if (resource.resourceId) next.set(resource.resourceId, url);
          preview.value = { assets: next };
        },
        () => undefined,
      );
    }
  }

  function closePreview(): void {
    const shown = preview.value;
    if (!shown) return;
    for (const url of shown.assets.values()) if (url.startsWith('blob:')) ports.objectUrls?.revoke(url);
    preview.value = null;
  }

  // ---- dashboard actions ------------------------------------------------------------------------------
  const discardDraft = (draft: EditorialDraft) => {
    if (busy.value || !ports.confirm(QUESTIONS.discard(draft.title))) return Promise.resolve();
    return act(async () => {
      await ports.service.discardDraft(draft.id, draft.revision);
      if (form.value?.draftId === draft.id) show(null);
      toast('done', DONE.discarded(draft.title));
      await reloadDashboard();
    });
  };

  const archive = (publication: EditorialPublication) => {
    if (busy.value || !ports.confirm(QUESTIONS.archive(publication.title))) return Promise.resolve();
    return act(async () => {
      await ports.service.archive(publication.id, publication.activeVersion);
      toast('done', DONE.archived(publication.title));
      await reloadDashboard();
    });
  };

  const purge = (publication: EditorialPublication) => {
    if (busy.value || !ports.confirm(QUESTIONS.purge(publication.title))) return Promise.resolve();
    return act(async () => {
      const warning = await ports.service.purge(publication.id, publication.activeVersion);
      toast('done', DONE.purged(publication.title, warning));
      await reloadDashboard();
    });
  };

  async function exportVome(publication: EditorialPublication): Promise<void> {
    if (exporting.value) return;
    exporting.value = publication.id;
    try {
      const exported = await exportPublication(publication, (resource) => ports.service.downloadResource(resource));
      ports.saveFile(exported.fileName, exported.data, exported.mimeType);
      toast('done', PORTABLE_PACKAGE_MESSAGES.exported(publication.title));
    } catch (failure) {
      fail(failure);
    } finally {
      exporting.value = '';
    }
  }

  // ---- the visual editor -------------------------------------------------------------------------------
  /** The editor's source (the saved draft once it has saved) and the addresses the page made for it. */
  let editing: { source: EditSource; newDraftId: string; assetUrls: Map<string, string>; urls: string[] } | null = null;

  const addressOf = (blob: Blob): string => ports.objectUrls?.create(blob) ?? '';
  const release = (urls: readonly string[]) => {
    for (const url of urls) if (url) ports.objectUrls?.revoke(url);
  };

  /** The stored images as object URLs, by key and by resource id; none is left behind on a failure. */
  async function downloadImages(resources: readonly EditorialResource[]): Promise<{ assetUrls: Map<string, string>; urls: string[] }> {
    const images = resources.filter((resource) => resource.kind === 'image' && resource.locationType === 'storage' && resource.storagePath);
    const downloads = await Promise.allSettled(
      images.map(async (resource) => addressOf(new Blob([(await ports.service.downloadResource(resource)) as Uint8Array<ArrayBuffer>], { type: resource.mimeType ?? '' }))),
    );
    const urls = downloads.flatMap((download) => (download.status === 'fulfilled' ? [download.value] : []));
    const failed = downloads.find((download) => download.status === 'rejected');
    if (failed) {
      release(urls);
      throw failed.reason;
    }
    const assetUrls = new Map<string, string>();
    images.forEach((resource, index) => {
      const url = urls[index]!;
      if (!url) return;
      assetUrls.set(resource.key, url);
      if (resource.resourceId) assetUrls.set(resource.resourceId, url);
    });
    return { assetUrls, urls };
  }

  function inclusionTargets(): EditorOpening['inclusionTargets'] {
    const published = <T extends { id: string; title: string; status: string }>(list: readonly T[]) =>
      list.filter((entry) => entry.status === 'published').map(({ id, title }) => ({ id, title }));
    return { document: published(dashboard.value.publications), practice: published(practices.state.practices.value) };
  }

  async function saveEdited(document: HtmlDocument, images: ReadonlyMap<string, File>): Promise<{ ok: boolean; message: string }> {
    const current = editing;
    if (!current) return { ok: false, message: '' };
    try {
      const saved = await ports.service.saveDraft(editedDraftToSave(current.source, current.newDraftId, document, images));
      // The images just saved stay shown by the preview under their key.
      for (const [key, file] of images) {
        const url = addressOf(file);
        current.urls.push(url);
        if (url) current.assetUrls.set(key, url);
      }
      current.source = saved;
      const message = EDITOR_MESSAGES.saved(saved.title);
      toast('done', message);
      return { ok: true, message };
    } catch (failure) {
      const message = failureMessage(failure, 'L’opération a échoué.');
      toast('error', message);
      return { ok: false, message };
    }
  }

  function releaseEditor(): void {
    if (editing) release(editing.urls);
    editing = null;
    editor.value = null;
  }

  /** Closes the editor; the dashboard shows what it saved. */
  function closeEditor(): Promise<void> {
    releaseEditor();
    return reloadDashboard();
  }

  const edit = (item: { draft: EditorialDraft } | { publication: EditorialPublication }) =>
    act(async () => {
      if (editor.value) return;
      const target = editTarget(dashboard.value, item);
      if (!target.ok) throw new Error(target.error);
      const { source } = target;
      const document = await ports.service.loadStructuredText(rules.storedStructuredText(source.resources)!);
      if (!isHtmlDocument(document)) throw new Error(EDITOR_MESSAGES.notHtml);
      const { assetUrls, urls } = await downloadImages(source.resources);
      const opened = { source, newDraftId: ports.randomUuid(), assetUrls, urls };
      editing = opened;
      closePreview();
      editor.value = {
        document,
        title: source.title,
        assetUrls,
        inclusionTargets: inclusionTargets(),
        save: saveEdited,
        close: () => void (editing === opened && closeEditor()),
      };
      if (isDraft(source)) toast('done', EDITOR_MESSAGES.resumed(source.title));
    });

  return {
    state: { phase, capabilities, categories, dashboard, icons, images, form, dependencies, busy, upload, exporting, preview, editor, pickPackage, toasts },
    open,
    load,
    signIn,
    signOut,
    dismiss,
    newContent,
    newVersion,
    importInto,
    openDraft,
    closeForm,
    update,
    choosePrimary,
    removeRow,
    replaceFile,
    addPdfs,
    addMedia,
    addLink,
    importFile,
    save,
    publish,
    openPreview,
    closePreview,
    discardDraft,
    archive,
    purge,
    exportVome,
    edit,
    closeEditor,
    practices,
  };
}

export type EditorialPage = ReturnType<typeof createEditorialPage>;
