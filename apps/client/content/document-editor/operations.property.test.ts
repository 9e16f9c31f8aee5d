// @vitest-environment happy-dom
// Random sequences of operations on the demo documents: every step leaves a valid document whose
// editor ids are unique, and undoing every step gives back the opened document byte for byte.
import { readdirSync, readFileSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import fc from 'fast-check';
import { describe, expect, it } from 'vitest';
import { isHtmlDocument, validateHtmlDocument, type HtmlDocument } from '../documents';
import { defaultParser, EDITOR_ID, parseBody } from './editor-dom';
import { applyEdit, openEditing, undo } from './editing-state';
import { applyOperation, type Operation } from './operations';
import { closeDocument } from './opening';
import { TWO_COLUMN_PRESETS } from './tables';

const DEMO_FOLDER = join(dirname(fileURLToPath(import.meta.url)), '../../../../backend/seed/files/library');
const DEMOS: HtmlDocument[] = readdirSync(DEMO_FOLDER)
  .filter((name) => name.endsWith('.html.json'))
  .map((name) => JSON.parse(readFileSync(join(DEMO_FOLDER, name), 'utf8')) as unknown)
  .filter(isHtmlDocument);

const edge = fc.constantFrom('before' as const, 'after' as const);
const OPERATION: fc.Arbitrary<Operation> = fc.oneof(
  fc.record({ op: fc.constant('edit-text' as const), html: fc.constantFrom('<b>a</b> <b>b</b>', 'x<script>y</script>', '<i>é</i><br><span>z</span>', '', '<p>bloc</p><a href="#titre">lien</a>') }),
  fc.record({ op: fc.constant('semantic-type' as const), type: fc.constantFrom('normal', 'iast', 'devanagari', 'translation', 'instruction', 'explanation') }),
  fc.record({ op: fc.constant('text-size' as const), size: fc.constantFrom('small', 'normal', 'large', 'xlarge') }),
  fc.record({ op: fc.constant('text-alignment' as const), alignment: fc.constantFrom('auto', 'left', 'center', 'right') }),
  fc.record({ op: fc.constant('spacing' as const), edge, spacing: fc.constantFrom('auto', 'none', 'small', 'normal', 'large', 'xlarge') }),
  fc.record({ op: fc.constant('remove-empty-blocks' as const), edge }),
  fc.record({ op: fc.constant('remove-blank-lines' as const), edge }),
  fc.record({ op: fc.constant('heading-level' as const), level: fc.constantFrom('document', '1', '2', '3', 'normal') }),
  fc.record({ op: fc.constant('image-file' as const), key: fc.constantFrom('editor-image-1', 'editor-image-2') }),
  fc.record({ op: fc.constant('shared-asset' as const), kind: fc.constantFrom('shared-image' as const, 'shared-icon' as const), code: fc.constantFrom('lotus', 'om') }),
  fc.record({ op: fc.constant('size-preset' as const), preset: fc.constantFrom('xsmall', 'small', 'medium', 'large', 'xlarge', 'full', 'custom') }),
  fc.record({ op: fc.constant('custom-width' as const), width: fc.double({ min: -10, max: 500, noNaN: true }), unit: fc.constantFrom('em' as const, 'px' as const, '%' as const) }),
  fc.record({ op: fc.constant('image-alignment' as const), alignment: fc.constantFrom('auto', 'left', 'center', 'right') }),
  fc.record({ op: fc.constant('alt-text' as const), text: fc.string({ maxLength: 8 }) }),
  fc.record({ op: fc.constant('position' as const), position: fc.constantFrom('inline' as const, 'block' as const) }),
  fc.constant({ op: 'remove-image' as const }),
  fc.record({ op: fc.constant('table-width' as const), width: fc.oneof(fc.double({ min: -50, max: 9000 }), fc.constant('x')), unit: fc.constantFrom('%' as const, 'px' as const) }),
  fc.record({ op: fc.constant('column-width' as const), index: fc.nat(3), width: fc.double({ min: -10, max: 200 }), unit: fc.constantFrom('%' as const, 'px' as const), autoAdjust: fc.boolean() }),
  fc.record({ op: fc.constant('column-preset' as const), widths: fc.constantFrom(...TWO_COLUMN_PRESETS) }),
  fc.record({ op: fc.constant('cell' as const), setting: fc.constantFrom({ name: 'background', value: 'muted' } as const, { name: 'padding', value: 'normal' } as const, { name: 'align', value: 'center' } as const) }),
  fc.record({
    op: fc.constant('insert' as const),
    block: fc.constantFrom(
      { type: 'paragraph' } as const,
      { type: 'heading', level: '2' } as const,
      { type: 'table', rows: 2, columns: 3 } as const,
      { type: 'image', key: 'editor-image-3' } as const,
      { type: 'shared-image', code: 'lotus' } as const,
      { type: 'shared-icon', code: 'om' } as const,
    ),
  }),
  fc.record({ op: fc.constant('table-structure' as const), change: fc.constantFrom('insert-row', 'delete-row', 'insert-column', 'delete-column'), index: fc.integer({ min: -1, max: 3 }) }),
  fc.constant({ op: 'delete-block' as const }),
  fc.record({ op: fc.constant('move-block' as const), direction: fc.constantFrom(-1 as const, 1 as const) }),
  fc.record({ op: fc.constant('conditional-passage' as const), passage: fc.constantFrom({ choiceId: 'paix-finale', kind: 'local' } as const, { choiceId: 'paix-finale', kind: 'document', target: { id: 'd' } } as const) }),
);

function editorIds(document: HtmlDocument): string[] {
  const { root } = parseBody(document.bodyHtml, defaultParser);
  return [...(root?.querySelectorAll(`[${EDITOR_ID}]`) ?? [])].map((element) => element.getAttribute(EDITOR_ID) ?? '');
}

describe('random operation sequences on the demo documents', () => {
  it('finds the demo documents', () => {
    expect(DEMOS.length).toBeGreaterThanOrEqual(3);
  });

  it('stay valid and undo back to the opened document byte for byte', () => {
    fc.assert(
      fc.property(fc.constantFrom(...DEMOS), fc.array(fc.tuple(fc.nat(), OPERATION), { minLength: 1, maxLength: 8 }), (demo, steps) => {
        let state = openEditing(demo);
        const opened = JSON.stringify(state.document);
        for (const [pick, operation] of steps) {
          const ids = editorIds(state.document);
          const target = ids[pick % ids.length] ?? 'e1';
          const result = applyOperation(state.document, target, operation);
          state = applyEdit(state, result.document, result.selection ?? target);
          expect(validateHtmlDocument(state.document).errors).toEqual([]);
          const after = editorIds(state.document);
          expect(new Set(after).size).toBe(after.length);
          expect(closeDocument(state.document).bodyHtml).not.toContain('data-vm-editor');
        }
        while (state.undo.length > 0) state = undo(state);
        expect(JSON.stringify(state.document)).toBe(opened);
      }),
      { numRuns: 300 },
    );
  }, 120_000);
});
