// One opened reading, from "Chargement du texte…" to its parts: the options dialog when the reading has
// groups, the selections it keeps while the reading stays open (reopening the dialog starts from them),
// and the assembly, whose parts replace the shown ones only when it succeeds. An answer that arrives
// after a newer request is dropped.

import { computed, signal } from '@preact/signals';
import type { Selections } from '../content/option-groups';
import { messageOf, type Resolution } from './model/option-resolution';
import {
  assembleReading,
  prepareReading,
  readingPlan,
  resolveTarget,
  type AssembledReaderPart,
  type ReadingContext,
  type ReadingTarget,
} from './model/reading-opening';

/** `loading`: the text is being prepared; `options`: the dialog shows; `reading`: parts show; `failed`: `error` shows in place of the text. */
export type SessionPhase = 'loading' | 'options' | 'reading' | 'failed';

export function createReadingSession(target: ReadingTarget, context: () => ReadingContext) {
  const { title, scope } = readingPlan(target);
  const phase = signal<SessionPhase>('loading');
  const resolution = signal<Resolution | null>(null);
  const parts = signal<AssembledReaderPart[]>([]);
  const error = signal('');
  const busy = signal(false);
  /** The drawer offers "Options" when the reading has groups. */
  const hasOptions = computed(() => (resolution.value?.groups.length ?? 0) > 0);
  /** "Annuler" and the close button only make sense over parts already shown. */
  const canCancel = computed(() => parts.value.length > 0);
  let request = 0;

  async function assemble(selections: Selections, asked: number): Promise<void> {
    try {
      const reading = await assembleReading(target, { ...context(), selections });
      if (asked !== request) return;
      parts.value = reading.parts;
      error.value = '';
      phase.value = 'reading';
    } catch (failure) {
      if (asked !== request) return;
      error.value = messageOf(failure);
      phase.value = 'failed';
    }
  }

  async function open(): Promise<void> {
    const asked = ++request;
    phase.value = 'loading';
    parts.value = [];
    error.value = '';
    busy.value = true;
    try {
      const prepared = await prepareReading(target, context());
      if (asked !== request) return;
      resolution.value = prepared.resolution;
      if (prepared.needsOptions) phase.value = 'options';
      else await assemble(prepared.resolution.selections, asked);
    } catch (failure) {
      if (asked !== request) return;
      error.value = messageOf(failure);
      phase.value = 'failed';
    } finally {
      if (asked === request) busy.value = false;
    }
  }

  /** A control of the dialog changed: resolve again with the new selections. */
  async function choose(selections: Selections): Promise<void> {
    const asked = ++request;
    busy.value = true;
    try {
      const next = await resolveTarget(target, context(), selections);
      if (asked === request) resolution.value = next;
    } finally {
      if (asked === request) busy.value = false;
    }
  }

  /** "Commencer": assemble with the current selections; the dialog closes whatever the outcome. */
  async function start(): Promise<void> {
    const current = resolution.value;
    if (current === null || !current.canStart) return;
    const asked = ++request;
    busy.value = true;
    try {
      await assemble(current.selections, asked);
    } finally {
      if (asked === request) busy.value = false;
    }
  }

  function reopenOptions() {
    if (hasOptions.value) phase.value = 'options';
  }

  function cancelOptions() {
    if (canCancel.value) phase.value = error.value ? 'failed' : 'reading';
  }

  return { title, scope, phase, resolution, parts, error, busy, hasOptions, canCancel, open, choose, start, reopenOptions, cancelOptions };
}

export type ReadingSession = ReturnType<typeof createReadingSession>;
