import { afterEach, describe, expect, it } from 'vitest';
import { academyHash, academyMenu, createAcademyNavigation, parseAcademyHash, type AcademyTarget } from './academy-navigation';

const summary = (id: string) => ({ id, title: `Parcours ${id}`, completed: false, completedLessons: 0, totalLessons: 1 });

const navigation = createAcademyNavigation();
afterEach(navigation.reset);

describe('academy routes', () => {
  it.each<[string, AcademyTarget | null]>([
    ['#/academy?path=p2', { kind: 'path', pathId: 'p2' }],
    ['#academy?path=voie%201%2F%C3%A9', { kind: 'path', pathId: 'voie 1/é' }],
    ['#/academy', { kind: 'path', pathId: '' }],
    ['#/academy?view=knowledge&path=p1', { kind: 'knowledge' }],
    ['#/academy?view=autre', { kind: 'path', pathId: '' }],
    ['#/library', null],
    ['#/academy/x?path=p', null],
    ['', null],
  ])('%s reads %j', (hash, target) => {
    expect(parseAcademyHash(hash)).toEqual(target);
  });

  it.each<[AcademyTarget, string]>([
    [{ kind: 'knowledge' }, '#/academy?view=knowledge'],
    [{ kind: 'path', pathId: 'voie 1/é' }, '#/academy?path=voie%201%2F%C3%A9'],
    [{ kind: 'path', pathId: '' }, '#/academy'],
  ])('%j is written %s and read back', (target, hash) => {
    expect(academyHash(target)).toBe(hash);
    expect(parseAcademyHash(hash)).toEqual(target);
  });
});

describe('academy navigation state', () => {
  it('moves a path target that is no longer listed to the first path, and leaves the others', () => {
    navigation.setTarget({ kind: 'path', pathId: 'gone' });
    navigation.setPaths([summary('a'), summary('b')], 0);
    expect(navigation.state.value.target).toEqual({ kind: 'path', pathId: 'a' });
    navigation.setTarget({ kind: 'path', pathId: 'b' });
    navigation.setPaths([summary('a'), summary('b')], 2);
    expect(navigation.state.value.target).toEqual({ kind: 'path', pathId: 'b' });
    navigation.setPaths([], 2);
    expect(navigation.state.value.target).toEqual({ kind: 'path', pathId: '' });
    navigation.setTarget({ kind: 'knowledge' });
    navigation.setPaths([summary('a')], 1);
    expect(navigation.state.value).toEqual({ paths: [summary('a')], capsuleCount: 1, target: { kind: 'knowledge' } });
  });

  it('lists the paths in the submenu, and the capsules only when there are some', () => {
    expect(academyMenu({ paths: [summary('voie 1')], capsuleCount: 0 })).toEqual([{ label: 'Parcours voie 1', href: '#/academy?path=voie%201' }]);
    expect(academyMenu({ paths: [], capsuleCount: 3 })).toEqual([{ label: 'Le saviez-vous ?', href: '#/academy?view=knowledge' }]);
  });
});
