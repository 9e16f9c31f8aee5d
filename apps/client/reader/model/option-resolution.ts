// Which option groups a reading has and which choices can be taken. A reading is a tree: a practice
// holds documents, and a selected conditional element of a document may splice in another document or
// practice, which may declare groups of its own. The tree is walked with given selections, so a choice
// that reveals a group changes the groups, which is why resolution repeats until they settle.
// Pure: documents are examined with the tokenizer, not a DOM.

import { isHtmlDocument, type StructuredDocument } from '../../content/documents';
import { tokenizeHtml } from '../../content/html-tokens';
import {
  defaultSelections,
  mergeOptionGroupDeclarations,
  normaliseSelections,
  type OptionChoice,
  type OptionGroup,
  type Selections,
} from '../../content/option-groups';

/** A practice as a reading uses it; only an official practice carries groups. */
export interface ReadingPractice {
  /** Its reading scope key for the practice being read, its own id for an included one. */
  id: string;
  title: string;
  items: string[];
  optionGroups?: OptionGroup[];
}

export interface LoadedDocument {
  id: string;
  title: string;
  document: StructuredDocument;
}

/** Either answer may be immediate or awaited; a failure is a thrown Error whose message is shown. */
export interface ReadingLoader {
  loadDocument(id: string): LoadedDocument | Promise<LoadedDocument>;
  loadPractice(id: string): ReadingPractice | Promise<ReadingPractice>;
}

export type ReadingRoot = { kind: 'document'; id: string } | { kind: 'practice'; id: string };

export const MAX_INCLUSION_DEPTH = 32;
export const CONDITION_ATTRIBUTE = 'data-vm-condition-choice';
export const INCLUDE_ATTRIBUTE = 'data-vm-include';
export const INCLUDE_ID_ATTRIBUTE = 'data-vm-include-id';

export type InclusionKind = 'local' | 'document' | 'practice';

export const depthMessage = (): string => `Profondeur maximale d’inclusion atteinte (${MAX_INCLUSION_DEPTH}).`;
export const cycleMessage = (loop: readonly string[]): string => `Cycle d’inclusion détecté : ${loop.join(' → ')}.`;
export const missingDocumentMessage = (id: string, message: string): string => `Document requis manquant « ${id} » : ${message}`;
export const missingPracticeMessage = (id: string, message: string): string => `Pratique requise manquante « ${id} » : ${message}`;
export const missingTargetMessage = (kind: string, choice: string): string => `Insertion ${kind} sans ID cible pour le choix « ${choice} ».`;

/** A failure that ends a walk or an assembly; its message is shown as it is. */
export class ReadingFailure extends Error {
  override readonly name = 'ReadingFailure';
}

export const messageOf = (failure: unknown): string =>
  failure instanceof Error ? failure.message : typeof failure === 'string' ? failure : String(failure);

export function inclusionKind(value: string | null | undefined): InclusionKind {
  return value === 'document' || value === 'practice' ? value : 'local';
}

/** Wraps a loader so that each id is asked for once, failures included, for as long as the wrapper lives. */
export function memoisingLoader(loader: ReadingLoader): ReadingLoader {
  const documents = new Map<string, Promise<LoadedDocument>>();
  const practices = new Map<string, Promise<ReadingPractice>>();
  const once = <T>(cache: Map<string, Promise<T>>, id: string, load: () => T | Promise<T>): Promise<T> => {
    let answer = cache.get(id);
    if (answer === undefined) {
      try {
        answer = Promise.resolve(load());
      } catch (failure) {
        answer = Promise.reject(failure);
      }
      // Kept rejected on purpose: a missing document stays missing for the whole resolution.
      answer.catch(() => undefined);
      cache.set(id, answer);
    }
    return answer;
  };
  return {
    loadDocument: (id) => once(documents, id, () => loader.loadDocument(id)),
    loadPractice: (id) => once(practices, id, () => loader.loadPractice(id)),
  };
}

/** A document the reading needs; its absence fails the reading with the document's name. */
export async function requireDocument(loader: ReadingLoader, id: string): Promise<LoadedDocument> {
  try {
    return await loader.loadDocument(id);
  } catch (failure) {
    throw new ReadingFailure(missingDocumentMessage(id, messageOf(failure)));
  }
}

/** A practice the reading needs; its absence fails the reading with the practice's name. */
export async function requirePractice(loader: ReadingLoader, id: string): Promise<ReadingPractice> {
  try {
    return await loader.loadPractice(id);
  } catch (failure) {
    throw new ReadingFailure(missingPracticeMessage(id, messageOf(failure)));
  }
}

/**
 * Refuses a node too deep or already on the path. `path` holds the keys from the root to the parent;
 * the loop named by a cycle runs from the first occurrence of the key to the key again.
 */
export function checkInclusion(key: string, path: readonly string[], depth: number): void {
  if (depth >= MAX_INCLUSION_DEPTH) throw new ReadingFailure(depthMessage());
  const first = path.indexOf(key);
  if (first >= 0) throw new ReadingFailure(cycleMessage([...path.slice(first), key]));
}

export interface ConditionalElement {
  choice: string;
  kind: InclusionKind;
  /** Trimmed; empty when absent. */
  targetId: string;
}

/** The conditional elements of an HTML body, in document order. */
export function conditionalElements(bodyHtml: string): ConditionalElement[] {
  const found: ConditionalElement[] = [];
  for (const token of tokenizeHtml(bodyHtml)) {
    if (token.kind !== 'start') continue;
    const choice = token.attributes[CONDITION_ATTRIBUTE];
    if (choice === undefined) continue;
    found.push({
      choice: choice.trim(),
      kind: inclusionKind(token.attributes[INCLUDE_ATTRIBUTE]?.trim()),
      targetId: (token.attributes[INCLUDE_ID_ATTRIBUTE] ?? '').trim(),
    });
  }
  return found;
}

// Resolution walks the same documents once per choice; their bodies do not change, so each is scanned once.
const scanned = new WeakMap<object, ConditionalElement[]>();

function documentConditions(document: { bodyHtml: string }): ConditionalElement[] {
  let found = scanned.get(document);
  if (found === undefined) {
    found = conditionalElements(document.bodyHtml);
    scanned.set(document, found);
  }
  return found;
}

/** Every choice id named by a selection, whatever its group. */
export function selectedChoiceIds(selections: Selections): Set<string> {
  const chosen = new Set<string>();
  for (const ids of Object.values(selections)) if (Array.isArray(ids)) for (const id of ids) chosen.add(id);
  return chosen;
}

export interface WalkResult {
  /** Every declaration met, in the order met. */
  declarations: OptionGroup[][];
  /** Distinct messages, each attributed to the choice whose inclusion raised it. */
  errors: string[];
  errorsByChoice: Map<string, string[]>;
  /** Set when the root itself could not be walked. */
  failure: string | null;
}

function addDistinct(list: string[], messages: readonly string[]): void {
  for (const message of messages) if (!list.includes(message)) list.push(message);
}

/** Walks a reading with `selections`, collecting the groups it declares and what each selected inclusion costs. */
export async function walkReading(root: ReadingRoot, loader: ReadingLoader, selections: Selections): Promise<WalkResult> {
  const declarations: OptionGroup[][] = [];
  const errorsByChoice = new Map<string, string[]>();
  const chosen = selectedChoiceIds(selections);
  const attribute = (choice: string, messages: readonly string[]): void => {
    const list = errorsByChoice.get(choice) ?? [];
    addDistinct(list, messages);
    errorsByChoice.set(choice, list);
  };

  async function walkPractice(id: string, path: readonly string[], depth: number): Promise<string[]> {
    const key = `practice:${id}`;
    checkInclusion(key, path, depth);
    const practice = await requirePractice(loader, id);
    if (Array.isArray(practice.optionGroups)) declarations.push(practice.optionGroups);
    const errors: string[] = [];
    for (const item of practice.items) addDistinct(errors, await walkDocument(item, [...path, key], depth + 1));
    return errors;
  }

  async function walkDocument(id: string, path: readonly string[], depth: number): Promise<string[]> {
    const key = `document:${id}`;
    checkInclusion(key, path, depth);
    const { document } = await requireDocument(loader, id);
    if (Array.isArray(document.optionGroups)) declarations.push(document.optionGroups);
    const errors: string[] = [];
    if (!isHtmlDocument(document) || typeof document.bodyHtml !== 'string') return errors;
    for (const element of documentConditions(document)) {
      if (element.kind === 'local' || !chosen.has(element.choice)) continue;
      let found: string[];
      if (element.targetId === '') {
        found = [missingTargetMessage(element.kind, element.choice)];
      } else {
        try {
          const inner = [...path, key];
          found = element.kind === 'document'
            ? await walkDocument(element.targetId, inner, depth + 1)
            : await walkPractice(element.targetId, inner, depth + 1);
        } catch (failure) {
          found = [messageOf(failure)];
        }
      }
      attribute(element.choice, found);
      addDistinct(errors, found);
    }
    return errors;
  }

  try {
    const errors = root.kind === 'practice' ? await walkPractice(root.id, [], 0) : await walkDocument(root.id, [], 0);
    return { declarations, errors, errorsByChoice, failure: null };
  } catch (failure) {
    return { declarations, errors: [], errorsByChoice, failure: messageOf(failure) };
  }
}

export interface ChoiceAvailability {
  available: boolean;
  reasons: string[];
}

export interface Resolution {
  groups: OptionGroup[];
  selections: Selections;
  /** Incompatible declarations, and the reading's own failure when its root cannot be walked. */
  groupErrors: string[];
  /** What normalising the current selections reports. */
  validationErrors: string[];
  /** By choice id. */
  availability: Record<string, ChoiceAvailability>;
  canStart: boolean;
}

export const MAX_RESOLUTION_ROUNDS = 32;

/** A group's choices; a declaration read from a cache or a personal file may lack the list. */
export function groupChoices(group: OptionGroup): OptionChoice[] {
  return Array.isArray(group.choices) ? group.choices.filter((choice) => typeof choice === 'object' && choice !== null) : [];
}

const groupIds = (groups: readonly OptionGroup[]): string => JSON.stringify(groups.map((group) => group.id));

/** `selections` with `choice` of `group` taken: added for a `many` group, alone otherwise. */
export function withChoice(selections: Selections, group: OptionGroup, choice: string): Selections {
  const current = selections[group.id] ?? [];
  const next = group.cardinality === 'many' ? (current.includes(choice) ? current : [...current, choice]) : [choice];
  return { ...selections, [group.id]: next };
}

/** The groups of a reading, its selections from `initial` (else the defaults), and what each choice would cost. */
export async function resolveReading(root: ReadingRoot, source: ReadingLoader, initial: Selections = {}): Promise<Resolution> {
  const loader = memoisingLoader(source);
  const first = await walkReading(root, loader, initial);
  let merged = mergeOptionGroupDeclarations(first.declarations);
  let groups = merged.groups;
  const groupErrors = [...merged.errors];
  if (first.failure !== null) groupErrors.push(first.failure);
  const defaults = defaultSelections(groups);
  const start: Selections = {};
  for (const group of groups) start[group.id] = Object.hasOwn(initial, group.id) ? (initial[group.id] ?? []) : (defaults[group.id] ?? []);
  let normalised = normaliseSelections(groups, start);
  let selections = normalised.selections;

  for (let round = 0; round < MAX_RESOLUTION_ROUNDS; round += 1) {
    const walk = await walkReading(root, loader, selections);
    merged = mergeOptionGroupDeclarations(walk.declarations);
    const settled = groupIds(merged.groups) === groupIds(groups);
    groups = merged.groups;
    addDistinct(groupErrors, merged.errors);
    if (settled) {
      normalised = normaliseSelections(groups, selections);
      selections = normalised.selections;
      break;
    }
    normalised = normaliseSelections(groups, { ...defaultSelections(groups), ...selections });
    selections = normalised.selections;
  }

  const availability: Record<string, ChoiceAvailability> = {};
  for (const group of groups) {
    for (const choice of groupChoices(group)) {
      const walk = await walkReading(root, loader, withChoice(selections, group, choice.id));
      const reasons = walk.failure !== null ? [walk.failure] : (walk.errorsByChoice.get(choice.id) ?? []);
      availability[choice.id] = { available: reasons.length === 0, reasons };
    }
  }

  const chosen = selectedChoiceIds(selections);
  const blockedGroup = hasBlockedRequiredGroup({ groups, availability });
  const blockedChoice = [...chosen].some((id) => availability[id]?.available === false);
  return {
    groups,
    selections,
    groupErrors,
    validationErrors: normalised.errors,
    availability,
    canStart: groupErrors.length === 0 && normalised.errors.length === 0 && !blockedGroup && !blockedChoice,
  };
}

/** Whether some `exactly_one` group offers no choice that can be taken. */
export function hasBlockedRequiredGroup(resolution: Pick<Resolution, 'groups' | 'availability'>): boolean {
  return resolution.groups.some(
    (group) => group.cardinality === 'exactly_one' && groupChoices(group).every((choice) => resolution.availability[choice.id]?.available === false),
  );
}
