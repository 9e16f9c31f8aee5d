// What the editorial dashboard says about drafts and publications: card lines, dates, the
// questions asked before an irreversible action, the messages after one, and which document the
// visual editor opens. Pure functions.

import type { UpdateImportance } from '../../content/catalogue';
import type { EditorialDashboard, EditorialDraft, EditorialPublication } from '../../library/backend/editorial-records';
import { storedStructuredText } from './editorial-form';

/** "13 décembre 2026"; '' for a date that cannot be read. */
export function frenchLongDate(iso: string, timeZone?: string): string {
  const date = new Date(iso);
  if (!iso || Number.isNaN(date.getTime())) return '';
  return new Intl.DateTimeFormat('fr-FR', { day: 'numeric', month: 'long', year: 'numeric', ...(timeZone ? { timeZone } : {}) }).format(date);
}

const upper = (text: string) => text.toLocaleUpperCase('fr');

export const draftEyebrow = (draft: Pick<EditorialDraft, 'categoryLabel'>) => `${upper(draft.categoryLabel)} · BROUILLON`;
export const draftUpdatedLine = (draft: Pick<EditorialDraft, 'updatedAt'>, timeZone?: string) => `Brouillon mis à jour le ${frenchLongDate(draft.updatedAt, timeZone)}`;

export const publicationEyebrow = (publication: Pick<EditorialPublication, 'categoryLabel' | 'status'>) =>
  `${upper(publication.categoryLabel)} · ${publication.status === 'archived' ? 'ARCHIVÉ' : 'OFFICIEL QUILLORE'}`;

export const publicationDatesLine = (publication: Pick<EditorialPublication, 'createdAt' | 'versionLabel' | 'publishedAt'>, timeZone?: string) =>
  `Ajouté le ${frenchLongDate(publication.createdAt, timeZone)} · dernière version ${publication.versionLabel} publiée le ${frenchLongDate(publication.publishedAt, timeZone)}`;

export const IMPORTANCE_CHOICES: ReadonlyArray<{ value: Exclude<UpdateImportance, 'new'>; label: string; explanation: string }> = [
  { value: 'critical', label: 'Rouge — correction importante', explanation: 'L’ancienne version contient une erreur : la mise à jour est fortement recommandée.' },
  { value: 'content', label: 'Orange — contenu enrichi', explanation: 'L’ancienne version reste correcte, mais cette version est plus complète.' },
  { value: 'minor', label: 'Bleu — mise à jour mineure', explanation: 'Cette version modifie surtout la mise en page ou corrige des détails mineurs.' },
];

const IMPORTANCE_NAMES: Record<UpdateImportance, string> = {
  new: 'Nouveau contenu',
  critical: 'Correction importante',
  content: 'Contenu enrichi',
  minor: 'Mise à jour mineure',
};
export const importanceName = (importance: UpdateImportance) => IMPORTANCE_NAMES[importance];

export const QUESTIONS = {
  discard: (title: string) => `Supprimer le brouillon « ${title} » ?`,
  archive: (title: string) => `Archiver « ${title} » ?`,
  purge: (title: string) =>
    `Supprimer définitivement « ${title} » ?\n\nToutes ses versions, ses ressources et son historique éditorial seront supprimés. Ce document sera perdu à jamais et cette action est irréversible.`,
} as const;

export const DONE = {
  saved: (title: string) => `Brouillon « ${title} » enregistré sur le serveur.`,
  published: (title: string, label: string) => `« ${title} » publié sur le serveur en version ${label}.`,
  discarded: (title: string) => `Le brouillon « ${title} » a été supprimé.`,
  archived: (title: string) => `« ${title} » archivé ; son historique est conservé.`,
  purged: (title: string, warning: string) => (warning ? `« ${title} » supprimé définitivement. ${warning}` : `« ${title} » supprimé définitivement.`),
} as const;

export const EDITOR_MESSAGES = {
  notLinked: (title: string) => `Le brouillon « ${title} » n’est pas encore lié à une publication existante. Utilise « Publier » pour terminer sa préparation.`,
  noReader: (title: string) => `« ${title} » ne possède pas de contenu Reader éditable.`,
  notHtml: 'Cette première version de l’éditeur prend en charge les documents HTML Vorameline. Les anciens documents structurés restent en lecture seule pour l’instant.',
  resumed: (title: string) => `Brouillon existant de « ${title} » repris dans le mode édition.`,
  saved: (title: string) => `Brouillon de « ${title} » enregistré. La version publiée n’a pas été modifiée.`,
  cannotPublish: 'Ton compte peut préparer ce contenu, mais pas le publier.',
} as const;

/** The publication's newest draft by update time, if any. */
export function newestDraftOf(dashboard: EditorialDashboard, contentId: string): EditorialDraft | undefined {
  return dashboard.drafts.filter((draft) => draft.contentId === contentId).sort((a, b) => b.updatedAt.localeCompare(a.updatedAt))[0];
}

export type EditTarget = { ok: true; source: EditorialDraft | EditorialPublication } | { ok: false; error: string };

/**
 * What "Éditer" opens: for a publication, its newest draft else itself; a draft only through
 * the publication it is linked to. The source must store a structured text.
 */
export function editTarget(dashboard: EditorialDashboard, item: { draft: EditorialDraft } | { publication: EditorialPublication }): EditTarget {
  let publication: EditorialPublication | undefined;
  if ('draft' in item) {
    publication = dashboard.publications.find((candidate) => candidate.id === item.draft.contentId);
    if (!item.draft.contentId || !publication || !storedStructuredText(publication.resources)) return { ok: false, error: EDITOR_MESSAGES.notLinked(item.draft.title) };
  } else {
    publication = item.publication;
  }
  const source = newestDraftOf(dashboard, publication.id) ?? publication;
  if (!storedStructuredText(source.resources)) return { ok: false, error: EDITOR_MESSAGES.noReader(source.title) };
  return { ok: true, source };
}
