// The content form of the editorial page ("GESTION DU DOCUMENT"): its state, every change the
// member can make to it, the notes that say what is missing, and the draft it becomes when saved.
// Pure functions over plain data: the page's store keeps one form and replaces it on each change.

import type { ContentCategory, UpdateImportance } from '../../content/catalogue';
import { isHtmlDocument, type StructuredDocument } from '../../content/documents';
import { fileExtension } from '../../content/file-types';
import { documentForPublication, documentWithInlineImages } from '../../content/personal/publication';
import { comparePackage, packageKey, packageIdOfKey, VOME_SCHEMA } from '../../content/portable-manifest';
import { sharedAssetCodes, type PackageImportResult } from '../../content/portable-package';
import type { DraftToSave, ResourceSource, ResourceToSave, UploadFile } from '../../library/backend/editorial';
import type { EditorialDraft, EditorialPublication, EditorialResource } from '../../library/backend/editorial-records';
import { orderedCategories } from './editorial-categories';

export const FORM_MESSAGES = {
  noMedia: 'Sélectionne un fichier audio ou vidéo reconnu.',
  linkRequired: 'Indique l’adresse de la vidéo.',
  linkInvalid: 'Le lien vidéo doit être une adresse web valide.',
  cannotEdit: 'Ton compte ne possède pas le droit de préparer des contenus.',
  noResourceToSave: 'Ajoute au moins une ressource : contenu du reader, PDF ou lien vidéo.',
  choosePrimary: 'Choisis la ressource principale.',
  unknownCategory: (label: string, id: string) =>
    `La catégorie « ${label} » (${id}) n’existe pas encore. Ajoute-la dans « Gérer les catégories », puis réimporte le paquet.`,
  replaceQuestion: (declared: string, current: string, title: string) =>
    `Ce paquet déclare l’identifiant « ${declared} », alors que le document ouvert utilise « ${current} ».\n\n` +
    `Continuer remplacerait le contenu de « ${title} » avec ce paquet. Veux-tu vraiment poursuivre ?`,
} as const;

export const VALIDATION_NOTES = {
  fields: 'Renseigne le titre, la catégorie, la description et la politique hors connexion.',
  resources: 'Ajoute au moins une ressource.',
  primary: 'Choisis la ressource principale.',
  checking: 'Patiente pendant la vérification des icônes partagées.',
  icons: 'Rends disponibles toutes les icônes partagées requises avant de publier.',
  images: 'Rends disponibles toutes les images partagées requises avant de publier.',
  note: 'Décris brièvement ce qui change dans cette nouvelle version.',
} as const;

export const DEFAULT_CATEGORY = 'liturgical_text';
export const DEFAULT_LINK_TITLE = 'Exemple de récitation';
const BLANK_LINK_TITLE = 'Vidéo de référence';
const PDF_FALLBACK_TITLE = 'Document PDF';

export type AddedKind = 'pdf' | 'audio' | 'video';

/** A PDF, audio, video or video link added in this form. */
export interface AddedResource {
  key: string;
  kind: AddedKind;
  role: 'printable' | 'pronunciation_example' | 'reference_video';
  title: string;
  file?: UploadFile;
  url?: string;
}

export interface EditorialForm {
  draftId: string;
  /** The revision the form started from; null for a draft not saved yet. */
  revision: number | null;
  /** The published content this form prepares a version of, or null for a new content. */
  contentId: string | null;
  title: string;
  kind: string;
  description: string;
  downloadAllowed: boolean;
  importance: UpdateImportance;
  updateNote: string;
  /** The key of the package imported into the form, '' without one. */
  packageKey: string;
  /** The key of the draft or publication the form started from. */
  currentKey: string;
  /** The resources the draft or publication has on the server. */
  stored: EditorialResource[];
  removedKeys: string[];
  imported: PackageImportResult | null;
  /** The structured text as it will be saved and previewed: imported, or read back from the server. */
  document: StructuredDocument | null;
  added: AddedResource[];
  /** New files chosen for existing rows, by key. */
  replacements: Record<string, UploadFile>;
  primaryKey: string;
}

export type RowOrigin = 'stored' | 'package' | 'added';

/** One line of the resource builder. */
export interface FormRow {
  key: string;
  kind: string;
  role: string;
  title: string;
  origin: RowOrigin;
  isLink: boolean;
  /** The file that will be uploaded, when there is one. */
  fileName: string;
  url: string;
}

const blankForm = (draftId: string): EditorialForm => ({
  draftId,
  revision: null,
  contentId: null,
  title: '',
  kind: DEFAULT_CATEGORY,
  description: '',
  downloadAllowed: true,
  importance: 'new',
  updateNote: '',
  packageKey: '',
  currentKey: '',
  stored: [],
  removedKeys: [],
  imported: null,
  document: null,
  added: [],
  replacements: {},
  primaryKey: '',
});

const primaryOf = (resources: readonly EditorialResource[]): string => resources.find((resource) => resource.isPrimary)?.key ?? '';

/** A new content: the first enabled category, downloads accepted, a new release. */
export function newContentForm(draftId: string, categories: readonly ContentCategory[]): EditorialForm {
  return { ...blankForm(draftId), kind: orderedCategories(categories.filter((category) => category.enabled))[0]?.id ?? DEFAULT_CATEGORY };
}

/** A new version of a publication, starting from its fields and resources, as a minor update. */
export function newVersionForm(publication: EditorialPublication, draftId: string): EditorialForm {
  return {
    ...blankForm(draftId),
    contentId: publication.id,
    title: publication.title,
    kind: publication.kind,
    description: publication.description,
    downloadAllowed: publication.downloadAllowed,
    importance: 'minor',
    currentKey: publication.sourceContentId,
    stored: publication.resources,
    primaryKey: primaryOf(publication.resources),
  };
}

/** A saved draft reopened in the form. */
export function draftForm(draft: EditorialDraft): EditorialForm {
  const isNewVersion = draft.contentId !== null;
  return {
    ...blankForm(draft.id),
    revision: draft.revision,
    contentId: draft.contentId,
    title: draft.title,
    kind: draft.kind,
    description: draft.description,
    downloadAllowed: draft.downloadAllowed,
    importance: isNewVersion ? (draft.updateImportance === 'new' ? 'minor' : draft.updateImportance) : 'new',
    updateNote: isNewVersion ? draft.updateNote : '',
    currentKey: draft.sourceContentId,
    stored: draft.resources,
    primaryKey: primaryOf(draft.resources),
  };
}

export const isNewVersion = (form: Pick<EditorialForm, 'contentId'>): boolean => form.contentId !== null;

// ---------------------------------------------------------------------------------------------
// The rows of the resource builder.

const packageReplacesReader = (form: EditorialForm): boolean => form.imported?.structuredRecord != null;

export function formRows(form: EditorialForm): FormRow[] {
  const removed = new Set(form.removedKeys);
  const packageKeys = new Set(form.imported?.resources.map((resource) => resource.descriptor.id) ?? []);
  const replacedName = (key: string) => form.replacements[key]?.name ?? '';
  const rows: FormRow[] = [];
  for (const resource of form.stored) {
    if (removed.has(resource.key) || packageKeys.has(resource.key)) continue;
    if (resource.kind === 'structured_text' && packageReplacesReader(form)) continue;
    const isLink = resource.locationType === 'external';
    rows.push({
      key: resource.key,
      kind: resource.kind,
      role: resource.role,
      title: resource.title,
      origin: 'stored',
      isLink,
      fileName: replacedName(resource.key),
      url: isLink ? (resource.externalUrl ?? '') : '',
    });
  }
  for (const { descriptor, file } of form.imported?.resources ?? []) {
    if (removed.has(descriptor.id)) continue;
    const isLink = descriptor.location.type === 'external';
    rows.push({
      key: descriptor.id,
      kind: descriptor.kind,
      role: descriptor.role,
      title: descriptor.title,
      origin: 'package',
      isLink,
      fileName: replacedName(descriptor.id) || (file?.name ?? ''),
      url: descriptor.location.type === 'external' ? descriptor.location.url : '',
    });
  }
  for (const added of form.added) {
    rows.push({
      key: added.key,
      kind: added.kind,
      role: added.role,
      title: added.title,
      origin: 'added',
      isLink: added.url !== undefined,
      fileName: replacedName(added.key) || (added.file?.name ?? ''),
      url: added.url ?? '',
    });
  }
  return rows;
}

/** The primary key kept when it names an existing resource that is not an image, else the first such. */
export function ensuredPrimary(form: EditorialForm): string {
  const candidates = formRows(form).filter((row) => row.kind !== 'image');
  return candidates.some((row) => row.key === form.primaryKey) ? form.primaryKey : (candidates[0]?.key ?? '');
}

const withPrimary = (form: EditorialForm): EditorialForm => ({ ...form, primaryKey: ensuredPrimary(form) });

export function choosePrimary(form: EditorialForm, key: string): EditorialForm {
  return withPrimary({ ...form, primaryKey: key });
}

export function removeRow(form: EditorialForm, key: string): EditorialForm {
  const { [key]: _dropped, ...replacements } = form.replacements;
  const added = form.added.filter((resource) => resource.key !== key);
  const removedKeys = added.length === form.added.length && !form.removedKeys.includes(key) ? [...form.removedKeys, key] : form.removedKeys;
  return withPrimary({ ...form, added, removedKeys, replacements });
}

export function replaceFile(form: EditorialForm, key: string, file: UploadFile): EditorialForm {
  return { ...form, replacements: { ...form.replacements, [key]: file } };
}

// ---------------------------------------------------------------------------------------------
// Adding PDFs, media and links.

function takenKeys(form: EditorialForm): Set<string> {
  return new Set([
    ...form.stored.map((resource) => resource.key),
    ...(form.imported?.resources.map((resource) => resource.descriptor.id) ?? []),
    ...form.added.map((resource) => resource.key),
  ]);
}

/** `<kind>-<random UUID>`, drawn again while it names an existing resource. */
export function freshKey(kind: string, taken: ReadonlySet<string>, uuid: () => string): string {
  let key = `${kind}-${uuid()}`;
  while (taken.has(key)) key = `${kind}-${uuid()}`;
  return key;
}

/** The file name without its extension, runs of "_" and "-" read as spaces; the fallback when nothing is left. */
export function titleFromFileName(name: string, fallback: string): string {
  const last = name.split(/[\\/]/).pop() ?? name;
  const dot = last.lastIndexOf('.');
  const stem = dot > 0 ? last.slice(0, dot) : last;
  return stem.replace(/[_-]+/g, ' ').trim() || fallback;
}

const AUDIO_EXTENSIONS = new Set(['mp3', 'm4a', 'aac', 'wav', 'ogg', 'opus']);
const VIDEO_EXTENSIONS = new Set(['mp4', 'webm', 'mov', 'm4v']);

/** Audio or video by the file's type, else by its extension; null for anything else. */
export function mediaKind(file: { name: string; type: string }): 'audio' | 'video' | null {
  if (file.type.startsWith('audio/')) return 'audio';
  if (file.type.startsWith('video/')) return 'video';
  const extension = fileExtension(file.name);
  if (AUDIO_EXTENSIONS.has(extension)) return 'audio';
  if (VIDEO_EXTENSIONS.has(extension)) return 'video';
  return null;
}

function withAdded(form: EditorialForm, make: (taken: Set<string>) => AddedResource[]): EditorialForm {
  return withPrimary({ ...form, added: [...form.added, ...make(takenKeys(form))] });
}

export function addPdfs(form: EditorialForm, files: readonly UploadFile[], uuid: () => string): EditorialForm {
  return withAdded(form, (taken) =>
    files.map((file) => {
      const key = freshKey('pdf', taken, uuid);
      taken.add(key);
      return { key, kind: 'pdf', role: 'printable', title: titleFromFileName(file.name, PDF_FALLBACK_TITLE), file };
    }),
  );
}

/** The recognised audio and video files added; an error when none of the files is one. */
export function addMedia(form: EditorialForm, files: readonly UploadFile[], uuid: () => string): { form: EditorialForm; error: string } {
  const media = files.flatMap((file) => {
    const kind = mediaKind(file);
    return kind ? [{ file, kind }] : [];
  });
  if (media.length === 0) return { form, error: FORM_MESSAGES.noMedia };
  const next = withAdded(form, (taken) =>
    media.map(({ file, kind }) => {
      const key = freshKey(kind, taken, uuid);
      taken.add(key);
      return { key, kind, role: 'pronunciation_example', title: titleFromFileName(file.name, file.name), file };
    }),
  );
  return { form: next, error: '' };
}

/** What is wrong with a video address, '' when it is a web address. */
export function linkProblem(url: string): string {
  const trimmed = url.trim();
  if (!trimmed) return FORM_MESSAGES.linkRequired;
  try {
    const parsed = new URL(trimmed);
    return parsed.protocol === 'http:' || parsed.protocol === 'https:' ? '' : FORM_MESSAGES.linkInvalid;
  } catch {
    return FORM_MESSAGES.linkInvalid;
  }
}

export function addLink(form: EditorialForm, url: string, title: string, uuid: () => string): { form: EditorialForm; error: string } {
  const error = linkProblem(url);
  if (error) return { form, error };
  const next = withAdded(form, (taken) => [
    { key: freshKey('video', taken, uuid), kind: 'video', role: 'reference_video', title: title.trim() || BLANK_LINK_TITLE, url: url.trim() },
  ]);
  return { form: next, error: '' };
}

// ---------------------------------------------------------------------------------------------
// Importing a package into the form.

/** The question to ask before a package replaces the open content, or null when nothing needs asking. */
export function replaceQuestion(form: EditorialForm, result: PackageImportResult): string | null {
  if (!result.manifest || form.contentId === null) return null;
  if (comparePackage(result.manifest, form.currentKey) !== 'mismatch') return null;
  return FORM_MESSAGES.replaceQuestion(result.manifest.item.id || 'inconnu', packageIdOfKey(form.currentKey) ?? 'inconnu', form.title);
}

/** The reader document as it will be saved: a `.vome` keeps its image references, others get their images inlined. */
export async function documentToSave(result: PackageImportResult): Promise<StructuredDocument | null> {
  const record = result.structuredRecord;
  if (!record) return null;
  return result.manifest?.schema === VOME_SCHEMA ? documentForPublication(record) : documentWithInlineImages(record);
}

/** The form once a package is imported (its reader document as `documentToSave` gives it), or the reason it cannot be. */
export function withImport(
  form: EditorialForm,
  result: PackageImportResult,
  categories: readonly ContentCategory[],
  document: StructuredDocument | null,
): { form: EditorialForm; error: string } {
  const redefined = new Set(result.resources.map((resource) => resource.descriptor.id));
  const removedKeys = form.removedKeys.filter((key) => !redefined.has(key));
  const replacements = Object.fromEntries(Object.entries(form.replacements).filter(([key]) => !redefined.has(key)));
  const base: EditorialForm = { ...form, imported: result, document, removedKeys, replacements };
  const { manifest } = result;
  if (!manifest) {
    return {
      form: withPrimary({
        ...base,
        packageKey: result.structuredRecord?.id ?? form.packageKey,
        title: form.title.trim() ? form.title : (result.structuredRecord?.title ?? form.title),
        primaryKey: 'reader',
      }),
      error: '',
    };
  }
  const { item, release } = manifest;
  if (!categories.some((category) => category.id === item.category.id)) return { form, error: FORM_MESSAGES.unknownCategory(item.category.label, item.category.id) };
  const existing = form.contentId !== null;
  return {
    form: withPrimary({
      ...base,
      title: item.title,
      description: item.description,
      kind: item.category.id,
      downloadAllowed: item.offlinePolicy !== 'online_only',
      primaryKey: manifest.primaryResourceId,
      ...(existing
        ? { importance: release.kind === 'new' ? 'minor' : release.kind, updateNote: release.kind === 'new' ? '' : (release.note ?? '') }
        : { packageKey: packageKey(manifest, result.sourceFilename) }),
    }),
    error: '',
  };
}

// ---------------------------------------------------------------------------------------------
// Shared dependencies, notes and the draft to save.

export type DependencyStatus = 'available' | 'archived' | 'missing';

export interface CodeStatus {
  code: string;
  status: DependencyStatus;
}

export interface Dependencies {
  /** The check is under way (the shared lists are still loading). */
  checking: boolean;
  icons: CodeStatus[];
  images: CodeStatus[];
}

export const NO_DEPENDENCIES: Dependencies = { checking: false, icons: [], images: [] };

/** The icon and image codes the form's structured text needs. */
export function dependencyCodes(form: Pick<EditorialForm, 'imported' | 'document'>): { icons: string[]; images: string[] } {
  if (form.imported?.structuredRecord) return { icons: form.imported.sharedIconDependencies, images: form.imported.sharedImageDependencies };
  return form.document && isHtmlDocument(form.document) ? sharedAssetCodes(form.document) : { icons: [], images: [] };
}

export function codeStatuses(codes: readonly string[], assets: readonly { code: string; status: 'published' | 'archived' }[]): CodeStatus[] {
  return codes.map((code) => {
    const asset = assets.find((candidate) => candidate.code === code);
    return { code, status: asset === undefined ? 'missing' : asset.status === 'published' ? 'available' : 'archived' };
  });
}

export interface DependencySummary {
  headline: string;
  detail: string[];
  /** What to do, when some are missing or archived. */
  ask: string;
}

export function dependencySummary(statuses: readonly CodeStatus[], kind: 'icon' | 'image'): DependencySummary {
  const available = statuses.filter((entry) => entry.status === 'available').length;
  const problems = statuses.length - available;
  return {
    headline: kind === 'icon' ? `${statuses.length} icône(s) partagée(s)` : `${statuses.length} image(s) partagée(s)`,
    detail: problems === 0 ? ['Toutes disponibles'] : [`${available} disponible(s)`, `${problems} problème(s)`],
    ask:
      problems === 0
        ? ''
        : kind === 'icon'
          ? 'Ajoute ou restaure les icônes concernées dans « Icônes partagées » avant de publier.'
          : 'Ajoute ou restaure les images concernées dans « Images partagées » avant de publier.',
  };
}

/** The notes shown while they apply; publishing waits until there are none. */
export function validationNotes(form: EditorialForm, dependencies: Dependencies): string[] {
  const notes: string[] = [];
  if (!form.title.trim() || !form.kind.trim() || !form.description.trim()) notes.push(VALIDATION_NOTES.fields);
  const rows = formRows(form);
  if (rows.length === 0) notes.push(VALIDATION_NOTES.resources);
  else if (!ensuredPrimary(form)) notes.push(VALIDATION_NOTES.primary);
  if (dependencies.checking) notes.push(VALIDATION_NOTES.checking);
  if (dependencies.icons.some((entry) => entry.status !== 'available')) notes.push(VALIDATION_NOTES.icons);
  if (dependencies.images.some((entry) => entry.status !== 'available')) notes.push(VALIDATION_NOTES.images);
  if (isNewVersion(form) && !form.updateNote.trim()) notes.push(VALIDATION_NOTES.note);
  return notes;
}

/** Why the form cannot be saved, '' when it can. */
export function saveRefusal(form: EditorialForm, canEdit: boolean): string {
  if (!canEdit) return FORM_MESSAGES.cannotEdit;
  if (formRows(form).length === 0) return FORM_MESSAGES.noResourceToSave;
  if (!ensuredPrimary(form)) return FORM_MESSAGES.choosePrimary;
  return '';
}

/** The form's package key when it is a package's, else the current one, else one made from the draft id. */
export function keyToSend(form: Pick<EditorialForm, 'packageKey' | 'currentKey' | 'draftId'>): string {
  if (/^(vome|meline):/.test(form.packageKey)) return form.packageKey;
  return form.currentKey || `vome:${form.draftId}`;
}

/** A stored resource kept as it is: its link, or a reference to its stored file. */
export function keptSource(resource: EditorialResource): ResourceSource {
  return resource.locationType === 'external'
    ? { type: 'external', url: resource.externalUrl ?? '' }
    : { type: 'reference', storagePath: resource.storagePath ?? '', mimeType: resource.mimeType, sha256: resource.sha256, byteSize: resource.byteSize };
}

function packageFile(file: { name: string; type: string; data: Uint8Array }): UploadFile {
  return new File([file.data as Uint8Array<ArrayBuffer>], file.name, { type: file.type });
}

/**
 * The resources of the draft, in order: the current ones kept, carried over as stored files or
 * links; the package's; then those added in the form. Exactly the chosen primary is marked.
 */
export function resourcesToSave(form: EditorialForm): ResourceToSave[] {
  const rows = new Map(formRows(form).map((row) => [`${row.origin}:${row.key}`, row]));
  const primary = ensuredPrimary(form);
  const resources: Omit<ResourceToSave, 'isPrimary'>[] = [];
  const replaced = (key: string) => form.replacements[key];

  for (const resource of form.stored) {
    if (!rows.has(`stored:${resource.key}`)) continue;
    const file = replaced(resource.key);
    resources.push({
      key: resource.key,
      resourceId: resource.resourceId,
      kind: resource.kind,
      role: resource.role,
      title: resource.title,
      downloadAllowed: resource.downloadAllowed,
      source: file ? { type: 'file', file } : keptSource(resource),
    });
  }
  for (const { descriptor, file } of form.imported?.resources ?? []) {
    if (!rows.has(`package:${descriptor.id}`)) continue;
    const { location } = descriptor;
    const replacement = replaced(descriptor.id);
    const isReader = descriptor.kind === 'structured_text' && !file;
    resources.push({
      key: descriptor.id,
      resourceId: null,
      kind: descriptor.kind,
      role: descriptor.role,
      title: descriptor.title,
      downloadAllowed: descriptor.offlinePolicy ? descriptor.offlinePolicy !== 'online_only' : location.type === 'external' ? false : form.downloadAllowed,
      source: replacement
        ? { type: 'file', file: replacement }
        : location.type === 'external'
          ? { type: 'external', url: location.url }
          : isReader
            ? { type: 'document', document: form.document }
            : { type: 'file', file: packageFile(file!) },
    });
  }
  for (const added of form.added) {
    const replacement = replaced(added.key);
    const file = replacement ?? added.file;
    resources.push({
      key: added.key,
      resourceId: null,
      kind: added.kind,
      role: added.role,
      title: added.title,
      downloadAllowed: added.url === undefined && form.downloadAllowed,
      source: file ? { type: 'file', file } : { type: 'external', url: added.url ?? '' },
    });
  }
  const marked = resources.some((resource) => resource.key === primary) ? primary : (resources[0]?.key ?? '');
  return resources.map((resource) => ({ ...resource, isPrimary: resource.key === marked }));
}

export function draftToSave(form: EditorialForm): DraftToSave {
  const version = isNewVersion(form);
  return {
    draftId: form.draftId,
    expectedRevision: form.revision,
    contentId: form.contentId,
    title: form.title,
    description: form.description,
    kind: form.kind,
    sourceContentId: keyToSend(form),
    downloadAllowed: form.downloadAllowed,
    updateNote: version ? form.updateNote : '',
    updateImportance: version ? form.importance : 'new',
    resources: resourcesToSave(form),
    // Only a saved draft's own files may go once it no longer uses them; a publication's never do.
    previousResources: form.revision === null ? [] : form.stored,
  };
}

/** The form after a save: the saved draft's id, revision and resources; nothing left to upload. */
export function savedForm(form: EditorialForm, saved: EditorialDraft): EditorialForm {
  return {
    ...form,
    draftId: saved.id,
    revision: saved.revision,
    currentKey: saved.sourceContentId || form.currentKey,
    stored: saved.resources,
    removedKeys: [],
    imported: null,
    added: [],
    replacements: {},
    primaryKey: primaryOf(saved.resources) || form.primaryKey,
  };
}

// ---------------------------------------------------------------------------------------------
// Preview.

export type PreviewSubject =
  | { type: 'document'; document: StructuredDocument }
  | { type: 'primary'; text: string; link: string }
  | { type: 'none'; text: string };

export function previewSubject(form: EditorialForm): PreviewSubject {
  if (form.document) return { type: 'document', document: form.document };
  const primary = formRows(form).find((row) => row.key === ensuredPrimary(form));
  if (!primary) return { type: 'none', text: 'Aucune ressource n’est disponible pour la prévisualisation.' };
  return { type: 'primary', text: `${primary.title} sera la ressource principale de cet élément.`, link: primary.isLink ? primary.url : '' };
}

/** The stored structured text of a draft or publication, if it has one. */
export const storedStructuredText = (resources: readonly EditorialResource[]): EditorialResource | undefined =>
  resources.find((resource) => resource.kind === 'structured_text' && resource.locationType === 'storage');
