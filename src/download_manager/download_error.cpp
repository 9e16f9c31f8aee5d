/*
 * Builds each DownloadError the client receives: a failure family code, a French message and
 * whether a retry can help. Only unreachable(), interrupted() and the temporary HTTP statuses are
 * retryable; request and store problems are not.
 */
#include "download_manager/download_error.h"

namespace vorameline::download_manager {

DownloadError invalid_request() { return {"crypto_filesystem", "La demande de téléchargement est invalide.", false}; }
DownloadError invalid_access_url() { return {"http_permanent", "L’accès temporaire à la ressource est invalide.", false}; }
DownloadError https_required() { return {"http_permanent", "Le téléchargement exige une connexion HTTPS.", false}; }
DownloadError manager_unavailable() {
  return {"crypto_filesystem", "Le gestionnaire natif de téléchargements est indisponible.", false};
}
DownloadError resource_busy() {
  return {"crypto_filesystem", "Cette ressource est déjà en cours de téléchargement.", false};
}
DownloadError transfer_busy() { return {"crypto_filesystem", "Ce transfert est déjà actif.", false}; }
DownloadError unreachable() { return {"network", "Le serveur de ressources est temporairement inaccessible.", true}; }

// Statuses split three ways: 401 or 403 give "http_denied"; 408, 425, 429 and 500–599 give a
// retryable "network" error with the status in the message, so 503 reads "(503)"; anything else,
// such as 404, is a permanent "http_permanent" error.
DownloadError status_failure(long status) {
  const std::string code = std::to_string(status);
  if (status == 401 || status == 403) return {"http_denied", "Le serveur a refusé le téléchargement.", false};
  if (status == 408 || status == 425 || status == 429 || (status >= 500 && status <= 599))
    return {"network", "Le serveur est temporairement indisponible (" + code + ").", true};
  return {"http_permanent", "La ressource distante est indisponible (" + code + ").", false};
}

DownloadError announced_size_mismatch() {
  return {"integrity", "La taille annoncée ne correspond pas à la ressource publiée.", false};
}
DownloadError interrupted() { return {"network", "Le transfert réseau a été interrompu.", true}; }
DownloadError received_size_invalid() { return {"integrity", "La taille reçue est invalide.", false}; }

// Kinds meaning the received bytes were wrong or too many become "integrity", a full disk
// "disk_full", and every other kind, storage_unavailable included, "crypto_filesystem".
DownloadError from_store(media_crypto::ResourceErrorKind kind) {
  using Kind = media_crypto::ResourceErrorKind;
  if (kind == Kind::resource_incomplete || kind == Kind::resource_corrupt || kind == Kind::source_too_large)
    return {"integrity", "La ressource reçue n’a pas passé la vérification d’intégrité.", false};
  if (kind == Kind::storage_full) return {"disk_full", "L’espace disque disponible est insuffisant.", false};
  return {"crypto_filesystem", "Le stockage chiffré local n’a pas pu enregistrer la ressource.", false};
}

DownloadError cancelled() { return {"cancelled", "Téléchargement annulé.", false}; }
DownloadError invalid_transfer_id() { return {"crypto_filesystem", "L’identifiant du transfert est invalide.", false}; }

}  // namespace vorameline::download_manager
