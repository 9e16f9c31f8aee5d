#include "vault/schema.h"

namespace vorameline::vault {

// Version 1 creates the base tables with plain CREATE TABLE, so it would fail where they already
// exist, and migrate_schema runs it only when the recorded version is below 1. The CHECK on
// desktop_installation.singleton allows at most one row, which holds the device id.
// sync_checkpoint, keyed by account and collection, holds both the migration state and other
// per-collection checkpoints.
const char* const kSchemaVersion1 = R"SQL(
CREATE TABLE desktop_installation (
  singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
  device_id TEXT NOT NULL UNIQUE,
  created_at TEXT NOT NULL
);
CREATE TABLE account_personal_state (
  account_id TEXT PRIMARY KEY,
  schema_name TEXT NOT NULL,
  schema_version INTEGER NOT NULL,
  font_scale REAL NOT NULL,
  line_height REAL NOT NULL,
  side_margin_percent REAL NOT NULL,
  background_mode TEXT NOT NULL,
  toc_depth INTEGER NOT NULL,
  auto_speed_index INTEGER NOT NULL,
  acknowledged_content_ids_json TEXT NOT NULL,
  acknowledged_content_versions_json TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE personal_composition (
  account_id TEXT NOT NULL,
  id TEXT NOT NULL,
  title TEXT NOT NULL,
  position INTEGER NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, id),
  FOREIGN KEY (account_id) REFERENCES account_personal_state(account_id) ON DELETE CASCADE
);
CREATE TABLE personal_composition_item (
  account_id TEXT NOT NULL,
  composition_id TEXT NOT NULL,
  id TEXT NOT NULL,
  content_id TEXT NOT NULL,
  position INTEGER NOT NULL,
  title_snapshot TEXT,
  version_seen TEXT,
  legacy_key TEXT,
  PRIMARY KEY (account_id, composition_id, id),
  FOREIGN KEY (account_id, composition_id) REFERENCES personal_composition(account_id, id) ON DELETE CASCADE
);
CREATE INDEX personal_composition_item_content ON personal_composition_item(account_id, content_id);
CREATE TABLE library_preference_state (
  account_id TEXT PRIMARY KEY,
  schema_name TEXT NOT NULL,
  schema_version INTEGER NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE TABLE library_favorite (
  account_id TEXT NOT NULL,
  favorite_key TEXT NOT NULL,
  kind TEXT NOT NULL,
  target_id TEXT NOT NULL,
  title_snapshot TEXT NOT NULL,
  origin TEXT NOT NULL,
  favorite INTEGER NOT NULL CHECK (favorite IN (0, 1)),
  position INTEGER NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, favorite_key),
  FOREIGN KEY (account_id) REFERENCES library_preference_state(account_id) ON DELETE CASCADE
);
CREATE INDEX library_favorite_target ON library_favorite(account_id, kind, target_id);
CREATE TABLE reader_document_setting (
  account_id TEXT NOT NULL,
  scope TEXT NOT NULL,
  layers_json TEXT NOT NULL,
  iast_mode TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, scope)
);
CREATE TABLE catalogue_cache (
  account_id TEXT PRIMARY KEY,
  catalogue_json TEXT NOT NULL,
  categories_json TEXT NOT NULL,
  local_version TEXT,
  remote_version TEXT,
  saved_at TEXT NOT NULL
);
CREATE TABLE resource_metadata (
  account_id TEXT NOT NULL,
  resource_id TEXT NOT NULL,
  opaque_path TEXT,
  mime_type TEXT,
  byte_size INTEGER,
  sha256 TEXT,
  local_version TEXT,
  remote_version TEXT,
  state TEXT NOT NULL,
  crypto_metadata_json TEXT,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, resource_id)
);
CREATE TABLE personal_document_index (
  account_id TEXT NOT NULL,
  document_id TEXT NOT NULL,
  title TEXT NOT NULL,
  source_filename TEXT,
  source_sha256 TEXT,
  mime_type TEXT,
  byte_size INTEGER,
  opaque_resource_path TEXT,
  document_version TEXT,
  metadata_json TEXT,
  imported_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, document_id)
);
CREATE TABLE sync_checkpoint (
  account_id TEXT NOT NULL,
  collection TEXT NOT NULL,
  local_version TEXT,
  remote_version TEXT,
  state TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, collection)
);
)SQL";

// Version 2 adds the device-level tables. Its CHECK constraints bound the stored values to four
// bootstrap phases, keep_offline 0 or 1, and a consent of 'enabled' or 'disabled', so "unknown"
// can never be a stored consent. IF NOT EXISTS lets the script run on a database that already has
// these tables.
const char* const kSchemaVersion2 = R"SQL(
CREATE TABLE IF NOT EXISTS account_device_bootstrap (
  account_id TEXT PRIMARY KEY,
  phase TEXT NOT NULL CHECK (phase IN ('in_progress', 'completed', 'completed_with_failures', 'interrupted')),
  bootstrap_version INTEGER NOT NULL,
  requested_resource_ids_json TEXT NOT NULL,
  failed_resource_ids_json TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  completed_at TEXT
);
CREATE TABLE IF NOT EXISTS account_resource_preference (
  account_id TEXT NOT NULL,
  resource_id TEXT NOT NULL,
  keep_offline INTEGER NOT NULL CHECK (keep_offline IN (0, 1)),
  updated_at TEXT NOT NULL,
  PRIMARY KEY (account_id, resource_id)
);
CREATE TABLE IF NOT EXISTS account_device_preference (
  account_id TEXT PRIMARY KEY,
  journal_sync_consent TEXT NOT NULL CHECK (journal_sync_consent IN ('enabled', 'disabled')),
  updated_at TEXT NOT NULL
);
)SQL";

std::expected<std::int64_t, std::string> current_schema_version(Database& db) {
  // COALESCE turns the empty table's NULL maximum into 0, so a fresh database reads as version 0.
  auto version = query_one(db, "SELECT COALESCE(MAX(version), 0) FROM local_schema_migration",
                           [](const Statement& row) { return row.integer(0); });
  if (!version) return std::unexpected(version.error());
  // value_or(0) also maps an absent row to 0.
  return version->value_or(0);
}

namespace {
std::expected<void, std::string> apply_step(Database& db, std::int64_t version, const char* script,
                                            const std::string& now) {
  // The script and its bookkeeping row are committed together, and only after both succeed, so a
  // version is recorded only once its script has run.
  auto tx = Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  if (auto done = db.exec(script); !done) return done;
  if (auto done = exec(db, "INSERT INTO local_schema_migration(version, applied_at) VALUES (?1, ?2)", version, now); !done)
    return done;
  return tx->commit();
}
}  // namespace

std::expected<void, VaultError> migrate_schema(Database& db, const std::function<std::string()>& now) {
  const VaultError unavailable{VaultErrorKind::database_unavailable};
  // The bookkeeping table must exist before the version can be read. IF NOT EXISTS makes this
  // harmless on every later open.
  if (!db.exec("CREATE TABLE IF NOT EXISTS local_schema_migration (version INTEGER PRIMARY KEY, applied_at TEXT NOT NULL);"))
    return std::unexpected(unavailable);
  auto version = current_schema_version(db);
  if (!version) return std::unexpected(unavailable);
  // A newer schema is refused before any step runs and carries the version found, for example a
  // stored 3 against kCurrentSchemaVersion 2.
  if (*version > kCurrentSchemaVersion) return std::unexpected(VaultError{VaultErrorKind::schema_too_new, *version});
  // Steps run in order, and each is skipped once the database has reached it: version 0 runs steps
  // 1 and 2, version 1 runs only step 2, and version 2 runs none. The first failing step stops the
  // rest, and now() is called afresh for each step that runs.
  if (*version < 1 && !apply_step(db, 1, kSchemaVersion1, now())) return std::unexpected(unavailable);
  if (*version < 2 && !apply_step(db, 2, kSchemaVersion2, now())) return std::unexpected(unavailable);
  return {};
}

}  // namespace vorameline::vault
