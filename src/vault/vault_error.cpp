/*
 * Turns each vault error kind into the French text that commands show to the user. Only
 * schema_too_new uses the extra found_version field, and it puts that number into its message. Any
 * value outside the listed kinds gets the generic kVaultNotAvailable text.
 */
#include "vault/vault_error.h"

namespace vorameline::vault {

std::string VaultError::message() const {
  switch (kind) {
    case VaultErrorKind::key_missing: return "la clé du stockage Desktop est absente alors que la base existe";
    case VaultErrorKind::key_invalid: return "la clé du stockage Desktop conservée par le coffre natif est invalide";
    case VaultErrorKind::key_store_unavailable: return "le coffre natif ne permet pas d’ouvrir le stockage Desktop";
    case VaultErrorKind::database_unavailable: return "la base Desktop est inaccessible, corrompue ou la clé est incorrecte";
    case VaultErrorKind::schema_too_new:
      // found_version goes into the text as a decimal number, so found_version 3 gives "la version
      // 3 du schéma local est plus récente que cette application".
      return "la version " + std::to_string(found_version) + " du schéma local est plus récente que cette application";
    case VaultErrorKind::invalid_data: return "les données structurées locales sont invalides";
    case VaultErrorKind::account_required: return "l’identifiant de compte est obligatoire";
    case VaultErrorKind::random_failed: return "la génération cryptographique locale a échoué";
    case VaultErrorKind::migration_already_confirmed:
      return "la migration structurée Desktop est déjà confirmée pour ce compte";
    case VaultErrorKind::migration_not_confirmed:
      return "la migration structurée Desktop doit être confirmée avant cette écriture";
    case VaultErrorKind::migration_state_invalid: return "l’état de migration structurée Desktop est invalide";
  }
  // The switch returns for every listed kind, so only a value cast from an unlisted integer
  // reaches this line and gets the generic unavailable text.
  return kVaultNotAvailable;
}

}  // namespace vorameline::vault
