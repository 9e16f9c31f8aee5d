#pragma once
// What can go wrong in the vault, and the French message every command answers for it.

#include <cstdint>
#include <string>

namespace vorameline::vault {

enum class VaultErrorKind {
  key_missing,
  key_invalid,
  key_store_unavailable,
  database_unavailable,
  schema_too_new,
  invalid_data,
  account_required,
  random_failed,
  migration_already_confirmed,
  migration_not_confirmed,
  migration_state_invalid,
};

struct VaultError {
  VaultErrorKind kind;
  std::int64_t found_version = 0;  // schema_too_new only

  std::string message() const;
  bool operator==(const VaultError&) const = default;
};

// Answered when the vault is unavailable and no failure was recorded.
inline constexpr const char* kVaultNotAvailable = "le stockage Desktop n’est pas disponible";

}  // namespace vorameline::vault
