/*
 * Converts vault records to and from the JSON the client exchanges. Each decoder first checks the
 * value is a record with d::record, then reads required fields with d::field and converts them
 * with d::text, d::integer, d::number or d::boolean; nested records, lists and maps reuse the
 * helpers above. Failures are raised as ipc::decode::Failure for decode_argument to turn into a
 * rejection. Each encoder writes an object key by key under the same names its decoder reads, so a
 * decoded record encodes back to the same keys.
 */
#include "app/vault_codec.h"

#include "ipc/decode.h"

namespace vorameline::app::vault_codec {

namespace d = ipc::decode;
using namespace vault;

namespace {
// Brace initialization is positional, so the field order must match the member order of
// ReaderSettings.
ReaderSettings reader_settings(const Json& v) {
  d::record(v, "ReaderSettings");
  return {d::number(d::field(v, "fontScale")),      d::number(d::field(v, "lineHeight")),
          d::number(d::field(v, "sideMarginPercent")), d::text(d::field(v, "backgroundMode")),
          d::integer(d::field(v, "tocDepth")),      d::integer(d::field(v, "autoSpeedIndex"))};
}

// The three optional texts are looked up by name on the record itself, so the key may be absent,
// while id and contentId must be present.
PersonalCompositionItem composition_item(const Json& v) {
  d::record(v, "PersonalCompositionItem");
  return {d::text(d::field(v, "id")), d::text(d::field(v, "contentId")), d::optional_text(v, "titleSnapshot"),
          d::optional_text(v, "versionSeen"), d::optional_text(v, "legacyKey")};
}

PersonalComposition composition(const Json& v) {
  d::record(v, "PersonalComposition");
  return {d::text(d::field(v, "id")), d::text(d::field(v, "title")),
          d::list<PersonalCompositionItem>(d::field(v, "items"), composition_item), d::text(d::field(v, "createdAt")),
          d::text(d::field(v, "updatedAt"))};
}

LibraryFavorite favorite(const Json& v) {
  d::record(v, "LibraryFavoriteState");
  return {d::text(d::field(v, "key")),    d::text(d::field(v, "kind")),
          d::text(d::field(v, "id")),     d::text(d::field(v, "titleSnapshot")),
          d::text(d::field(v, "origin")), d::boolean(d::field(v, "favorite")),
          d::text(d::field(v, "updatedAt"))};
}

Json encode(const ReaderSettings& s) {
  Json out = Json::object();
  out["fontScale"] = s.font_scale;
  out["lineHeight"] = s.line_height;
  out["sideMarginPercent"] = s.side_margin_percent;
  out["backgroundMode"] = s.background_mode;
  out["tocDepth"] = s.toc_depth;
  out["autoSpeedIndex"] = s.auto_speed_index;
  return out;
}

Json encode(const HtmlReaderSettings& s) {
  Json layers = Json::object();
  for (const auto& [layer, shown] : s.layers) layers[layer] = shown;
  Json out = Json::object();
  out["layers"] = std::move(layers);
  out["iastMode"] = s.iast_mode;
  return out;
}
}  // namespace

// Fields are assigned by name here rather than through positional braces.
PersonalData personal_data(const Json& v) {
  d::record(v, "PersonalDataV1");
  PersonalData data;
  data.schema = d::text(d::field(v, "schema"));
  data.version = d::integer(d::field(v, "version"));
  data.compositions = d::list<PersonalComposition>(d::field(v, "compositions"), composition);
  data.reader_settings = reader_settings(d::field(v, "readerSettings"));
  // Lists and maps convert each element with the given function, so one non-text entry fails the
  // whole decode.
  data.acknowledged_new_content_ids = d::list<std::string>(d::field(v, "acknowledgedNewContentIds"), d::text);
  data.acknowledged_content_versions = d::map<std::string>(d::field(v, "acknowledgedContentVersions"), d::text);
  return data;
}

LibraryPreferences library_preferences(const Json& v) {
  d::record(v, "LibraryPreferencesV1");
  return {d::text(d::field(v, "schema")), d::integer(d::field(v, "version")),
          d::list<LibraryFavorite>(d::field(v, "favorites"), favorite)};
}

HtmlReaderSettings html_reader_settings(const Json& v) {
  d::record(v, "HtmlReaderSettings");
  return {d::map<bool>(d::field(v, "layers"), d::boolean), d::text(d::field(v, "iastMode"))};
}

// Null is checked before the record check, so an explicit null means no cache rather than a
// failure.
std::optional<CatalogueCacheRecord> catalogue_cache(const Json& v) {
  if (v.is_null()) return std::nullopt;
  d::record(v, "DesktopCatalogueCacheRecord");
  return CatalogueCacheRecord{d::text(d::field(v, "savedAt")), d::text(d::field(v, "catalogueJson")),
                              d::text(d::field(v, "categoriesJson"))};
}

AccountImport account_import(const Json& v) {
  d::record(v, "DesktopAccountImport");
  AccountImport snapshot;
  snapshot.personal_data = personal_data(d::field(v, "personalData"));
  snapshot.library_preferences = library_preferences(d::field(v, "libraryPreferences"));
  snapshot.reader_document_settings =
      d::map<HtmlReaderSettings>(d::field(v, "readerDocumentSettings"), html_reader_settings);
  // catalogueCache may be missing entirely: an absent key leaves the snapshot's cache untouched,
  // while a null one becomes nullopt through catalogue_cache.
  auto cache = d::object(v).find("catalogueCache");
  if (cache != v.end()) snapshot.catalogue_cache = catalogue_cache(*cache);
  return snapshot;
}

DeviceBootstrapRecord device_bootstrap(const Json& v) {
  d::record(v, "DeviceBootstrapRecord");
  return {d::text(d::field(v, "phase")),
          d::integer(d::field(v, "version")),
          d::list<std::string>(d::field(v, "requestedResourceIds"), d::text),
          d::list<std::string>(d::field(v, "failedResourceIds"), d::text),
          d::text(d::field(v, "updatedAt")),
          d::optional_text(v, "completedAt")};
}

KeepOfflineChange keep_offline_change(const Json& v) {
  d::record(v, "KeepOfflineChange");
  // The value is optional: an absent or null "value" leaves keep_offline as nullopt; otherwise it
  // must be a record with a boolean keepOffline, so {"value": {"keepOffline": true}} gives true.
  KeepOfflineChange change{d::text(d::field(v, "entityId")), d::text(d::field(v, "operation")), std::nullopt};
  auto value = v.find("value");
  if (value != v.end() && !value->is_null())
    change.keep_offline = d::boolean(d::field(d::record(*value, "KeepOfflineValue"), "keepOffline"));
  return change;
}

// The three optional item fields are omitted when empty rather than written as null, which matches
// how optional_text reads them back.
Json encode(const PersonalData& data) {
  Json compositions = Json::array();
  for (const auto& practice : data.compositions) {
    Json items = Json::array();
    for (const auto& item : practice.items) {
      Json entry = Json::object();
      entry["id"] = item.id;
      entry["contentId"] = item.content_id;
      if (item.title_snapshot) entry["titleSnapshot"] = *item.title_snapshot;
      if (item.version_seen) entry["versionSeen"] = *item.version_seen;
      if (item.legacy_key) entry["legacyKey"] = *item.legacy_key;
      items.push_back(std::move(entry));
    }
    Json out = Json::object();
    out["id"] = practice.id;
    out["title"] = practice.title;
    out["items"] = std::move(items);
    out["createdAt"] = practice.created_at;
    out["updatedAt"] = practice.updated_at;
    compositions.push_back(std::move(out));
  }
  Json versions = Json::object();
  // Acknowledged versions become an object keyed by content id.
  for (const auto& [id, version] : data.acknowledged_content_versions) versions[id] = version;
  Json out = Json::object();
  out["schema"] = data.schema;
  out["version"] = data.version;
  out["compositions"] = std::move(compositions);
  out["readerSettings"] = encode(data.reader_settings);
  // A vector of strings converts directly to a JSON array.
  out["acknowledgedNewContentIds"] = data.acknowledged_new_content_ids;
  out["acknowledgedContentVersions"] = std::move(versions);
  return out;
}

Json encode(const LibraryPreferences& library) {
  Json favorites = Json::array();
  for (const auto& f : library.favorites) {
    Json entry = Json::object();
    entry["key"] = f.key;
    entry["kind"] = f.kind;
    entry["id"] = f.id;
    entry["titleSnapshot"] = f.title_snapshot;
    entry["origin"] = f.origin;
    entry["favorite"] = f.favorite;
    entry["updatedAt"] = f.updated_at;
    favorites.push_back(std::move(entry));
  }
  Json out = Json::object();
  out["schema"] = library.schema;
  out["version"] = library.version;
  out["favorites"] = std::move(favorites);
  return out;
}

// Missing personal data or library preferences become null, and catalogueCache and migration are
// written as null when absent, so every key is always present.
Json encode(const AccountSnapshot& snapshot) {
  Json settings = Json::object();
  for (const auto& [scope, value] : snapshot.reader_document_settings) settings[scope] = encode(value);
  Json out = Json::object();
  out["personalData"] = snapshot.personal_data ? encode(*snapshot.personal_data) : Json();
  out["libraryPreferences"] = snapshot.library_preferences ? encode(*snapshot.library_preferences) : Json();
  out["readerDocumentSettings"] = std::move(settings);
  if (snapshot.catalogue_cache) {
    Json cache = Json::object();
    cache["savedAt"] = snapshot.catalogue_cache->saved_at;
    cache["catalogueJson"] = snapshot.catalogue_cache->catalogue_json;
    cache["categoriesJson"] = snapshot.catalogue_cache->categories_json;
    out["catalogueCache"] = std::move(cache);
  } else {
    out["catalogueCache"] = nullptr;
  }
  if (snapshot.migration) {
    Json migration = Json::object();
    migration["version"] = snapshot.migration->version;
    migration["state"] = snapshot.migration->state;
    out["migration"] = std::move(migration);
  } else {
    out["migration"] = nullptr;
  }
  return out;
}

Json encode(const DeviceBootstrapRecord& record) {
  Json out = Json::object();
  out["phase"] = record.phase;
  out["version"] = record.version;
  out["requestedResourceIds"] = record.requested_resource_ids;
  out["failedResourceIds"] = record.failed_resource_ids;
  out["updatedAt"] = record.updated_at;
  // completedAt is written as null when absent, unlike composition items, which leave absent
  // fields out.
  out["completedAt"] = record.completed_at ? Json(*record.completed_at) : Json();
  return out;
}

Json encode(const std::vector<KeepOfflineEntry>& entries) {
  Json out = Json::array();
  for (const auto& entry : entries) {
    Json item = Json::object();
    item["resourceId"] = entry.resource_id;
    item["keepOffline"] = entry.keep_offline;
    out.push_back(std::move(item));
  }
  return out;
}

Json encode(const StorageStatus& status) {
  Json out = Json::object();
  // ready is always true in this encoding; nothing in the status decides it.
  out["ready"] = true;
  out["schemaVersion"] = status.schema_version;
  out["databaseFilename"] = status.database_filename;
  out["deviceId"] = status.device_id;
  return out;
}

Json encode(const ProbeReport& report) {
  auto verdict = [](const ProbeVerdict& v) {
    Json out = Json::object();
    // A passed probe becomes "passed", any other becomes "failed", with its detail kept as is.
    out["status"] = v.passed ? "passed" : "failed";
    out["detail"] = v.detail;
    return out;
  };
  Json out = Json::object();
  out["sqlcipher"] = verdict(report.sqlcipher);
  out["encryptedMedia"] = verdict(report.encrypted_media);
  // The credential store's verdict is sent under the key "osKeyStore".
  out["osKeyStore"] = verdict(report.credential_store);
  return out;
}

}  // namespace vorameline::app::vault_codec
