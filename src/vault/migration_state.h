#pragma once
// The one-time migration that brings an account's structured data into the vault:
// absent → (import) pending → (confirm) completed. Its state is a row of sync_checkpoint.

#include <expected>
#include <optional>
#include <string>

#include "vault/database.h"
#include "vault/records.h"
#include "vault/vault.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

inline constexpr const char* kMigrationCollection = "legacy-web-structured-v1";

// A stored state other than "pending" or "completed", or a version that is not an integer,
// answers migration_state_invalid.
std::expected<std::optional<MigrationState>, VaultError> read_migration_state(Database& db,
                                                                              const std::string& account_id);
// `state` is "pending" or "completed"; the version written is 1.
std::expected<void, VaultError> write_migration_state(Database& db, const std::string& account_id,
                                                      const char* state, const std::string& now);
// migration_not_confirmed unless the stored state is "completed".
std::expected<void, VaultError> require_confirmed(Database& db, const std::string& account_id);

// Runs `write(db)` for an account whose migration is completed. The state is read in the same
// transaction, under the same lock, as the write: no other writer can move it in between.
template <typename Write>
std::expected<void, VaultError> write_when_confirmed(Vault& vault, const std::string& account_id, Write&& write) {
  return vault.in_transaction([&](Database& db) -> std::expected<void, VaultError> {
    if (auto confirmed = require_confirmed(db, account_id); !confirmed) return confirmed;
    return write(db);
  });
}

}  // namespace vorameline::vault
