#pragma once
// What the vault accepts from the client before anything is written: identifiers and the
// account's documents. Pure functions of their arguments.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "vault/records.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

// Identifiers are checked but stored untrimmed, as given.
std::expected<void, VaultError> check_account_id(const std::string& account_id);  // account_required
std::expected<void, VaultError> check_identifier(const std::string& identifier);  // invalid_data

// The remaining checks answer invalid_data, or migration_state_invalid for the version.
std::expected<void, VaultError> check_documents(const PersonalData& personal, const LibraryPreferences& library);
std::expected<void, VaultError> check_reader_settings(const HtmlReaderSettings& settings);
std::expected<void, VaultError> check_cache(const std::optional<CatalogueCacheRecord>& cache);
std::expected<void, VaultError> check_migration_version(std::int64_t version);

}  // namespace vorameline::vault
