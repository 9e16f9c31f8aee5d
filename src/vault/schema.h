#pragma once
// The vault's schema: two versions, applied in order, each in its own transaction.

#include <cstdint>
#include <expected>
#include <functional>
#include <string>

#include "vault/database.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

inline constexpr std::int64_t kCurrentSchemaVersion = 2;

extern const char* const kSchemaVersion1;
extern const char* const kSchemaVersion2;

// `SELECT COALESCE(MAX(version), 0) FROM local_schema_migration`.
std::expected<std::int64_t, std::string> current_schema_version(Database& db);

// Creates the bookkeeping table, refuses a newer schema untouched, and brings an older one to
// the current version. `now` gives the time text of each applied step.
std::expected<void, VaultError> migrate_schema(Database& db, const std::function<std::string()>& now);

}  // namespace vorameline::vault
