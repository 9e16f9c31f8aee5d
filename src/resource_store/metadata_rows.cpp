/*
 * Four vault queries over resource_metadata, each run inside vault.locked with parameters bound to
 * ?1, ?2 and so on in argument order. Every function returns the SQLite error text on failure and
 * leaves the mapping to store error kinds to its caller.
 */
#include "resource_store/metadata_rows.h"

namespace vorameline::resource_store {

using vault::Database;
using vault::Statement;

std::expected<std::optional<MetadataRow>, std::string> read_row(vault::Vault& vault, const std::string& account_id,
                                                               const std::string& resource_id) {
  return vault.locked([&](Database& db) {
    return vault::query_one(
        db,
        "SELECT opaque_path, mime_type, byte_size, sha256, local_version, remote_version, state, crypto_metadata_json, "
        "updated_at FROM resource_metadata WHERE account_id = ?1 AND resource_id = ?2",
        [&](const Statement& row) {
          // The SELECT fixes the indexes, 0 opaque_path through 8 updated_at; byte_size, column 2,
          // starts empty here and is set below only when not NULL.
          MetadataRow out{account_id,           resource_id,          row.optional_text(0), row.optional_text(1),
                          std::nullopt,         row.optional_text(3), row.optional_text(4), row.optional_text(5),
                          row.text(6),          row.optional_text(7), row.text(8)};
          if (!row.is_null(2)) out.byte_size = row.integer(2);
          return out;
        },
        account_id, resource_id);
  });
}

std::expected<void, std::string> upsert_row(vault::Vault& vault, const MetadataRow& row) {
  return vault.locked([&](Database& db) {
    // remote_version is inserted as NULL and left out of the update list, so an upsert never sets
    // or clears it; the ten arguments bind ?1 to ?10 in VALUES order.
    return vault::exec(
        db,
        "INSERT INTO resource_metadata (account_id, resource_id, opaque_path, mime_type, byte_size, sha256, "
        "local_version, remote_version, state, crypto_metadata_json, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9, ?10) ON CONFLICT(account_id, resource_id) DO UPDATE SET "
        "opaque_path = excluded.opaque_path, mime_type = excluded.mime_type, byte_size = excluded.byte_size, "
        "sha256 = excluded.sha256, local_version = excluded.local_version, state = excluded.state, "
        "crypto_metadata_json = excluded.crypto_metadata_json, updated_at = excluded.updated_at",
        row.account_id, row.resource_id, row.opaque_path, row.mime_type, row.byte_size, row.sha256, row.local_version,
        row.state, row.crypto_metadata_json, row.updated_at);
  });
}

std::expected<void, std::string> delete_row(vault::Vault& vault, const std::string& account_id,
                                            const std::string& resource_id) {
  return vault.locked([&](Database& db) {
    // Deleting a pair with no row is not an SQL error.
    return vault::exec(db, "DELETE FROM resource_metadata WHERE account_id = ?1 AND resource_id = ?2", account_id,
                       resource_id);
  });
}

std::expected<std::vector<std::string>, std::string> all_opaque_paths(vault::Vault& vault) {
  return vault.locked([&](Database& db) {
    // Rows without a file are skipped, so the list holds only names that may exist in the store's
    // folder.
    return vault::query_all(db, "SELECT opaque_path FROM resource_metadata WHERE opaque_path IS NOT NULL",
                            [](const Statement& row) { return row.text(0); });
  });
}

}  // namespace vorameline::resource_store
