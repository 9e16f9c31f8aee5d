// @vitest-environment happy-dom
import { render } from 'preact';
import { afterEach, describe, expect, it } from 'vitest';
import type { Selections } from '../content/option-groups';
import { changeSelection } from './model/option-dialog';
import type { Resolution } from './model/option-resolution';
import { OptionsDialog } from './OptionsDialog';
import { group } from '../testing/reading-fixtures';

const host = document.createElement('div');
document.body.append(host);
afterEach(() => render(null, host));

const extras = group('extras', 'many', [['eau'], ['feu']], 'Offrandes');
const tempo = group('tempo', 'zero_or_one', [['lent'], ['vif']], 'Tempo');
const forme = group('forme', 'exactly_one', [['courte'], ['longue']], 'Forme');

describe('changing a control', () => {
  it.each([
    [extras, ['eau'], 'feu', true, ['eau', 'feu']],
    [extras, ['eau', 'feu'], 'eau', false, ['feu']],
    [forme, ['courte'], 'longue', true, ['longue']],
    [tempo, ['lent'], 'vif', true, ['vif']],
    [tempo, ['lent'], null, true, []],
    [tempo, ['lent'], 'lent', false, ['lent']],
  ])('in %o holding %j, %s checked=%s gives %j', (changed, current, choice, checked, expected) => {
    expect(changeSelection({ [changed.id]: current }, changed, choice, checked)[changed.id]).toEqual(expected);
  });
});

function resolution(fields: Partial<Resolution> = {}): Resolution {
  return {
    groups: [extras, tempo, forme],
    selections: { extras: ['feu'], tempo: [], forme: ['courte'] },
    groupErrors: [],
    validationErrors: [],
    availability: {
      eau: { available: false, reasons: ['Document requis manquant « eau » : Contenu introuvable : eau'] },
      feu: { available: false, reasons: ['Raison.'] },
    },
    canStart: true,
    ...fields,
  };
}

const button = (label: string) => [...host.querySelectorAll('button')].find((entry) => entry.textContent === label);
const input = (value: string) => host.querySelector<HTMLInputElement>(`input[value="${value}"]`) as HTMLInputElement;

describe('the options dialog', () => {
  it('shows each group with its controls, an unavailable choice disabled unless it is selected', () => {
    render(<OptionsDialog resolution={resolution()} onSelectionsChange={() => undefined} onStart={() => undefined} />, host);
    expect(host.textContent).toContain('PRÉPARER LA SESSION');
    expect(host.textContent).toContain('Pratiques facultatives / variantes');
    expect([...host.querySelectorAll('legend')].map((legend) => legend.textContent)).toEqual(['Offrandes', 'Tempo', 'Forme']);
    expect([input('eau').type, input('lent').type, input('courte').type]).toEqual(['checkbox', 'radio', 'radio']);
    expect(host.querySelectorAll('input[name="option-tempo"]')).toHaveLength(3);
    expect(host.textContent).toContain('AucunlentvifForme');
    expect(host.textContent).toContain('Indisponible sur cet appareil : Document requis manquant « eau » : Contenu introuvable : eau');
    expect([input('eau').disabled, input('feu').disabled]).toEqual([true, false]);
    expect(button('Annuler')).toBeUndefined();
  });

  it('resolves again with the changed selections and starts only when the reading can', () => {
    const changes: Selections[] = [];
    const starts: number[] = [];
    const blocked = resolution({
      canStart: false,
      availability: { courte: { available: false, reasons: ['x'] }, longue: { available: false, reasons: ['y'] } },
      validationErrors: ['Le groupe « Forme » exige exactement un choix.'],
    });
    render(<OptionsDialog resolution={blocked} onSelectionsChange={(next) => changes.push(next)} onStart={() => starts.push(1)} onCancel={() => undefined} />, host);
    input('lent').click();
    expect(changes).toEqual([{ extras: ['feu'], tempo: ['lent'], forme: ['courte'] }]);
    expect(host.textContent).toContain('Cette configuration ne peut pas démarrer : aucun choix n’est disponible dans un groupe obligatoire.');
    expect(host.textContent).toContain('Le groupe « Forme » exige exactement un choix.');
    expect(button('Commencer')?.disabled).toBe(true);
    expect(button('Annuler')).toBeDefined();
  });

  it.each([
    ['with a cancel, cancels', true, ['cancel']],
    ['without one, leaves the reading', false, ['leave']],
  ])('on Escape, %s', (_case, cancellable, expected) => {
    const calls: string[] = [];
    render(
      <OptionsDialog
        resolution={resolution()}
        onSelectionsChange={() => undefined}
        onStart={() => calls.push('start')}
        {...(cancellable ? { onCancel: () => calls.push('cancel') } : {})}
        onLeave={() => calls.push('leave')}
      />,
      host,
    );
    host.querySelector('dialog')?.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true, cancelable: true }));
    expect(calls).toEqual(expected);
  });
});
