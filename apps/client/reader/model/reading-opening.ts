// Opening a reading of a content, an official practice or a personal practice: what it is called, where
// its choices are kept, where its documents come from, which option groups it has, and, once the
// choices are made, its parts as the reader shows them.

import type { CompositionEntry, WorkingContentEntry } from '../../content/catalogue';
import type { OfficialPart } from '../../content/catalogue-build';
import { isHtmlDocument, validateDocument, type StructuredDocument } from '../../content/documents';
import type { Selections } from '../../content/option-groups';
import type { SharedIcon, SharedImage } from '../../content/shared-assets';
import type { PersonalComposition } from '../../content/personal-compositions';
import { renderBlockDocument, type AssetUrls } from './block-render';
import { prepareHtmlTemplate } from './html-document';
import { contentScope, personalPracticeScope, practiceScope } from './layers';
import { replaceMediaCueElements } from './media-cue-buttons';
import {
  ReadingFailure,
  resolveReading,
  type LoadedDocument,
  type ReadingLoader,
  type ReadingPractice,
  type ReadingRoot,
  type Resolution,
} from './option-resolution';
import { partAssetUrls, type ReaderPart } from './part-pipeline';
import { assembleReadingText, type DocumentRenderer } from './reading-assembly';
import { replaceSharedAssets } from './shared-assets-render';

export const DEFAULT_PERSONAL_PRACTICE_TITLE = 'Pratique personnelle';
export const LOADING_TEXT = 'Chargement du texte…';

export const OPENING_MESSAGES = {
  unknownContent: (id: string) => `Contenu introuvable : ${id}`,
  personalPdf: (title: string) => `Le PDF « ${title} » ne peut pas être inclus dans une pratique structurée.`,
  newerClient: 'Ce contenu nécessite une version plus récente d’Zodozi Quillore.',
  unavailable: (title: string, status: number) => `Le document « ${title} » est indisponible (${status}).`,
  invalid: (title: string, errors: readonly string[]) => `Le document « ${title} » est invalide : ${errors.join(' ')}`,
  empty: (title: string) => `Le contenu « ${title} » est vide.`,
  unknownPractice: 'absente du catalogue local',
} as const;

/**
 * What is read. A personal practice with an empty id is the composition not saved yet.
 */
export type ReadingTarget =
  | { type: 'content'; content: WorkingContentEntry }
  | { type: 'practice'; practice: CompositionEntry }
  | { type: 'personal_practice'; practice: PersonalComposition };

export interface FetchedDocument {
  ok: boolean;
  status: number;
  json(): Promise<unknown>;
}

export interface ReadingContext {
  /** The library as built: official contents and practices, cached official documents by `documentSourceId`. */
  official: Pick<OfficialPart, 'contents' | 'compositions' | 'documents'>;
  /** The personal library's contents and their documents (by `documentSourceId`, else content id). */
  personalContents?: readonly WorkingContentEntry[];
  personalDocuments?: ReadonlyMap<string, StructuredDocument>;
  /** The choices made in the options dialog; absent, the reading opens with its defaults. */
  selections?: Selections;
  sharedIcons?: readonly SharedIcon[];
  sharedImages?: readonly SharedImage[];
  personalImageUrls?: AssetUrls;
  /** Fetches a document from the program's own assets (the window's `fetch` in the reader). */
  fetchDocument(path: string): Promise<FetchedDocument>;
}

export interface ReadingPlan {
  title: string;
  /** The reading scope key: where the reading's settings are kept, and the id of its synthesised practice. */
  scope: string;
  contentIds: string[];
  officialPractice: CompositionEntry | null;
  root: ReadingRoot;
}

export function readingPlan(target: ReadingTarget): ReadingPlan {
  let plan: Omit<ReadingPlan, 'root'>;
  switch (target.type) {
    case 'content':
      plan = { title: target.content.title, scope: contentScope(target.content.id), contentIds: [target.content.id], officialPractice: null };
      break;
    case 'practice':
      plan = {
        title: target.practice.title,
        scope: practiceScope(target.practice.id),
        contentIds: target.practice.items.map((item) => item.contentId),
        officialPractice: target.practice,
      };
      break;
    case 'personal_practice':
      plan = {
        title: target.practice.title.trim() || DEFAULT_PERSONAL_PRACTICE_TITLE,
        scope: personalPracticeScope(target.practice.id.trim() || null),
        contentIds: target.practice.items.map((item) => item.contentId),
        officialPractice: null,
      };
  }
  // One content read on its own is its own root; anything else reads through the synthesised practice.
  const single = plan.contentIds.length === 1 && plan.officialPractice === null ? plan.contentIds[0] : undefined;
  return { ...plan, root: single !== undefined ? { kind: 'document', id: single } : { kind: 'practice', id: plan.scope } };
}

function contentsById(context: ReadingContext): Map<string, WorkingContentEntry> {
  const byId = new Map<string, WorkingContentEntry>();
  for (const content of context.official.contents) byId.set(content.id, content);
  // A personal content is listed first in the library, so it wins over an official one of the same id.
  for (const content of context.personalContents ?? []) byId.set(content.id, content);
  return byId;
}

function isEmptyDocument(document: StructuredDocument): boolean {
  if (isHtmlDocument(document)) return typeof document.bodyHtml !== 'string' || document.bodyHtml.trim() === '';
  return !Array.isArray(document.blocks) || document.blocks.length === 0;
}

/** Where the reading's documents and practices come from. */
export function readingLoader(plan: ReadingPlan, context: ReadingContext): ReadingLoader {
  const contents = contentsById(context);
  const { fetchDocument } = context;
  return {
    async loadDocument(id: string): Promise<LoadedDocument> {
      const content = contents.get(id);
      if (content === undefined) throw new ReadingFailure(OPENING_MESSAGES.unknownContent(id));
      const { title } = content;
      if (content.origin === 'personal' && content.resources.some((resource) => resource.kind === 'pdf')) {
        throw new ReadingFailure(OPENING_MESSAGES.personalPdf(title));
      }
      if (content.requiresNewerClient === true) throw new ReadingFailure(OPENING_MESSAGES.newerClient);
      const key = content.documentSourceId || content.id;
      let document = context.personalDocuments?.get(key) ?? context.official.documents.get(key);
      if (document === undefined) {
        const response = await fetchDocument(`/${content.documentPath}`);
        if (!response.ok) throw new ReadingFailure(OPENING_MESSAGES.unavailable(title, response.status));
        const value = await response.json();
        const checked = validateDocument(value);
        if (!checked.valid) throw new ReadingFailure(OPENING_MESSAGES.invalid(title, checked.errors));
        document = value as StructuredDocument;
      }
      if (isEmptyDocument(document)) throw new ReadingFailure(OPENING_MESSAGES.empty(title));
      return { id, title, document };
    },
    loadPractice(id: string): ReadingPractice {
      if (id === plan.scope) {
        return {
          id,
          title: plan.title,
          items: plan.contentIds,
          ...(plan.officialPractice?.optionGroups ? { optionGroups: plan.officialPractice.optionGroups } : {}),
        };
      }
      const found = context.official.compositions.find((composition) => composition.id === id);
      if (found === undefined) throw new ReadingFailure(OPENING_MESSAGES.unknownPractice);
      return {
        id: found.id,
        title: found.title,
        items: found.items.map((item) => item.contentId),
        ...(found.optionGroups ? { optionGroups: found.optionGroups } : {}),
      };
    },
  };
}

/** The reader's rendering of one document occurrence: ids prefixed, images, media cues and shared assets resolved. */
export function readingRenderer(context: ReadingContext): DocumentRenderer {
  const contents = contentsById(context);
  return (loaded, prefix) => {
    const content = contents.get(loaded.id);
    const assets = content ? partAssetUrls(content, context.personalImageUrls) : new Map<string, string>(context.personalImageUrls ?? []);
    if (!isHtmlDocument(loaded.document)) return renderBlockDocument(loaded.document, assets, prefix);
    const template = prepareHtmlTemplate(typeof loaded.document.bodyHtml === 'string' ? loaded.document.bodyHtml : '', assets, prefix);
    if (content) replaceMediaCueElements(template.content, content.resources);
    replaceSharedAssets(template.content, context.sharedIcons ?? [], context.sharedImages ?? []);
    return template.innerHTML;
  };
}

export interface PreparedReading {
  title: string;
  scope: string;
  resolution: Resolution;
  /** The options dialog shows before the text when the reading has groups. */
  needsOptions: boolean;
}

/** The resolution of a reading with `selections`, errors included, as the options dialog shows it. */
export function resolveTarget(target: ReadingTarget, context: ReadingContext, selections: Selections = {}): Promise<Resolution> {
  const plan = readingPlan(target);
  return resolveReading(plan.root, readingLoader(plan, context), selections);
}

/**
 * Resolves a reading with `selections` (none when it opens). Merge errors, and a root that cannot be
 * read at all, stop the opening: they are thrown as one message.
 */
export async function prepareReading(target: ReadingTarget, context: ReadingContext, selections: Selections = {}): Promise<PreparedReading> {
  const plan = readingPlan(target);
  const resolution = await resolveTarget(target, context, selections);
  if (resolution.groupErrors.length > 0) throw new ReadingFailure(resolution.groupErrors.join(' '));
  return { title: plan.title, scope: plan.scope, resolution, needsOptions: resolution.groups.length > 0 };
}

/** A part the reader shows as it was assembled. */
export interface AssembledReaderPart extends ReaderPart {
  document: StructuredDocument;
  resolvedHtml: string;
  occurrenceId: string;
}

export interface AssembledReading {
  title: string;
  scope: string;
  parts: AssembledReaderPart[];
}

/**
 * The parts of a reading with the choices of `context.selections`, else with its defaults (a reading
 * without groups). Any failure is thrown as its message; no partial reading is returned.
 */
export async function assembleReading(target: ReadingTarget, context: ReadingContext): Promise<AssembledReading> {
  const plan = readingPlan(target);
  const selections = context.selections ?? (await prepareReading(target, context)).resolution.selections;
  const assembly = await assembleReadingText(plan.root, readingLoader(plan, context), selections, readingRenderer(context));
  if (assembly.error !== null) throw new ReadingFailure(assembly.error);
  const contents = contentsById(context);
  const parts = assembly.parts.map((part): AssembledReaderPart => {
    // The loader only answers for library contents, so every part's content is there.
    const content = contents.get(part.sourceContentId) as WorkingContentEntry;
    return { content, document: part.document, resolvedHtml: part.html, occurrenceId: part.occurrenceId };
  });
  return { title: plan.title, scope: plan.scope, parts };
}
