#pragma once
// An account's structured data in the vault: personal data, library preferences, reader
// settings per scope and the catalogue cache, with the one-time migration that brings them in
// (migration_state.h). Imports are refused once the migration is completed; replacing, saving a
// reader setting and replacing the cache need it completed, checked in the write's own transaction.

#include <expected>
#include <optional>
#include <string>

#include "vault/records.h"
#include "vault/vault.h"

namespace vorameline::vault {

std::expected<AccountSnapshot, VaultError> load_account_data(Vault& vault, const std::string& account_id);
std::expected<void, VaultError> import_account_data(Vault& vault, const std::string& account_id,
                                                    std::int64_t migration_version, const AccountImport& snapshot);
std::expected<void, VaultError> confirm_account_migration(Vault& vault, const std::string& account_id,
                                                          std::int64_t migration_version);
std::expected<void, VaultError> replace_account_data(Vault& vault, const std::string& account_id,
                                                     const PersonalData& personal_data,
                                                     const LibraryPreferences& library_preferences);
std::expected<void, VaultError> save_reader_document_setting(Vault& vault, const std::string& account_id,
                                                             const std::string& scope,
                                                             const HtmlReaderSettings& settings);
std::expected<void, VaultError> replace_catalogue_cache(Vault& vault, const std::string& account_id,
                                                        const std::optional<CatalogueCacheRecord>& cache);

}  // namespace vorameline::vault
