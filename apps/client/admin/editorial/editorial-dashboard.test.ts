import { describe, expect, it } from 'vitest';
import { readDraft, readPublication, type EditorialDashboard } from '../../library/backend/editorial-records';
import { draftEyebrow, draftUpdatedLine, editTarget, frenchLongDate, publicationDatesLine, publicationEyebrow, QUESTIONS } from './editorial-dashboard';

const reader = { key: 'reader', kind: 'structured_text', storagePath: 'drafts/u1/d/reader/a.json', sha256: 'aa', byteSize: 3 };

describe('dashboard cards', () => {
  it('writes dates with French month names', () => {
    expect(frenchLongDate('2026-12-13T22:00:00Z', 'UTC')).toBe('13 décembre 2026');
    expect(frenchLongDate('2026-02-01T00:30:00Z', 'UTC')).toBe('1 février 2026');
    expect(frenchLongDate('', 'UTC')).toBe('');
  });

  it('heads a draft and a publication with the upper-cased category', () => {
    const draft = readDraft({ kind: 'stotra', categoryLabel: 'Stotras védiques', updatedAt: '2026-03-04T10:00:00Z' });
    expect(draftEyebrow(draft)).toBe('STOTRAS VÉDIQUES · BROUILLON');
    expect(draftUpdatedLine(draft, 'UTC')).toBe('Brouillon mis à jour le 4 mars 2026');
    const publication = readPublication({
      id: 'c1',
      categoryLabel: 'Pūjā',
      activeVersion: 2,
      versionLabel: '2.1.0',
      createdAt: '2026-01-05T00:00:00Z',
      publishedAt: '2026-08-15T12:00:00Z',
    });
    expect(publicationEyebrow(publication)).toBe('PŪJĀ · OFFICIEL QUILLORE');
    expect(publicationEyebrow({ ...publication, status: 'archived' })).toBe('PŪJĀ · ARCHIVÉ');
    expect(publicationDatesLine(publication, 'UTC')).toBe('Ajouté le 5 janvier 2026 · dernière version 2.1.0 publiée le 15 août 2026');
  });

  it('asks the two-paragraph question before a permanent deletion', () => {
    expect(QUESTIONS.purge('Rudram')).toBe(
      'Supprimer définitivement « Rudram » ?\n\nToutes ses versions, ses ressources et son historique éditorial seront supprimés. Ce document sera perdu à jamais et cette action est irréversible.',
    );
  });
});

describe('what "Éditer" opens', () => {
  const publication = readPublication({ id: 'c1', title: 'Rudram', resources: [reader] });
  const bare = readPublication({ id: 'c2', title: 'Sans texte', resources: [{ key: 'pdf', kind: 'pdf', storagePath: 'x.pdf' }] });
  const older = readDraft({ id: 'd1', contentId: 'c1', title: 'Ancien', updatedAt: '2026-01-01T00:00:00Z', resources: [reader] });
  const newer = readDraft({ id: 'd2', contentId: 'c1', title: 'Récent', updatedAt: '2026-02-01T00:00:00Z', resources: [reader] });
  const unlinked = readDraft({ id: 'd3', contentId: null, title: 'Nouveau', resources: [reader] });
  const dashboard: EditorialDashboard = { drafts: [older, newer, unlinked], publications: [publication, bare] };

  it('starts from the publication’s newest draft', () => {
    expect(editTarget(dashboard, { publication })).toEqual({ ok: true, source: newer });
    expect(editTarget({ drafts: [], publications: [publication] }, { publication })).toEqual({ ok: true, source: publication });
    expect(editTarget(dashboard, { draft: older })).toEqual({ ok: true, source: newer });
  });

  it.each([
    ['a draft of no publication', { draft: unlinked }, 'Le brouillon « Nouveau » n’est pas encore lié à une publication existante. Utilise « Publier » pour terminer sa préparation.'],
    ['a publication without reader text', { publication: bare }, '« Sans texte » ne possède pas de contenu Reader éditable.'],
  ])('refuses %s', (_case, item, error) => {
    expect(editTarget(dashboard, item)).toEqual({ ok: false, error });
  });
});
