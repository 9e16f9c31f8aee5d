/*
 * Plain value types for one account's stored data: imported personal data and library preferences,
 * per-document reader settings, the catalogue cache, the migration state, and the device's
 * bootstrap and keep-offline records. AccountImport gathers what an import brings. AccountSnapshot
 * holds the same parts as read back, with the migration state added and each single part possibly
 * absent.
 */
#pragma once
// The records the vault stores for an account, as plain values (decoded by the command layer).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorameline::vault {

// Its fields line up with the reader columns of account_personal_state; the zeros are only member
// defaults.
struct ReaderSettings {
  double font_scale = 0, line_height = 0, side_margin_percent = 0;
  std::string background_mode;
  std::int64_t toc_depth = 0, auto_speed_index = 0;
};

struct PersonalCompositionItem {
  std::string id, content_id;
  // These are optional because the matching columns of personal_composition_item may be NULL.
  std::optional<std::string> title_snapshot, version_seen, legacy_key;
};

struct PersonalComposition {
  std::string id, title;
  std::vector<PersonalCompositionItem> items;
  std::string created_at, updated_at;
};

struct PersonalData {
  std::string schema;
  std::int64_t version = 0;
  std::vector<PersonalComposition> compositions;
  ReaderSettings reader_settings;
  std::vector<std::string> acknowledged_new_content_ids;
  std::map<std::string, std::string> acknowledged_content_versions;  // byte order = stored key order
};

struct LibraryFavorite {
  // key and id are stored as favorite_key and target_id in library_favorite, where favorite_key is
  // part of the primary key.
  std::string key, kind, id, title_snapshot, origin;
  bool favorite = false;
  std::string updated_at;
};

struct LibraryPreferences {
  std::string schema;
  std::int64_t version = 0;
  std::vector<LibraryFavorite> favorites;
};

struct HtmlReaderSettings {
  std::map<std::string, bool> layers;
  std::string iast_mode;
};

struct CatalogueCacheRecord {
  std::string saved_at, catalogue_json, categories_json;
};

struct AccountImport {
  PersonalData personal_data;
  LibraryPreferences library_preferences;
  std::map<std::string, HtmlReaderSettings> reader_document_settings;
  std::optional<CatalogueCacheRecord> catalogue_cache;
};

struct MigrationState {
  std::int64_t version = 0;
  std::string state;  // "pending" or "completed"
};

struct AccountSnapshot {
  std::optional<PersonalData> personal_data;
  std::optional<LibraryPreferences> library_preferences;
  std::map<std::string, HtmlReaderSettings> reader_document_settings;
  std::optional<CatalogueCacheRecord> catalogue_cache;
  std::optional<MigrationState> migration;
};

struct DeviceBootstrapRecord {
  // The schema accepts only in_progress, completed, completed_with_failures or interrupted here.
  std::string phase;
  std::int64_t version = 0;
  std::vector<std::string> requested_resource_ids, failed_resource_ids;
  std::string updated_at;
  std::optional<std::string> completed_at;
};

struct KeepOfflineChange {
  std::string entity_id, operation;
  std::optional<bool> keep_offline;  // the change's value, when it has one
};

struct KeepOfflineEntry {
  std::string resource_id;
  bool keep_offline = false;
};

}  // namespace vorameline::vault
