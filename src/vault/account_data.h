#pragma once
// An account's structured data in the vault: personal data, library preferences, reader
// settings per scope and the catalogue cache, with the one-time migration that brings them in.
//
// Migration states: absent → (import) pending → (confirm) completed. Imports are refused once
// completed; replacing, saving a reader setting and replacing the cache need completed.

#include <expected>
#include <optional>
#include <string>

#include "vault/records.h"
#include "vault/vault.h"

namespace vorameline::vault {

inline constexpr const char* kMigrationCollection = "legacy-web-structured-v1";

// Text checks shared by every vault command. The untrimmed text is what gets stored.
std::expected<void, VaultError> check_account_id(const std::string& account_id);  // account_required
std::expected<void, VaultError> check_identifier(const std::string& identifier);  // invalid_data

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
