#pragma once
// What can go wrong in the vault, and the French message every command answers for it.

#include <cstdint>
#include <expected>
#include <string>
#include <type_traits>
#include <utility>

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

// The vault's answer to a failed statement, whatever SQLite said: database_unavailable.
template <typename T>
std::expected<T, VaultError> or_database_unavailable(std::expected<T, std::string> result) {
  if (!result) return std::unexpected(VaultError{VaultErrorKind::database_unavailable});
  if constexpr (std::is_void_v<T>) return {};
  else return std::move(*result);
}

// Answered when the vault is unavailable and no failure was recorded.
inline constexpr const char* kVaultNotAvailable = "le stockage Desktop n’est pas disponible";

}  // namespace vorameline::vault
