#pragma once
// An account's structured data as rows of the vault's tables, on a connection the caller has
// locked (and, for writes, inside the caller's transaction). SQL failures answer
// database_unavailable; a stored text that does not read back answers invalid_data.

#include <expected>
#include <map>
#include <optional>
#include <string>

#include "vault/database.h"
#include "vault/records.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

// The texts of the *_json columns: compact JSON, object keys ascending.
struct StoredAcknowledgements {
  std::string ids, versions;
};
std::expected<StoredAcknowledgements, VaultError> store_acknowledgements(const PersonalData& personal);
std::string store_layers(const HtmlReaderSettings& settings);

// Each write replaces the account's previous rows of that kind; `now` stamps them.
std::expected<void, VaultError> write_personal_data(Database& db, const std::string& account_id,
                                                    const PersonalData& personal,
                                                    const StoredAcknowledgements& acknowledgements,
                                                    const std::string& now);
std::expected<void, VaultError> write_library_preferences(Database& db, const std::string& account_id,
                                                          const LibraryPreferences& library, const std::string& now);
// `layers` holds store_layers() of each scope's settings.
std::expected<void, VaultError> write_reader_settings(Database& db, const std::string& account_id,
                                                      const std::map<std::string, HtmlReaderSettings>& settings,
                                                      const std::map<std::string, std::string>& layers,
                                                      const std::string& now);
// Inserts or updates one scope's settings, leaving the others.
std::expected<void, VaultError> upsert_reader_setting(Database& db, const std::string& account_id,
                                                      const std::string& scope, const HtmlReaderSettings& settings,
                                                      const std::string& layers, const std::string& now);
// No cache removes the stored one.
std::expected<void, VaultError> write_catalogue_cache(Database& db, const std::string& account_id,
                                                      const std::optional<CatalogueCacheRecord>& cache);

std::expected<std::optional<PersonalData>, VaultError> read_personal_data(Database& db, const std::string& account_id);
std::expected<std::optional<LibraryPreferences>, VaultError> read_library_preferences(Database& db,
                                                                                      const std::string& account_id);
std::expected<std::map<std::string, HtmlReaderSettings>, VaultError> read_reader_settings(Database& db,
                                                                                         const std::string& account_id);
std::expected<std::optional<CatalogueCacheRecord>, VaultError> read_catalogue_cache(Database& db,
                                                                                    const std::string& account_id);

}  // namespace vorameline::vault
