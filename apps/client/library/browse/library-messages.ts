// What the library says about its own state: a failed load, the changes since the last visit, a search
// answered before its indexes are complete.

export function libraryFailurePanel(showsCachedCopy: boolean): { title: string; text: string } {
  return showsCachedCopy
    ? {
        title: 'Impossible de mettre à jour la bibliothèque pour le moment.',
        text: 'Les contenus partagés n’ont pas pu être récupérés depuis le serveur. Tu consultes la dernière copie enregistrée sur cet appareil, qui reste utilisable.',
      }
    : {
        title: 'Impossible de charger la bibliothèque pour le moment.',
        text: 'Les contenus partagés n’ont pas pu être récupérés depuis le serveur. Aucune copie locale n’est encore disponible sur cet appareil. Tes documents et pratiques personnels stockés localement restent utilisables. Réessaie lorsque la connexion au service est rétablie.',
      };
}

export interface ChangeCounts {
  critical: number;
  content: number;
  minor: number;
  new: number;
}

// "{n} correction(s) importante(s) · {n} contenu(s) enrichi(s) · {n} mise(s) à jour · {n} nouveau(x) document(s)",
// plural above 1, empty parts left out.
export function changesSummary(counts: ChangeCounts): string {
  const part = (n: number, one: string, many: string) => (n === 0 ? null : `${n} ${n > 1 ? many : one}`);
  return [
    part(counts.critical, 'correction importante', 'corrections importantes'),
    part(counts.content, 'contenu enrichi', 'contenus enrichis'),
    part(counts.minor, 'mise à jour', 'mises à jour'),
    part(counts.new, 'nouveau document', 'nouveaux documents'),
  ]
    .filter((text): text is string => text !== null)
    .join(' · ');
}

export function changesMarkedSeen(n: number): string {
  return n > 1 ? `${n} changements marqués comme vus.` : `${n} changement marqué comme vu.`;
}

export const SEARCH_INDEXING = 'Indexation de la bibliothèque en cours : d’autres résultats peuvent s’ajouter.';
