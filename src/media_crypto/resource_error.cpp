#include "media_crypto/resource_error.h"

#include <cerrno>

namespace vorameline::media_crypto {

std::string message(ResourceErrorKind kind) {
  switch (kind) {
    case ResourceErrorKind::root_key_store_unavailable:
      return "le coffre natif ne permet pas d’ouvrir le stockage des ressources";
    case ResourceErrorKind::root_key_missing: return "la clé des ressources est absente alors que des fichiers chiffrés existent";
    case ResourceErrorKind::root_key_invalid: return "la clé des ressources conservée par le coffre natif est invalide";
    case ResourceErrorKind::metadata_invalid: return "les métadonnées de la ressource sont invalides";
    case ResourceErrorKind::resource_missing: return "la ressource locale est absente";
    case ResourceErrorKind::resource_incomplete: return "la ressource locale est incomplète";
    case ResourceErrorKind::resource_corrupt: return "la ressource locale est corrompue ou sa clé est incorrecte";
    case ResourceErrorKind::chunk_missing: return "le segment demandé n’existe pas";
    case ResourceErrorKind::upload_missing: return "la session d’import n’existe pas";
    case ResourceErrorKind::source_too_large: return "la source dépasse la taille attendue";
    case ResourceErrorKind::storage_unavailable: return "le stockage local des ressources est indisponible";
    case ResourceErrorKind::storage_full: return "l’espace disque disponible est insuffisant";
  }
  return "le stockage local des ressources est indisponible";
}

ResourceErrorKind from_errno(int error_number) {
  // A full disk and an exhausted quota both mean "free some space". (On Windows the file layer
  // has already turned the system's 112, a full disk, into ENOSPC; on Linux 112 is EHOSTDOWN and
  // stays unavailable.)
#ifdef EDQUOT
  if (error_number == EDQUOT) return ResourceErrorKind::storage_full;
#endif
  return error_number == ENOSPC ? ResourceErrorKind::storage_full : ResourceErrorKind::storage_unavailable;
}

}  // namespace vorameline::media_crypto
