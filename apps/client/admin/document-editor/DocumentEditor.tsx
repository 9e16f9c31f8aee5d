// The editing surface: a toolbar, the document (marked, clickable) or its preview, and an inspector
// for the selected element. Every change goes through the session; this file only draws it.

import type { ComponentChildren } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import type { HtmlDocument } from '../../content/documents';
import { SEMANTIC_TYPES, TEXT_SIZES, ALIGNMENTS, SPACINGS, type Edge } from '../../content/document-editor/text-blocks';
import { SIZE_PRESETS } from '../../content/document-editor/images';
import { AUTO_ADJUST_LABEL, MERGED_CELLS_MESSAGE, MERGED_CELLS_TITLE, TWO_COLUMN_PRESETS, type WidthUnit } from '../../content/document-editor/tables';
import type { SelectionRecord } from '../../content/document-editor/selection';
import type { Operation } from '../../content/document-editor/operations';
import type { DocumentEditorSession } from './document-editor-session';
import { ConditionalPassages } from './ConditionalPassages';
import './document-editor.css';

export interface DocumentEditorProps {
  session: DocumentEditorSession;
  /** The document as the reader shows it, without editor marks. */
  renderPreview(document: HtmlDocument): ComponentChildren;
}

function Choice<T extends string>({ label, value, choices, onChoose }: { label: string; value: T; choices: readonly T[]; onChoose: (value: T) => void }) {
  return (
    <label class="document-editor-field">
      {label}
      <select value={value} onChange={(e) => onChoose(e.currentTarget.value as T)}>
        {choices.map((choice) => (
          <option key={choice} value={choice}>
            {choice}
          </option>
        ))}
      </select>
    </label>
  );
}

function ImageFile({ label, onPick }: { label: string; onPick: (file: File) => void }) {
  return (
    <label class="document-editor-field">
      {label}
      <input
        type="file"
        accept="image/png,image/jpeg,image/webp"
        onChange={(e) => {
          const file = e.currentTarget.files?.[0];
          if (file !== undefined) onPick(file);
          e.currentTarget.value = '';
        }}
      />
    </label>
  );
}

/** A code field with one button per kind of shared asset. */
function AssetCodes({ apply, verb }: { apply: (kind: 'shared-image' | 'shared-icon', code: string) => void; verb: string }) {
  const pick = (event: MouseEvent, kind: 'shared-image' | 'shared-icon') => {
    const code = (event.currentTarget as Element).parentElement?.querySelector<HTMLInputElement>('input[name="asset-code"]')?.value.trim() ?? '';
    if (code !== '') apply(kind, code);
  };
  return (
    <p class="document-editor-assets">
      <input name="asset-code" aria-label="Code" placeholder="Code" />
      <button type="button" onClick={(e) => pick(e, 'shared-image')}>
        {verb} une image partagée
      </button>
      <button type="button" onClick={(e) => pick(e, 'shared-icon')}>
        {verb} une icône partagée
      </button>
    </p>
  );
}

const numberOf = (input: HTMLInputElement) => Number(input.value);

function KindFields({ record, apply, session }: { record: SelectionRecord; apply: (operation: Operation) => void; session: DocumentEditorSession }) {
  switch (record.kind) {
    case 'text':
      return (
        <>
          <label class="document-editor-field">
            Texte (HTML)
            <textarea value={record.html} onChange={(e) => apply({ op: 'edit-text', html: e.currentTarget.value })} />
          </label>
          <Choice label="Type" value={record.semanticType} choices={SEMANTIC_TYPES} onChoose={(type) => apply({ op: 'semantic-type', type })} />
          <Choice label="Taille" value={record.textSize} choices={TEXT_SIZES} onChoose={(size) => apply({ op: 'text-size', size })} />
          <Choice label="Alignement" value={record.alignment} choices={ALIGNMENTS} onChoose={(alignment) => apply({ op: 'text-alignment', alignment })} />
          <Choice label="Niveau" value="normal" choices={['normal', 'document', '1', '2', '3'] as const} onChoose={(level) => apply({ op: 'heading-level', level })} />
        </>
      );
    case 'heading':
      return (
        <>
          {record.html !== null && (
            <label class="document-editor-field">
              Titre (HTML)
              <textarea value={record.html} onChange={(e) => apply({ op: 'edit-text', html: e.currentTarget.value })} />
            </label>
          )}
          {record.parts.map((part) => (
            <label key={part.id} class="document-editor-field">
              {part.layer || part.id}
              <textarea value={part.html} onChange={(e) => apply({ op: 'edit-text', html: e.currentTarget.value, partId: part.id })} />
            </label>
          ))}
          <Choice label="Niveau" value={record.level} choices={['document', '1', '2', '3', 'normal'] as const} onChoose={(level) => apply({ op: 'heading-level', level })} />
        </>
      );
    case 'image':
      return (
        <>
          <Choice label="Taille" value={(record.size ?? 'custom') as (typeof SIZE_PRESETS)[number]} choices={SIZE_PRESETS} onChoose={(preset) => apply({ op: 'size-preset', preset })} />
          {record.source !== 'shared-icon' && (
            <Choice label="Alignement" value={record.alignment} choices={ALIGNMENTS} onChoose={(alignment) => apply({ op: 'image-alignment', alignment })} />
          )}
          {record.alt !== null && (
            <label class="document-editor-field">
              Texte alternatif
              <input value={record.alt} onChange={(e) => apply({ op: 'alt-text', text: e.currentTarget.value })} />
            </label>
          )}
          {record.position !== null && (
            <Choice label="Position" value={record.position} choices={['inline', 'block'] as const} onChoose={(position) => apply({ op: 'position', position })} />
          )}
          <AssetCodes apply={(kind, code) => apply({ op: 'shared-asset', kind, code })} verb="Remplacer par" />
          <ImageFile label="Remplacer par un fichier" onPick={(file) => session.addImageFile(file, 'replace')} />
          <button type="button" onClick={() => apply({ op: 'remove-image' })}>
            Retirer l’image
          </button>
        </>
      );
    case 'table': {
      const copied = session.state.value.copiedLayout;
      return (
        <>
          <label class="document-editor-field">
            Largeur
            <input type="number" value={record.width} onChange={(e) => apply({ op: 'table-width', width: numberOf(e.currentTarget), unit: record.unit })} />
          </label>
          <Choice label="Unité" value={record.unit} choices={['%', 'px'] as const} onChoose={(unit: WidthUnit) => apply({ op: 'table-width', width: record.width, unit })} />
          <Choice label="Alignement" value={record.alignment} choices={['left', 'center', 'right'] as const} onChoose={(alignment) => apply({ op: 'table-alignment', alignment })} />
          <label class="document-editor-check">
            <input type="checkbox" name="auto-adjust" defaultChecked />
            {AUTO_ADJUST_LABEL}
          </label>
          {record.columns.map((column) => (
            <label key={column.index} class="document-editor-field">
              {column.label}
              <input
                type="number"
                value={column.width?.width ?? ''}
                onChange={(e) => {
                  const autoAdjust = e.currentTarget.closest('.document-editor-inspector')?.querySelector<HTMLInputElement>('[name="auto-adjust"]')?.checked ?? false;
                  apply({ op: 'column-width', index: column.index, width: numberOf(e.currentTarget), unit: column.width?.unit ?? '%', autoAdjust });
                }}
              />
            </label>
          ))}
          {record.columnCount === 2 &&
            TWO_COLUMN_PRESETS.map((widths) => (
              <button key={widths.join('/')} type="button" onClick={() => apply({ op: 'column-preset', widths })}>
                {widths.join(' / ')}
              </button>
            ))}
          <button type="button" onClick={() => session.copyLayout({ width: record.width, unit: record.unit, align: record.alignment, columns: record.columns.map((column) => column.width) })}>
            Copier la disposition
          </button>
          <button type="button" disabled={copied === null} onClick={() => copied !== null && apply({ op: 'paste-layout', layout: copied })}>
            Coller la disposition
          </button>
          {record.mergedCells ? (
            <p class="document-editor-warning">
              <strong>{MERGED_CELLS_TITLE}</strong> {MERGED_CELLS_MESSAGE}
            </p>
          ) : (
            <p>
              <button type="button" onClick={() => apply({ op: 'table-structure', change: 'insert-row', index: record.rows - 1 })}>
                Ajouter une ligne
              </button>
              <button type="button" onClick={() => apply({ op: 'table-structure', change: 'insert-column', index: record.columnCount - 1 })}>
                Ajouter une colonne
              </button>
              <button type="button" disabled={record.rows <= 1} onClick={() => apply({ op: 'table-structure', change: 'delete-row', index: record.rows - 1 })}>
                Supprimer la dernière ligne
              </button>
              <button type="button" disabled={record.columnCount <= 1} onClick={() => apply({ op: 'table-structure', change: 'delete-column', index: record.columnCount - 1 })}>
                Supprimer la dernière colonne
              </button>
            </p>
          )}
        </>
      );
    }
    case 'cell':
      return (
        <>
          <Choice label="Alignement" value={record.alignment as 'left'} choices={['left', 'center', 'right'] as const} onChoose={(value) => apply({ op: 'cell', setting: { name: 'align', value } })} />
          <Choice label="Alignement vertical" value={record.verticalAlignment as 'top'} choices={['top', 'middle', 'bottom'] as const} onChoose={(value) => apply({ op: 'cell', setting: { name: 'valign', value } })} />
          <Choice label="Fond" value={record.background as 'none'} choices={['none', 'muted', 'accent'] as const} onChoose={(value) => apply({ op: 'cell', setting: { name: 'background', value } })} />
          <Choice label="Marges" value={record.padding as 'normal'} choices={['compact', 'normal', 'wide'] as const} onChoose={(value) => apply({ op: 'cell', setting: { name: 'padding', value } })} />
        </>
      );
  }
}

function Inspector({ session }: { session: DocumentEditorSession }) {
  const record = session.record.value;
  if (record === null) return <aside class="document-editor-inspector">Clique sur un bloc pour le modifier.</aside>;
  const apply = session.apply;
  const spacing = record.spacing;
  return (
    <aside class="document-editor-inspector">
      <h3>{record.label}</h3>
      <KindFields record={record} apply={apply} session={session} />
      {spacing !== undefined &&
        (['before', 'after'] as const).map((edge: Edge) => (
          <Choice
            key={edge}
            label={edge === 'before' ? 'Espace avant' : 'Espace après'}
            value={spacing[edge] as 'auto'}
            choices={SPACINGS}
            onChoose={(value) => apply({ op: 'spacing', edge, spacing: value })}
          />
        ))}
      <p class="document-editor-actions">
        {record.canInsertAfter && (
          <>
            <button type="button" onClick={() => apply({ op: 'insert', block: { type: 'paragraph' } })}>
              Ajouter un paragraphe
            </button>
            <button type="button" onClick={() => apply({ op: 'insert', block: { type: 'heading', level: '2' } })}>
              Ajouter un titre
            </button>
            <button type="button" onClick={() => apply({ op: 'insert', block: { type: 'table' } })}>
              Ajouter un tableau
            </button>
            <ImageFile label="Ajouter une image" onPick={(file) => session.addImageFile(file, 'insert')} />
            <AssetCodes apply={(type, code) => apply({ op: 'insert', block: { type, code } })} verb="Ajouter" />
          </>
        )}
        <button type="button" disabled={!record.canMoveUp} onClick={() => apply({ op: 'move-block', direction: -1 })}>
          Monter
        </button>
        <button type="button" disabled={!record.canMoveDown} onClick={() => apply({ op: 'move-block', direction: 1 })}>
          Descendre
        </button>
        {record.canDelete && (
          <button type="button" onClick={() => session.deleteSelection()}>
            Supprimer
          </button>
        )}
      </p>
    </aside>
  );
}

export function DocumentEditor({ session, renderPreview }: DocumentEditorProps) {
  const { mode, selection, undo, redo } = session.state.value;
  // A button that disappears with the change it made (an inspector for another kind, "Supprimer")
  // would leave the focus on the page, where Ctrl+Z no longer reaches the editor: it comes back here.
  const editor = useRef<HTMLElement>(null);
  const focusedInside = useRef(false);
  useLayoutEffect(() => {
    const active = editor.current?.ownerDocument.activeElement;
    if (focusedInside.current && (active === null || active === editor.current?.ownerDocument.body)) editor.current?.focus({ preventScroll: true });
  });
  const selectAt = (event: MouseEvent) => {
    const marked = (event.target as Element | null)?.closest?.('[data-vm-editor-id]');
    session.select(marked?.getAttribute('data-vm-editor-id') ?? null);
  };
  return (
    <section
      ref={editor}
      class="document-editor"
      tabIndex={-1}
      onFocusIn={() => (focusedInside.current = true)}
      onFocusOut={(event) => (focusedInside.current = event.relatedTarget === null || editor.current?.contains(event.relatedTarget as Node) === true)}
      onKeyDown={(event) => {
        if (session.key(event)) event.preventDefault();
      }}
    >
      <header class="document-editor-toolbar">
        <button type="button" aria-pressed={mode === 'edit'} onClick={() => session.setMode('edit')}>
          Édition
        </button>
        <button type="button" aria-pressed={mode === 'preview'} onClick={() => session.setMode('preview')}>
          Aperçu
        </button>
        <button type="button" disabled={undo.length === 0} onClick={session.undo}>
          Annuler
        </button>
        <button type="button" disabled={redo.length === 0} onClick={session.redo}>
          Rétablir
        </button>
        <button type="button" disabled={session.busy.value || !session.modified.value} onClick={() => void session.save()}>
          Enregistrer
        </button>
        <button type="button" onClick={() => session.close()}>
          Fermer
        </button>
        {session.message.value !== '' && <p role="status">{session.message.value}</p>}
      </header>
      {mode === 'preview' ? (
        <div class="document-editor-preview">{renderPreview(session.preview.value)}</div>
      ) : (
        <div class="document-editor-body">
          {selection !== null && <style>{`[data-vm-editor-id="${selection}"] { outline: 2px solid var(--accent, #b5651d); }`}</style>}
          <div class="native-html-document" onClick={selectAt} dangerouslySetInnerHTML={{ __html: session.shownHtml.value }} />
          <div class="document-editor-side">
            <Inspector session={session} />
            <ConditionalPassages session={session} />
          </div>
        </div>
      )}
    </section>
  );
}
