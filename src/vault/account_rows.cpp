/*
 * Maps account documents to and from SQL rows. The writers replace whole sets: they upsert the
 * account's state row, delete the child rows, then insert them again. Each child row gets a
 * position from its index in the input, so the readers' ORDER BY position brings back the same
 * order. The acknowledgement and layer JSON columns are made by the store_ functions before
 * writing and parsed again on reading, where malformed text or wrong value types give
 * invalid_data. The readers return an empty optional when the account's state row is absent.
 */
#include "vault/account_rows.h"

#include <vector>

#include "ipc/json.h"
#include "vault/account_checks.h"

namespace vorameline::vault {

namespace {

// This is the single error returned for any malformed stored JSON or acknowledgement serialisation
// failure.
constexpr VaultError kInvalid{VaultErrorKind::invalid_data};

// Compact JSON, keys ascending (std::map order), as stored in the *_json columns.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

// Each map entry becomes one key of a JSON object. object[key] assignment means a repeated key
// keeps its last value.
template <typename Map>
std::string compact_map(const Map& map) {
  Json object = Json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return compact(object);
}

// Parses a stored JSON text back; anything unreadable is invalid data, not a crash.
std::optional<Json> parse_stored(const std::string& text) {
  // With exceptions turned off, a syntax error gives a discarded value instead of throwing, and
  // that is turned into nullopt here.
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

// The account_personal_state row, its JSON columns still as text.
struct PersonalStateRow {
  // Schema, version and reader settings are filled from the row. The composition and
  // acknowledgement lists start empty for the later steps to fill.
  PersonalData data;  // without compositions and acknowledgements
  std::string ids_json, versions_json;
};

// An entry to write, with its practice and its place in it.
struct ItemEntry {
  // These point into the PersonalData given to write_personal_data. They stay valid only for that
  // call, which builds and uses the vector.
  const std::string* composition_id;
  const PersonalCompositionItem* item;
  // This is the 0-based index of the item within its own practice.
  std::int64_t position;
};

// An item as read back, still carrying its practice id, before it is grouped under that practice.
struct ItemRow {
  std::string composition_id;
  PersonalCompositionItem item;
};

struct ReaderSettingRow {
  std::string scope, layers_json, iast_mode;
};

// The ids must form an array of strings and the versions an object of strings. For example,
// ["a","b"] adds two ids, while {"a":1} fails with invalid_data. Values are appended, so data is
// expected to arrive with both collections empty.
std::expected<void, VaultError> read_acknowledgements(const PersonalStateRow& row, PersonalData& data) {
  auto ids = parse_stored(row.ids_json);
  auto versions = parse_stored(row.versions_json);
  if (!ids || !ids->is_array() || !versions || !versions->is_object()) return std::unexpected(kInvalid);
  for (const auto& id : *ids) {
    if (!id.is_string()) return std::unexpected(kInvalid);
    data.acknowledged_new_content_ids.push_back(id.get<std::string>());
  }
  for (const auto& [key, value] : versions->items()) {
    if (!value.is_string()) return std::unexpected(kInvalid);
    data.acknowledged_content_versions[key] = value.get<std::string>();
  }
  return {};
}

}  // namespace

// Both acknowledgement collections are serialised. Any Json exception, such as the strict handler
// meeting text that is not valid UTF-8, becomes invalid_data.
std::expected<StoredAcknowledgements, VaultError> store_acknowledgements(const PersonalData& personal) {
  try {
    return StoredAcknowledgements{compact(Json(personal.acknowledged_new_content_ids)),
                                  compact_map(personal.acknowledged_content_versions)};
  } catch (const Json::exception&) {
    return std::unexpected(kInvalid);
  }
}

// The layer map becomes a compact object, so {iast: true} is stored as {"iast":true}.
std::string store_layers(const HtmlReaderSettings& settings) { return compact_map(settings.layers); }

std::expected<void, VaultError> write_personal_data(Database& db, const std::string& account_id,
                                                    const PersonalData& personal,
                                                    const StoredAcknowledgements& acknowledgements,
                                                    const std::string& now) {
  const ReaderSettings& s = personal.reader_settings;
  // The conflict on account_id keeps a single row per account. A repeated write replaces every
  // column, updated_at included.
  auto upserted = exec(
      db,
      "INSERT INTO account_personal_state (account_id, schema_name, schema_version, font_scale, line_height, "
      "side_margin_percent, background_mode, toc_depth, auto_speed_index, acknowledged_content_ids_json, "
      "acknowledged_content_versions_json, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12) "
      "ON CONFLICT(account_id) DO UPDATE SET schema_name = excluded.schema_name, "
      "schema_version = excluded.schema_version, font_scale = excluded.font_scale, "
      "line_height = excluded.line_height, side_margin_percent = excluded.side_margin_percent, "
      "background_mode = excluded.background_mode, toc_depth = excluded.toc_depth, "
      "auto_speed_index = excluded.auto_speed_index, "
      "acknowledged_content_ids_json = excluded.acknowledged_content_ids_json, "
      "acknowledged_content_versions_json = excluded.acknowledged_content_versions_json, "
      "updated_at = excluded.updated_at",
      account_id, personal.schema, personal.version, s.font_scale, s.line_height, s.side_margin_percent,
      s.background_mode, s.toc_depth, s.auto_speed_index, acknowledgements.ids, acknowledgements.versions, now);
  if (!upserted) return or_database_unavailable(upserted);
  // The practices' entries go with them (ON DELETE CASCADE).
  if (auto cleared = exec(db, "DELETE FROM personal_composition WHERE account_id = ?1", account_id); !cleared)
    return or_database_unavailable(cleared);

  // exec_each passes each composition's index as its position: the first practice is stored at 0,
  // the second at 1, and so on.
  auto practices = exec_each(
      db,
      "INSERT INTO personal_composition (account_id, id, title, position, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      personal.compositions, [&](Statement& s, const PersonalComposition& practice, std::int64_t position) {
        s.bind_all(account_id, practice.id, practice.title, position, practice.created_at, practice.updated_at);
      });
  if (!practices) return or_database_unavailable(practices);
  // Items from every practice go into one list. Their positions restart at 0 in each practice, so
  // two practices of 30 items both use 0 to 29.
  std::vector<ItemEntry> items;
  for (const auto& practice : personal.compositions)
    for (std::size_t j = 0; j < practice.items.size(); ++j)
      items.push_back({&practice.id, &practice.items[j], static_cast<std::int64_t>(j)});
  return or_database_unavailable(exec_each(
      db,
      "INSERT INTO personal_composition_item (account_id, composition_id, id, content_id, position, title_snapshot, "
      "version_seen, legacy_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
      items, [&](Statement& s, const ItemEntry& entry, std::int64_t) {
        const PersonalCompositionItem& item = *entry.item;
        s.bind_all(account_id, *entry.composition_id, item.id, item.content_id, entry.position, item.title_snapshot,
                   item.version_seen, item.legacy_key);
      }));
}

// The same pattern as personal data: upsert the header row, clear the favourites, then insert them
// again with their list index as position.
std::expected<void, VaultError> write_library_preferences(Database& db, const std::string& account_id,
                                                          const LibraryPreferences& library, const std::string& now) {
  auto upserted = exec(db,
                       "INSERT INTO library_preference_state (account_id, schema_name, schema_version, updated_at) "
                       "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(account_id) DO UPDATE SET schema_name = excluded.schema_name, "
                       "schema_version = excluded.schema_version, updated_at = excluded.updated_at",
                       account_id, library.schema, library.version, now);
  if (!upserted) return or_database_unavailable(upserted);
  if (auto cleared = exec(db, "DELETE FROM library_favorite WHERE account_id = ?1", account_id); !cleared)
    return or_database_unavailable(cleared);
  return or_database_unavailable(exec_each(
      db,
      "INSERT INTO library_favorite (account_id, favorite_key, kind, target_id, title_snapshot, origin, favorite, "
      "position, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)",
      library.favorites, [&](Statement& s, const LibraryFavorite& favorite, std::int64_t position) {
        // favorite.favorite is bound to the favorite column. The reader turns that column back
        // into a bool by comparing the integer with 0.
        s.bind_all(account_id, favorite.key, favorite.kind, favorite.id, favorite.title_snapshot, favorite.origin,
                   favorite.favorite, position, favorite.updated_at);
      }));
}

// Every scope row of the account is deleted before the map's entries are inserted. at() needs an
// entry in layers for every key in settings.
std::expected<void, VaultError> write_reader_settings(Database& db, const std::string& account_id,
                                                      const std::map<std::string, HtmlReaderSettings>& settings,
                                                      const std::map<std::string, std::string>& layers,
                                                      const std::string& now) {
  if (auto cleared = exec(db, "DELETE FROM reader_document_setting WHERE account_id = ?1", account_id); !cleared)
    return or_database_unavailable(cleared);
  return or_database_unavailable(exec_each(
      db,
      "INSERT INTO reader_document_setting (account_id, scope, layers_json, iast_mode, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)",
      settings, [&](Statement& s, const auto& entry, std::int64_t) {
        s.bind_all(account_id, entry.first, layers.at(entry.first), entry.second.iast_mode, now);
      }));
}

// Only the row for this account and scope is inserted or updated. Other scopes stay as they are.
std::expected<void, VaultError> upsert_reader_setting(Database& db, const std::string& account_id,
                                                      const std::string& scope, const HtmlReaderSettings& settings,
                                                      const std::string& layers, const std::string& now) {
  return or_database_unavailable(
      exec(db,
           "INSERT INTO reader_document_setting (account_id, scope, layers_json, iast_mode, updated_at) "
           "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account_id, scope) DO UPDATE SET "
           "layers_json = excluded.layers_json, iast_mode = excluded.iast_mode, updated_at = excluded.updated_at",
           account_id, scope, layers, settings.iast_mode, now));
}

std::expected<void, VaultError> write_catalogue_cache(Database& db, const std::string& account_id,
                                                      const std::optional<CatalogueCacheRecord>& cache) {
  if (!cache) return or_database_unavailable(exec(db, "DELETE FROM catalogue_cache WHERE account_id = ?1", account_id));
  // Every write of the cache sets local_version and remote_version to NULL, whatever they held
  // before.
  return or_database_unavailable(
      exec(db,
           "INSERT INTO catalogue_cache (account_id, catalogue_json, categories_json, local_version, remote_version, "
           "saved_at) VALUES (?1, ?2, ?3, NULL, NULL, ?4) ON CONFLICT(account_id) DO UPDATE SET "
           "catalogue_json = excluded.catalogue_json, categories_json = excluded.categories_json, local_version = NULL, "
           "remote_version = NULL, saved_at = excluded.saved_at",
           account_id, cache->catalogue_json, cache->categories_json, cache->saved_at));
}

// The state row is read first. If it is absent, the result is an empty optional and no practices
// or items are read.
std::expected<std::optional<PersonalData>, VaultError> read_personal_data(Database& db, const std::string& account_id) {
  auto state = or_database_unavailable(query_one(
      db,
      "SELECT schema_name, schema_version, font_scale, line_height, side_margin_percent, background_mode, toc_depth, "
      "auto_speed_index, acknowledged_content_ids_json, acknowledged_content_versions_json "
      "FROM account_personal_state WHERE account_id = ?1",
      [](const Statement& row) {
        PersonalStateRow out;
        out.data.schema = row.text(0);
        out.data.version = row.integer(1);
        // The real and integer columns come back in the same order write_personal_data binds them.
        out.data.reader_settings = {row.real(2), row.real(3), row.real(4), row.text(5), row.integer(6), row.integer(7)};
        out.ids_json = row.text(8);
        out.versions_json = row.text(9);
        return out;
      },
      account_id));
  if (!state) return std::unexpected(state.error());
  if (!*state) return std::optional<PersonalData>();
  PersonalData data = std::move((*state)->data);
  if (auto read = read_acknowledgements(**state, data); !read) return std::unexpected(read.error());

  // Practices are ordered by position, with id breaking ties.
  auto practices = or_database_unavailable(query_all(
      db, "SELECT id, title, created_at, updated_at FROM personal_composition WHERE account_id = ?1 ORDER BY position, id",
      [](const Statement& row) {
        return PersonalComposition{row.text(0), row.text(1), {}, row.text(2), row.text(3)};
      },
      account_id));
  if (!practices) return std::unexpected(practices.error());
  // Every entry of the account at once, grouped by practice, each group in its own order.
  auto items = or_database_unavailable(query_all(
      db,
      "SELECT composition_id, id, content_id, title_snapshot, version_seen, legacy_key FROM personal_composition_item "
      "WHERE account_id = ?1 ORDER BY composition_id, position, id",
      [](const Statement& row) {
        return ItemRow{row.text(0),
                       {row.text(1), row.text(2), row.optional_text(3), row.optional_text(4), row.optional_text(5)}};
      },
      account_id));
  if (!items) return std::unexpected(items.error());
  // Items arrive sorted by composition_id, then position, so push_back keeps each practice's items
  // in their stored order. Items whose composition_id matches no practice are never attached, and
  // a practice with no items keeps an empty list.
  std::map<std::string, std::vector<PersonalCompositionItem>> items_by_practice;
  for (auto& row : *items) items_by_practice[row.composition_id].push_back(std::move(row.item));
  for (auto& practice : *practices) {
    if (auto found = items_by_practice.find(practice.id); found != items_by_practice.end())
      practice.items = std::move(found->second);
  }
  data.compositions = std::move(*practices);
  return data;
}

std::expected<std::optional<LibraryPreferences>, VaultError> read_library_preferences(Database& db,
                                                                                      const std::string& account_id) {
  auto state = or_database_unavailable(query_one(
      db, "SELECT schema_name, schema_version FROM library_preference_state WHERE account_id = ?1",
      [](const Statement& row) { return LibraryPreferences{row.text(0), row.integer(1), {}}; }, account_id));
  // A read error or a missing header row is returned as it is, and favourites are not read.
  if (!state || !*state) return state;
  auto favorites = or_database_unavailable(query_all(
      db,
      "SELECT favorite_key, kind, target_id, title_snapshot, origin, favorite, updated_at FROM library_favorite "
      "WHERE account_id = ?1 ORDER BY position, favorite_key",
      [](const Statement& row) {
        // Column 5 is read as an integer, and any value other than 0 counts as a favourite.
        return LibraryFavorite{row.text(0), row.text(1),         row.text(2), row.text(3),
                               row.text(4), row.integer(5) != 0, row.text(6)};
      },
      account_id));
  if (!favorites) return std::unexpected(favorites.error());
  (*state)->favorites = std::move(*favorites);
  return state;
}

// The layers column of each row must be an object of booleans. The built entry is then put through
// check_reader_settings, so stored settings that would be refused as input fail the load as well.
// One bad row fails the whole read.
std::expected<std::map<std::string, HtmlReaderSettings>, VaultError> read_reader_settings(Database& db,
                                                                                         const std::string& account_id) {
  auto rows = or_database_unavailable(query_all(
      db, "SELECT scope, layers_json, iast_mode FROM reader_document_setting WHERE account_id = ?1 ORDER BY scope",
      [](const Statement& row) { return ReaderSettingRow{row.text(0), row.text(1), row.text(2)}; }, account_id));
  if (!rows) return std::unexpected(rows.error());
  std::map<std::string, HtmlReaderSettings> settings;
  for (const auto& row : *rows) {
    auto layers = parse_stored(row.layers_json);
    if (!layers || !layers->is_object()) return std::unexpected(kInvalid);
    HtmlReaderSettings entry{{}, row.iast_mode};
    for (const auto& [layer, shown] : layers->items()) {
      if (!shown.is_boolean()) return std::unexpected(kInvalid);
      entry.layers[layer] = shown.get<bool>();
    }
    if (!check_reader_settings(entry)) return std::unexpected(kInvalid);
    settings.emplace(row.scope, std::move(entry));
  }
  return settings;
}

// An absent row gives an empty optional. Neither version column is read.
std::expected<std::optional<CatalogueCacheRecord>, VaultError> read_catalogue_cache(Database& db,
                                                                                    const std::string& account_id) {
  return or_database_unavailable(query_one(
      db, "SELECT saved_at, catalogue_json, categories_json FROM catalogue_cache WHERE account_id = ?1",
      [](const Statement& row) { return CatalogueCacheRecord{row.text(0), row.text(1), row.text(2)}; }, account_id));
}

}  // namespace vorameline::vault
