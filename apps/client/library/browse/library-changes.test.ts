import { describe, expect, it } from 'vitest';
import type { UpdateImportance } from '../../content/catalogue';
import { changesSinceLastVisit, summariseChanges, type Acknowledgements } from './library-changes';

type Source = Parameters<typeof changesSinceLastVisit>[0][number];
const content = (id: string, publishedVersion: string, updateImportance: UpdateImportance, extra: Partial<Source> = {}): Source => ({
  id,
  title: id,
  origin: 'server',
  publishedVersion,
  updateImportance,
  updatedAt: '2026-01-01T00:00:00Z',
  updateNote: '',
  ...extra,
});

const seen: Acknowledgements = {
  acknowledgedNewContentIds: ['seen-new'],
  acknowledgedContentVersions: { newer: '1.9.0', same: '2.0.0', older: '3.0.0', 'seen-new': '1.0.0', 'new-newer': '1.0.0' },
};

describe('changes since the last visit', () => {
  it.each<[string, Source, boolean]>([
    ['a newer published version (numeric order)', content('newer', '1.10.0', 'minor'), true],
    ['the acknowledged version', content('same', '2.0.0', 'critical'), false],
    ['an older version than acknowledged', content('older', '2.5.0', 'critical'), false],
    ['no acknowledged version', content('unknown', '1.0.0', 'content'), false],
    ['a new content not acknowledged', content('fresh', '1.0.0', 'new'), true],
    ['a new content acknowledged', content('seen-new', '1.0.0', 'new'), false],
    ['an acknowledged new content republished', content('new-newer', '1.1.0', 'new'), true],
    ['a personal content', content('mine', '1.0.0', 'new', { origin: 'personal' }), false],
  ])('%s → %s', (_, source, listed) => {
    expect(changesSinceLastVisit([source], seen).length).toBe(listed ? 1 : 0);
  });

  it('orders by importance, then latest update, then title', () => {
    const acks: Acknowledgements = { acknowledgedNewContentIds: [], acknowledgedContentVersions: { m: '1', c1: '1', c2: '1', k: '1', z: '1', a: '1' } };
    const changes = changesSinceLastVisit(
      [
        content('fresh', '1', 'new'),
        content('m', '2', 'minor'),
        content('c1', '2', 'critical', { updatedAt: '2026-01-01T00:00:00Z' }),
        content('c2', '2', 'critical', { updatedAt: '2026-03-01T00:00:00Z' }),
        content('k', '2', 'content'),
        content('z', '2', 'content', { title: 'Zéro' }),
        content('a', '2', 'content', { title: 'Éclat' }),
      ],
      acks,
    );
    expect(changes.map((change) => change.contentId)).toEqual(['c2', 'c1', 'a', 'k', 'z', 'm', 'fresh']);
  });

  it('carries what the member needs to read and what marking it as seen records', () => {
    const [change] = changesSinceLastVisit([content('newer', '2.0.0', 'critical', { updateNote: ' Verset 3 corrigé. ' })], seen);
    expect(change).toEqual({
      contentId: 'newer',
      title: 'newer',
      publishedVersion: '2.0.0',
      isNew: false,
      importance: 'critical',
      badge: 'Correction importante',
      explanation: 'L’ancienne version contient une erreur : la mise à jour est fortement recommandée.',
      updateNote: 'Verset 3 corrigé.',
    });
    expect(changesSinceLastVisit([content('fresh', '1.0.0', 'new')], seen)[0]).toMatchObject({
      isNew: true,
      badge: 'Nouveau contenu',
      explanation: 'Ce contenu vient d’être ajouté à la bibliothèque officielle.',
    });
  });

  it('summarises by importance with plural agreement', () => {
    const of = (...importances: UpdateImportance[]) => summariseChanges(importances.map((importance) => ({ importance })));
    expect(of('critical', 'minor', 'minor', 'new')).toBe('1 correction importante · 2 mises à jour · 1 nouveau document');
    expect(of('content', 'content', 'new', 'new')).toBe('2 contenus enrichis · 2 nouveaux documents');
  });
});
