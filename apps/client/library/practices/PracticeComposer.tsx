import { useRef } from 'preact/hooks';
import type { WorkingContentEntry } from '../../content/catalogue';
import type { Composer } from './composer';
import {
  compositionStatus,
  CONTENT_DRAG_TYPE,
  itemLabel,
  moveItem,
  moveTo,
  PRACTICE_DRAG_TYPE,
  problemSummary,
  readDroppedEntry,
  removeItem,
  touchDragStarted,
} from './composition-rules';
import './composer.css';

/** Moving a part inside the list with a mouse. */
const PART_DRAG_TYPE = 'application/x-vorameline-composition-part';

interface PointerDrag {
  pointerId: number;
  itemId: string;
  startY: number;
  started: boolean;
}

/** The composition being edited, beside the library: its name, its parts in order, and what can be done with it. */
export function PracticeComposer({ composer, contents }: { composer: Composer; contents: readonly WorkingContentEntry[] }) {
  const draft = composer.draft.value;
  const pointer = useRef<PointerDrag | null>(null);
  if (draft === null) return null;

  const status = compositionStatus(draft.items, contents);
  const summary = problemSummary(draft.items, contents);
  const moveToIndex = (itemId: string, index: number) => {
    const from = draft.items.findIndex((item) => item.id === itemId);
    if (from >= 0 && from !== index) composer.update({ ...draft, items: moveTo(draft.items, from, index) });
  };
  const indexOfTarget = (target: EventTarget | Element | null): number => {
    const element = target instanceof Element ? target.closest('[data-composition-item-id]') : null;
    const id = element?.getAttribute('data-composition-item-id');
    return id ? draft.items.findIndex((item) => item.id === id) : -1;
  };

  const dragOver = (event: DragEvent) => {
    const types = [...(event.dataTransfer?.types ?? [])];
    if (types.includes(CONTENT_DRAG_TYPE) || types.includes(PRACTICE_DRAG_TYPE) || types.includes(PART_DRAG_TYPE)) event.preventDefault();
  };
  const dropped = (event: DragEvent) => {
    const data = event.dataTransfer;
    if (!data) return;
    event.preventDefault();
    const partId = data.getData(PART_DRAG_TYPE);
    if (partId) {
      const index = indexOfTarget(event.target);
      moveToIndex(partId, index < 0 ? draft.items.length - 1 : index);
      return;
    }
    const entry = readDroppedEntry((type) => data.getData(type));
    if (entry) composer.drop(entry);
  };

  // Touch and pen: a press becomes a drag after a short vertical movement, and lands on the part under the pointer.
  const pointerDown = (event: PointerEvent, itemId: string) => {
    if (event.pointerType === 'mouse') return;
    pointer.current = { pointerId: event.pointerId, itemId, startY: event.clientY, started: false };
  };
  const pointerMove = (event: PointerEvent) => {
    const drag = pointer.current;
    if (drag === null || drag.pointerId !== event.pointerId) return;
    if (!drag.started && touchDragStarted(drag.startY, event.clientY)) drag.started = true;
    if (drag.started) event.preventDefault();
  };
  const pointerUp = (event: PointerEvent) => {
    const drag = pointer.current;
    pointer.current = null;
    if (drag === null || !drag.started || drag.pointerId !== event.pointerId) return;
    const index = indexOfTarget(globalThis.document.elementFromPoint(event.clientX, event.clientY));
    if (index >= 0) moveToIndex(drag.itemId, index);
  };

  return (
    <aside class="practice-composer" aria-label="Pratique courante" onDragOver={dragOver} onDrop={dropped}>
      <header>
        <label>
          Nom de la pratique
          <input type="text" value={draft.title} onInput={(e) => composer.update({ ...draft, title: e.currentTarget.value })} />
        </label>
        <button type="button" onClick={() => composer.close()}>
          Fermer
        </button>
      </header>
      {summary && <p class="composer-problems">{summary}</p>}
      <ol class="composer-parts" onPointerMove={pointerMove} onPointerUp={pointerUp} onPointerCancel={() => (pointer.current = null)}>
        {draft.items.map((item, index) => {
          const missing = status.missing.includes(item);
          const incompatible = status.incompatible.includes(item);
          return (
            <li
              key={item.id}
              data-composition-item-id={item.id}
              class={missing ? 'missing' : incompatible ? 'incompatible' : undefined}
              draggable
              onDragStart={(event) => event.dataTransfer?.setData(PART_DRAG_TYPE, item.id)}
              onPointerDown={(event) => pointerDown(event, item.id)}
            >
              <span class="composer-part-label">{itemLabel(item, contents)}</span>
              <button type="button" disabled={index === 0} onClick={() => composer.update(moveItem(draft, item.id, -1))}>
                Monter
              </button>
              <button type="button" disabled={index === draft.items.length - 1} onClick={() => composer.update(moveItem(draft, item.id, 1))}>
                Descendre
              </button>
              <button type="button" onClick={() => composer.update(removeItem(draft, item.id))}>
                Retirer
              </button>
            </li>
          );
        })}
      </ol>
      <footer>
        <button type="button" onClick={() => composer.readDraft()}>
          Lire
        </button>
        <button type="button" class="primary" onClick={() => void composer.save()}>
          Enregistrer
        </button>
        {draft.id !== null && (
          <button type="button" class="danger" onClick={() => void composer.remove(draft.id as string)}>
            Supprimer
          </button>
        )}
      </footer>
    </aside>
  );
}
