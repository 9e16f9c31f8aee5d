// What the visual editor's "Enregistrer" sends: the draft of the document it edits, built from the
// draft or publication it opened. Pure functions over plain data; the page's store uploads it
// through the same save as the content form.

import type { DraftToSave, ResourceToSave, UploadFile } from '../../library/backend/editorial';
import type { EditorialDraft, EditorialPublication, EditorialResource } from '../../library/backend/editorial-records';
import { keptSource, keyToSend, storedStructuredText } from './editorial-form';

export type EditSource = EditorialDraft | EditorialPublication;

export const EDITOR_IMAGE_ROLE = 'document_asset';
export const DEFAULT_READER_TITLE = 'Contenu du reader';
export const DEFAULT_EDITOR_NOTE = 'Modification du contenu depuis l’éditeur.';

export const isDraft = (source: EditSource): source is EditorialDraft => 'revision' in source;

/** The publication the edited document belongs to. */
const contentIdOf = (source: EditSource): string | null => (isDraft(source) ? source.contentId : source.id);

function carriedOver(resource: EditorialResource): Omit<ResourceToSave, 'isPrimary'> {
  const { key, resourceId, kind, role, title, downloadAllowed } = resource;
  return { key, resourceId, kind, role, title, downloadAllowed, source: keptSource(resource) };
}

/**
 * The source's resources with the edited document in place of its structured text, then the
 * images added in the editor that the document still shows (`images`: by key). The source's
 * primary resource stays primary when it is not an image; else the structured text is.
 */
export function editedResources(source: EditSource, document: unknown, images: ReadonlyMap<string, UploadFile>): ResourceToSave[] {
  const reader = storedStructuredText(source.resources);
  const resources: Omit<ResourceToSave, 'isPrimary'>[] = source.resources.map((resource) =>
    resource === reader ? { ...carriedOver(resource), title: resource.title.trim() || DEFAULT_READER_TITLE, source: { type: 'document', document } } : carriedOver(resource),
  );
  for (const [key, file] of images) {
    resources.push({ key, resourceId: null, kind: 'image', role: EDITOR_IMAGE_ROLE, title: file.name || key, downloadAllowed: source.downloadAllowed, source: { type: 'file', file } });
  }
  const primary = source.resources.find((resource) => resource.isPrimary && resource.kind !== 'image')?.key ?? reader?.key;
  return resources.map((resource) => ({ ...resource, isPrimary: resource.key === primary }));
}

/**
 * The draft an editor save sends: the opened draft's next revision, or a new draft (`newDraftId`)
 * of the opened publication. The draft's note and importance are kept, else the editor's note and
 * a minor update; a new-content importance becomes a minor update too.
 */
export function editedDraftToSave(source: EditSource, newDraftId: string, document: unknown, images: ReadonlyMap<string, UploadFile>): DraftToSave {
  const draft = isDraft(source) ? source : null;
  const draftId = draft?.id ?? newDraftId;
  return {
    draftId,
    expectedRevision: draft?.revision ?? null,
    contentId: contentIdOf(source),
    title: source.title,
    description: source.description,
    kind: source.kind,
    sourceContentId: keyToSend({ packageKey: '', currentKey: source.sourceContentId, draftId }),
    downloadAllowed: source.downloadAllowed,
    updateNote: draft?.updateNote.trim() ? draft.updateNote : DEFAULT_EDITOR_NOTE,
    updateImportance: !draft || draft.updateImportance === 'new' ? 'minor' : draft.updateImportance,
    resources: editedResources(source, document, images),
    // Only a draft's own files may go once it no longer uses them; a publication's never do.
    previousResources: draft?.resources ?? [],
  };
}
