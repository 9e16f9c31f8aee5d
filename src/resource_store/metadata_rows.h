#pragma once
// The resource_metadata rows of the vault, as the store reads and writes them.

#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "vault/vault.h"

namespace vorameline::resource_store {

struct MetadataRow {
  std::string account_id, resource_id;
  std::optional<std::string> opaque_path, mime_type;
  std::optional<std::int64_t> byte_size;
  std::optional<std::string> sha256, local_version, remote_version;
  std::string state;
  std::optional<std::string> crypto_metadata_json;
  std::string updated_at;
};

// Errors are SQLite's texts; the store answers storage_unavailable for any of them.
std::expected<std::optional<MetadataRow>, std::string> read_row(vault::Vault& vault, const std::string& account_id,
                                                               const std::string& resource_id);
// Inserts, or on (account, resource) updates everything but remote_version.
std::expected<void, std::string> upsert_row(vault::Vault& vault, const MetadataRow& row);
std::expected<void, std::string> delete_row(vault::Vault& vault, const std::string& account_id,
                                            const std::string& resource_id);
std::expected<std::vector<std::string>, std::string> all_opaque_paths(vault::Vault& vault);

}  // namespace vorameline::resource_store
