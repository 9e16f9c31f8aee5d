import { afterEach, describe, expect, it } from 'vitest';
import {
  academyHash,
  academyMenu,
  academyNavigation,
  parseAcademyHash,
  resetAcademyNavigation,
  setAcademyPaths,
  setAcademyTarget,
  type AcademyTarget,
} from './academy-navigation';

const summary = (id: string) => ({ id, title: `Parcours ${id}`, completed: false, completedLessons: 0, totalLessons: 1 });

afterEach(resetAcademyNavigation);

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
    setAcademyTarget({ kind: 'path', pathId: 'gone' });
    setAcademyPaths([summary('a'), summary('b')], 0);
    expect(academyNavigation.value.target).toEqual({ kind: 'path', pathId: 'a' });
    setAcademyTarget({ kind: 'path', pathId: 'b' });
    setAcademyPaths([summary('a'), summary('b')], 2);
    expect(academyNavigation.value.target).toEqual({ kind: 'path', pathId: 'b' });
    setAcademyPaths([], 2);
    expect(academyNavigation.value.target).toEqual({ kind: 'path', pathId: '' });
    setAcademyTarget({ kind: 'knowledge' });
    setAcademyPaths([summary('a')], 1);
    expect(academyNavigation.value).toEqual({ paths: [summary('a')], capsuleCount: 1, target: { kind: 'knowledge' } });
  });

  it('lists the paths in the submenu, and the capsules only when there are some', () => {
    expect(academyMenu({ paths: [summary('voie 1')], capsuleCount: 0 })).toEqual([{ label: 'Parcours voie 1', href: '#/academy?path=voie%201' }]);
    expect(academyMenu({ paths: [], capsuleCount: 3 })).toEqual([{ label: 'Le saviez-vous ?', href: '#/academy?view=knowledge' }]);
  });
});
