// What a personal import accepts, and the French messages a member sees when it refuses a file.

export const MAX_ARCHIVE_BYTES = 52_428_800;
export const MAX_PDF_BYTES = 104_857_600;
export const MAX_UNPACKED_BYTES = 104_857_600;
export const MAX_ARCHIVE_FILES = 500;

export const PERSONAL_IMPORT_MESSAGES = {
  noOwner: 'Connecte un compte avant d’utiliser la bibliothèque personnelle.',
  notPdf: 'Le fichier sélectionné n’est pas un PDF.',
  pdfTooLarge: 'Ce PDF dépasse la limite autorisée de 100 Mo.',
  notArchive: 'Choisis un PDF ou une archive ZIP contenant un HTML et ses images.',
  archiveTooLarge: 'Cette archive dépasse la limite autorisée de 50 Mo.',
  tooManyFiles: 'L’archive contient plus de 500 fichiers.',
  oneHtml: 'Le ZIP doit contenir exactement un document HTML.',
  unpackedTooLarge: 'Le contenu décompressé dépasse la limite de sécurité de 100 Mo.',
  unsafeEntry: (name: string) => `L’archive contient un chemin interdit : ${name}.`,
  suspiciousCompression: (name: string) => `Le fichier « ${name} » de l’archive a un taux de compression anormal.`,
  convertedInvalid: 'Le texte converti est invalide : ',
  normalisedInvalid: 'Le document HTML normalisé est invalide : ',
  newerRecord: 'Ce document personnel nécessite une version plus récente d’Zodozi Quillore.',
  imageMissing: (src: string) => `Image HTML introuvable dans l’archive : ${src}`,
  iconCode: (value: string) => `Code d’icône partagée invalide : ${value || '(vide)'}.`,
  imageCode: (value: string) => `Code d’image partagée invalide : ${value || '(vide)'}.`,
  noBlock: (title: string) => `Le document « ${title} » ne contient aucun bloc importable.`,
  notPublishable: 'Une publication officielle doit provenir d’une archive ZIP structurée.',
  imageFormat: (id: string) => `L’image « ${id} » utilise un format non publiable. Utilise PNG, JPEG, GIF ou WebP.`,
  imagesAbsent: (ids: readonly string[]) => `Le document référence des images absentes du paquet : ${ids.join(', ')}.`,
  imageAbsent: (id: string) => `L’image « ${id} » est absente.`,
} as const;
