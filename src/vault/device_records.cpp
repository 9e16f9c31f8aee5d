/*
 * Reads and writes per-account device state: sync checkpoints, the device bootstrap record,
 * keep-offline flags per resource and the journal sync consent. Each public function first
 * validates the account id and its other inputs, answering invalid_data before touching the
 * database. It then runs one statement inside vault.locked and passes SQL results through
 * or_database_unavailable. Writes are single-row upserts stamped with vault.now(), except the
 * bootstrap record, which carries its own times. The bootstrap's id lists are stored as compact
 * JSON arrays and checked again on read.
 */
#include "vault/device_records.h"

#include "ipc/json.h"
#include "vault/account_checks.h"
#include "vault/text_checks.h"

namespace vorameline::vault {

namespace {
constexpr VaultError kInvalid{VaultErrorKind::invalid_data};
// Collection names and sync cursors are both limited to this many bytes by is_checked_text.
constexpr std::size_t kMaxCollectionBytes = 128;
// The only bootstrap version accepted, on write and on read alike.
constexpr std::int64_t kBootstrapVersion = 1;

std::expected<void, VaultError> check_collection_text(const std::string& text) {
  if (!is_checked_text(text, kMaxCollectionBytes)) return std::unexpected(kInvalid);
  return {};
}

// Applied before a write and after a read, so a row that could not be written also cannot be
// returned.
std::expected<void, VaultError> check_bootstrap(const DeviceBootstrapRecord& record) {
  bool valid = (record.phase == "in_progress" || record.phase == "completed" ||
                record.phase == "completed_with_failures" || record.phase == "interrupted") &&
               record.version == kBootstrapVersion && !is_blank(record.updated_at);
  // Each id in both lists must pass check_identifier. Once valid is false, the && skips the
  // remaining checks.
  for (const auto* ids : {&record.requested_resource_ids, &record.failed_resource_ids})
    for (const auto& id : *ids) valid = valid && check_identifier(id).has_value();
  if (!valid) return std::unexpected(kInvalid);
  return {};
}

// Parses without throwing: malformed text yields a discarded value. Only an array of strings
// passes, so ["a","b"] gives two ids and [] an empty list, while ["a",1] or {} gives nullopt.
std::optional<std::vector<std::string>> parse_id_list(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded() || !value.is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const auto& id : value) {
    if (!id.is_string()) return std::nullopt;
    ids.push_back(id.get<std::string>());
  }
  return ids;
}

// dump() with no indent gives compact text, the form parse_id_list reads back.
std::string compact_list(const std::vector<std::string>& ids) { return Json(ids).dump(); }

// Runs one write on the locked connection; every SQL failure is the same answer.
template <typename... Values>
std::expected<void, VaultError> write_one(Vault& vault, std::string_view sql, const Values&... values) {
  return vault.locked([&](Database& db) { return or_database_unavailable(exec(db, sql, values...)); });
}

// The bootstrap columns as stored, before the id lists are parsed and the record is checked.
struct BootstrapRow {
  std::string phase;
  std::int64_t version;
  std::string requested_json, failed_json, updated_at;
  std::optional<std::string> completed_at;
};
}  // namespace

// An upsert must carry a keep_offline value and a delete must not; any other operation is not well
// formed.
bool is_well_formed(const KeepOfflineChange& change) {
  return (change.operation == "upsert" && change.keep_offline.has_value()) ||
         (change.operation == "delete" && !change.keep_offline.has_value());
}

std::expected<std::optional<std::string>, VaultError> read_sync_checkpoint(Vault& vault, const std::string& account_id,
                                                                           const std::string& collection) {
  if (auto ok = check_account_id(account_id); !ok) return std::unexpected(ok.error());
  if (auto ok = check_collection_text(collection); !ok) return std::unexpected(ok.error());
  // Only a checkpoint in the completed state counts.
  auto cursor = vault.locked([&](Database& db) {
    return or_database_unavailable(query_one(
        db, "SELECT remote_version FROM sync_checkpoint WHERE account_id = ?1 AND collection = ?2 AND state = 'completed'",
        [](const Statement& row) { return row.optional_text(0); }, account_id, collection));
  });
  if (!cursor) return std::unexpected(cursor.error());
  // value_or merges the two absences, no row and a NULL remote_version, into one nullopt.
  return cursor->value_or(std::nullopt);
}

std::expected<void, VaultError> write_sync_checkpoint(Vault& vault, const std::string& account_id,
                                                      const std::string& collection, const std::string& cursor) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_collection_text(collection); !ok) return ok;
  if (auto ok = check_collection_text(cursor); !ok) return ok;
  // On conflict local_version is left as stored; only remote_version, state and updated_at change.
  // A new row starts with local_version NULL.
  return write_one(vault,
                   "INSERT INTO sync_checkpoint (account_id, collection, local_version, remote_version, state, "
                   "updated_at) VALUES (?1, ?2, NULL, ?3, 'completed', ?4) ON CONFLICT(account_id, collection) DO "
                   "UPDATE SET remote_version = excluded.remote_version, state = 'completed', "
                   "updated_at = excluded.updated_at",
                   account_id, collection, cursor, vault.now());
}

std::expected<std::optional<DeviceBootstrapRecord>, VaultError> read_device_bootstrap(Vault& vault,
                                                                                      const std::string& account_id) {
  if (auto ok = check_account_id(account_id); !ok) return std::unexpected(ok.error());
  auto row = vault.locked([&](Database& db) {
    return or_database_unavailable(query_one(
        db,
        "SELECT phase, bootstrap_version, requested_resource_ids_json, failed_resource_ids_json, updated_at, "
        "completed_at FROM account_device_bootstrap WHERE account_id = ?1",
        [](const Statement& s) {
          return BootstrapRow{s.text(0), s.integer(1), s.text(2), s.text(3), s.text(4), s.optional_text(5)};
        },
        account_id));
  });
  if (!row) return std::unexpected(row.error());
  // A missing row is not an error: the caller gets an empty optional.
  if (!*row) return std::optional<DeviceBootstrapRecord>();
  const BootstrapRow& stored = **row;
  auto requested = parse_id_list(stored.requested_json);
  auto failed = parse_id_list(stored.failed_json);
  // Text that is not an array of strings makes the whole record invalid rather than yielding empty
  // lists.
  if (!requested || !failed) return std::unexpected(kInvalid);
  DeviceBootstrapRecord record{stored.phase, stored.version, std::move(*requested), std::move(*failed),
                               stored.updated_at, stored.completed_at};
  // Rechecking here turns a stored phase, version or id that fails validation into invalid_data.
  if (auto ok = check_bootstrap(record); !ok) return std::unexpected(ok.error());
  return record;
}

std::expected<void, VaultError> write_device_bootstrap(Vault& vault, const std::string& account_id,
                                                       const DeviceBootstrapRecord& record) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  // The record is validated before its lists are serialised, so nothing is written for a bad
  // record.
  if (auto ok = check_bootstrap(record); !ok) return ok;
  const std::string requested = compact_list(record.requested_resource_ids);
  const std::string failed = compact_list(record.failed_resource_ids);
  // Every column is replaced on conflict, including completed_at, which a record without one sets
  // to NULL.
  return write_one(vault,
                   "INSERT INTO account_device_bootstrap (account_id, phase, bootstrap_version, "
                   "requested_resource_ids_json, failed_resource_ids_json, updated_at, completed_at) VALUES "
                   "(?1, ?2, ?3, ?4, ?5, ?6, ?7) ON CONFLICT(account_id) DO UPDATE SET phase = excluded.phase, "
                   "bootstrap_version = excluded.bootstrap_version, "
                   "requested_resource_ids_json = excluded.requested_resource_ids_json, "
                   "failed_resource_ids_json = excluded.failed_resource_ids_json, updated_at = excluded.updated_at, "
                   "completed_at = excluded.completed_at",
                   account_id, record.phase, record.version, requested, failed, record.updated_at,
                   record.completed_at);
}

std::expected<std::vector<KeepOfflineEntry>, VaultError> list_resource_keep_offline(Vault& vault,
                                                                                    const std::string& account_id) {
  if (auto ok = check_account_id(account_id); !ok) return std::unexpected(ok.error());
  return vault.locked([&](Database& db) {
    return or_database_unavailable(query_all(
        db, "SELECT resource_id, keep_offline FROM account_resource_preference WHERE account_id = ?1 ORDER BY resource_id",
        [](const Statement& row) { return KeepOfflineEntry{row.text(0), row.integer(1) == 1}; }, account_id));
  });
}

std::expected<void, VaultError> apply_resource_keep_offline(Vault& vault, const std::string& account_id,
                                                            const KeepOfflineChange& change) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_identifier(change.entity_id); !ok) return ok;
  // Deleting a row that does not exist still succeeds, since a DELETE matching nothing is not an
  // SQL error.
  if (change.operation == "delete")
    return write_one(vault, "DELETE FROM account_resource_preference WHERE account_id = ?1 AND resource_id = ?2",
                     account_id, change.entity_id);
  // Any operation other than "delete" takes this path. A missing keep_offline is stored as false,
  // and the bool binds as 0 or 1.
  return write_one(vault,
                   "INSERT INTO account_resource_preference (account_id, resource_id, keep_offline, updated_at) "
                   "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(account_id, resource_id) DO UPDATE SET "
                   "keep_offline = excluded.keep_offline, updated_at = excluded.updated_at",
                   account_id, change.entity_id, change.keep_offline.value_or(false), vault.now());
}

std::expected<std::string, VaultError> read_journal_sync_consent(Vault& vault, const std::string& account_id) {
  if (auto ok = check_account_id(account_id); !ok) return std::unexpected(ok.error());
  auto consent = vault.locked([&](Database& db) {
    return or_database_unavailable(query_one(
        db, "SELECT journal_sync_consent FROM account_device_preference WHERE account_id = ?1",
        [](const Statement& row) { return row.text(0); }, account_id));
  });
  if (!consent) return std::unexpected(consent.error());
  // An account with no preference row reads as unknown; the writer below never stores that value.
  return consent->value_or("unknown");
}

std::expected<void, VaultError> write_journal_sync_consent(Vault& vault, const std::string& account_id,
                                                           const std::string& consent) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  // Only the two explicit choices may be stored; anything else, including unknown, is
  // invalid_data.
  if (consent != "enabled" && consent != "disabled") return std::unexpected(kInvalid);
  return write_one(vault,
                   "INSERT INTO account_device_preference (account_id, journal_sync_consent, updated_at) VALUES "
                   "(?1, ?2, ?3) ON CONFLICT(account_id) DO UPDATE SET "
                   "journal_sync_consent = excluded.journal_sync_consent, updated_at = excluded.updated_at",
                   account_id, consent, vault.now());
}

}  // namespace vorameline::vault
