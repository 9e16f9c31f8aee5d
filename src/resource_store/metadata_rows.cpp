#include "resource_store/metadata_rows.h"

namespace vorameline::resource_store {

using vault::Database;

std::expected<std::optional<MetadataRow>, std::string> read_row(vault::Vault& vault, const std::string& account_id,
                                                               const std::string& resource_id) {
  return vault.locked([&](Database& db) -> std::expected<std::optional<MetadataRow>, std::string> {
    auto stmt = db.prepare(
        "SELECT opaque_path, mime_type, byte_size, sha256, local_version, remote_version, state, crypto_metadata_json, "
        "updated_at FROM resource_metadata WHERE account_id = ?1 AND resource_id = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, account_id).bind(2, resource_id);
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return std::optional<MetadataRow>();
    MetadataRow out{account_id, resource_id, stmt->optional_text(0), stmt->optional_text(1), std::nullopt,
                    stmt->optional_text(3), stmt->optional_text(4), stmt->optional_text(5), stmt->text(6),
                    stmt->optional_text(7), stmt->text(8)};
    if (!stmt->is_null(2)) out.byte_size = stmt->integer(2);
    return out;
  });
}

std::expected<void, std::string> upsert_row(vault::Vault& vault, const MetadataRow& row) {
  return vault.locked([&](Database& db) -> std::expected<void, std::string> {
    auto stmt = db.prepare(
        "INSERT INTO resource_metadata (account_id, resource_id, opaque_path, mime_type, byte_size, sha256, "
        "local_version, remote_version, state, crypto_metadata_json, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9, ?10) ON CONFLICT(account_id, resource_id) DO UPDATE SET "
        "opaque_path = excluded.opaque_path, mime_type = excluded.mime_type, byte_size = excluded.byte_size, "
        "sha256 = excluded.sha256, local_version = excluded.local_version, state = excluded.state, "
        "crypto_metadata_json = excluded.crypto_metadata_json, updated_at = excluded.updated_at");
    if (!stmt) return std::unexpected(stmt.error());
    stmt->bind(1, row.account_id)
        .bind(2, row.resource_id)
        .bind(3, row.opaque_path)
        .bind(4, row.mime_type)
        .bind(6, row.sha256)
        .bind(7, row.local_version)
        .bind(8, row.state)
        .bind(9, row.crypto_metadata_json)
        .bind(10, row.updated_at);
    if (row.byte_size) stmt->bind(5, *row.byte_size);
    else stmt->bind_null(5);
    return stmt->run();
  });
}

std::expected<void, std::string> delete_row(vault::Vault& vault, const std::string& account_id,
                                            const std::string& resource_id) {
  return vault.locked([&](Database& db) -> std::expected<void, std::string> {
    auto stmt = db.prepare("DELETE FROM resource_metadata WHERE account_id = ?1 AND resource_id = ?2");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->bind(1, account_id).bind(2, resource_id).run();
  });
}

std::expected<std::vector<std::string>, std::string> all_opaque_paths(vault::Vault& vault) {
  return vault.locked([&](Database& db) -> std::expected<std::vector<std::string>, std::string> {
    auto stmt = db.prepare("SELECT opaque_path FROM resource_metadata WHERE opaque_path IS NOT NULL");
    if (!stmt) return std::unexpected(stmt.error());
    std::vector<std::string> names;
    while (true) {
      auto row = stmt->step();
      if (!row) return std::unexpected(row.error());
      if (!*row) return names;
      names.push_back(stmt->text(0));
    }
  });
}

}  // namespace vorameline::resource_store
