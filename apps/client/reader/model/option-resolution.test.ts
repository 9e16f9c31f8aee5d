import { describe, expect, it } from 'vitest';
import { conditionalElements, resolveReading, walkReading, withChoice } from './option-resolution';
import { conditional, fixtureLoader, group, htmlDoc, inclusionChain } from '../../testing/reading-fixtures';

describe('conditional elements', () => {
  it('are listed in document order, nested ones included, with their kind and target', () => {
    const body = `<div>${conditional('a', conditional('b', '', 'practice', ' p1 '))}${conditional('c', '', 'other' as 'document', 'x')}</div>`;
    expect(conditionalElements(body)).toEqual([
      { choice: 'a', kind: 'local', targetId: '' },
      { choice: 'b', kind: 'practice', targetId: 'p1' },
      { choice: 'c', kind: 'local', targetId: 'x' },
    ]);
  });
});

describe('walking a reading', () => {
  it('names the whole loop when a practice includes itself', async () => {
    const loader = fixtureLoader({ d: htmlDoc(`<div>${conditional('loop', '', 'practice', 'P')}</div>`) }, { P: { items: ['d'] } });
    const walk = await walkReading({ kind: 'practice', id: 'P' }, loader, { g: ['loop'] });
    const message = 'Cycle d’inclusion détecté : practice:P → document:d → practice:P.';
    expect(walk.failure).toBeNull();
    expect(walk.errors).toEqual([message]);
    expect(walk.errorsByChoice.get('loop')).toEqual([message]);
  });

  it.each([
    [31, []],
    [32, ['Profondeur maximale d’inclusion atteinte (32).']],
  ])('a chain of %i nested inclusions gives %j', async (n, errors) => {
    const walk = await walkReading({ kind: 'document', id: 'd0' }, fixtureLoader(inclusionChain(n)), { profondeur: ['deep'] });
    expect(walk.errors).toEqual(errors);
  });

  it('does not follow an inclusion whose choice is not selected', async () => {
    const loader = fixtureLoader({ d: htmlDoc(`<div>${conditional('x', '', 'document', 'ghost')}</div>`) });
    const walk = await walkReading({ kind: 'document', id: 'd' }, loader, {});
    expect(walk.errors).toEqual([]);
    expect(loader.calls).toEqual(['document:d']);
  });
});

describe('resolving a reading', () => {
  it.each([
    ['the same declaration twice', 'Version', []],
    ['another label for the same id', 'Autre libellé', ['Définitions incompatibles pour le groupe d’options « version ».']],
  ])('a group met in two documents with %s', async (_, secondLabel, groupErrors) => {
    const loader = fixtureLoader(
      {
        a: htmlDoc('<p>a</p>', [group('version', 'exactly_one', [['courte', true], ['longue']], 'Version')]),
        b: htmlDoc('<p>b</p>', [group('version', 'exactly_one', [['courte', true], ['longue']], secondLabel)]),
      },
      { P: { items: ['a', 'b'] } },
    );
    const resolution = await resolveReading({ kind: 'practice', id: 'P' }, loader);
    expect(resolution.groups.map((found) => found.id)).toEqual(['version']);
    expect(resolution.groupErrors).toEqual(groupErrors);
    expect(resolution.canStart).toBe(groupErrors.length === 0);
  });

  it.each([
    ['selected by default', true, {}],
    ['selected by the member', false, { annexes: ['annexe'] }],
  ])('a group declared in an included document appears when the inclusion is %s', async (_, isDefault, initial) => {
    const loader = fixtureLoader({
      root: htmlDoc(`<div>${conditional('annexe', '', 'document', 'inclus')}</div>`, [group('annexes', 'many', [['annexe', isDefault]])]),
      inclus: htmlDoc('<p>inclus</p>', [group('tempo', 'exactly_one', [['lent'], ['vif']])]),
    });
    const resolution = await resolveReading({ kind: 'document', id: 'root' }, loader, initial);
    expect(resolution.groups.map((found) => found.id)).toEqual(['annexes', 'tempo']);
    // The revealed exactly-one group has no default: it starts with its first choice.
    expect(resolution.selections).toEqual({ annexes: ['annexe'], tempo: ['lent'] });
    expect(resolution.canStart).toBe(true);
  });

  it('drops the revealed group again when its inclusion is deselected', async () => {
    const loader = fixtureLoader({
      root: htmlDoc(`<div>${conditional('annexe', '', 'document', 'inclus')}</div>`, [group('annexes', 'many', [['annexe', true]])]),
      inclus: htmlDoc('<p>inclus</p>', [group('tempo', 'exactly_one', [['lent'], ['vif']])]),
    });
    const resolution = await resolveReading({ kind: 'document', id: 'root' }, loader, { annexes: [], tempo: ['vif'] });
    expect(resolution.groups.map((found) => found.id)).toEqual(['annexes']);
    expect(resolution.selections).toEqual({ annexes: [] });
  });

  it('marks a choice whose document cannot be loaded unavailable, and blocks the start once it is selected', async () => {
    const loader = fixtureLoader({
      root: htmlDoc(`<div>${conditional('absent', '', 'document', 'ghost')}<p>texte</p></div>`, [group('extras', 'zero_or_one', [['absent']])]),
    });
    const root = { kind: 'document', id: 'root' } as const;
    const idle = await resolveReading(root, loader);
    const reason = 'Document requis manquant « ghost » : Contenu introuvable : ghost';
    expect(idle.availability.absent).toEqual({ available: false, reasons: [reason] });
    expect(idle.canStart).toBe(true);
    const chosen = await resolveReading(root, loader, { extras: ['absent'] });
    expect(chosen.canStart).toBe(false);
  });

  it('cannot start when every choice of an exactly-one group is unavailable', async () => {
    const loader = fixtureLoader({
      root: htmlDoc(`<div>${conditional('a', '', 'document', 'x')}${conditional('b', '', 'document', '')}</div>`, [group('g', 'exactly_one', [['a', true], ['b']])]),
    });
    const resolution = await resolveReading({ kind: 'document', id: 'root' }, loader);
    expect(resolution.availability.b?.reasons).toEqual(['Insertion document sans ID cible pour le choix « b ».']);
    expect(resolution.canStart).toBe(false);
  });

  it('reports a root that cannot be read as a group error', async () => {
    const resolution = await resolveReading({ kind: 'document', id: 'nulle-part' }, fixtureLoader({}));
    expect(resolution.groupErrors).toEqual(['Document requis manquant « nulle-part » : Contenu introuvable : nulle-part']);
    expect(resolution.canStart).toBe(false);
  });

  it('keeps a reading without groups free to start, and asks for each document once', async () => {
    const loader = fixtureLoader({ a: htmlDoc('<p>a</p>'), b: htmlDoc(`<div>${conditional('x')}</div>`) }, { P: { items: ['a', 'b', 'a'] } });
    const resolution = await resolveReading({ kind: 'practice', id: 'P' }, loader);
    expect(resolution).toMatchObject({ groups: [], groupErrors: [], validationErrors: [], canStart: true });
    expect(loader.calls).toEqual(['practice:P', 'document:a', 'document:b']);
  });
});

describe('taking a choice', () => {
  it.each([
    ['many', ['a'], 'b', ['a', 'b']],
    ['many', ['a'], 'a', ['a']],
    ['zero_or_one', ['a'], 'b', ['b']],
    ['exactly_one', ['a'], 'b', ['b']],
  ] as const)('in a %s group holding %j, %s gives %j', (cardinality, current, choice, expected) => {
    const found = group('g', cardinality, [['a'], ['b']]);
    expect(withChoice({ g: [...current] }, found, choice).g).toEqual(expected);
  });
});
