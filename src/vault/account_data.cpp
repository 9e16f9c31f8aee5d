#include "vault/account_data.h"

#include <cmath>

#include "ipc/json.h"
#include "vault/text_checks.h"

namespace vorameline::vault {

namespace {

constexpr VaultError kUnavailable{VaultErrorKind::database_unavailable};
constexpr VaultError kInvalid{VaultErrorKind::invalid_data};
constexpr VaultError kStateInvalid{VaultErrorKind::migration_state_invalid};


bool one_of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* candidate : allowed)
    if (value == candidate) return true;
  return false;
}

std::expected<void, VaultError> check_documents(const PersonalData& personal, const LibraryPreferences& library) {
  const ReaderSettings& s = personal.reader_settings;
  bool valid = std::isfinite(s.font_scale) && std::isfinite(s.line_height) && std::isfinite(s.side_margin_percent) &&
               one_of(s.background_mode, {"off_white", "white", "dark"}) && s.toc_depth >= 1 && s.toc_depth <= 3 &&
               personal.schema == "vorameline.personal-data" && personal.version == 1 &&
               library.schema == "vorameline.library-preferences" && library.version == 1;
  for (const auto& favorite : library.favorites)
    valid = valid && one_of(favorite.kind, {"content", "official_practice", "personal_practice"}) &&
            one_of(favorite.origin, {"official", "personal"});
  if (!valid) return std::unexpected(kInvalid);
  return {};
}

std::expected<void, VaultError> check_reader_settings(const HtmlReaderSettings& settings) {
  if (!one_of(settings.iast_mode, {"standard", "quillore"})) return std::unexpected(kInvalid);
  return {};
}

std::expected<void, VaultError> check_cache(const std::optional<CatalogueCacheRecord>& cache) {
  if (!cache) return {};
  if (is_blank(cache->saved_at) || !Json::accept(cache->catalogue_json) || !Json::accept(cache->categories_json))
    return std::unexpected(kInvalid);
  return {};
}

// Compact JSON, keys ascending (std::map order), as stored in the *_json columns.
std::string compact(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::strict); }

template <typename Map>
std::string compact_map(const Map& map) {
  Json object = Json::object();
  for (const auto& [key, value] : map) object[key] = value;
  return compact(object);
}

struct SerialisedAcknowledgements {
  std::string ids, versions;
};

std::expected<SerialisedAcknowledgements, VaultError> serialise_acknowledgements(const PersonalData& personal) {
  try {
    return SerialisedAcknowledgements{compact(Json(personal.acknowledged_new_content_ids)),
                                      compact_map(personal.acknowledged_content_versions)};
  } catch (const Json::exception&) {
    return std::unexpected(kInvalid);
  }
}

std::expected<std::optional<MigrationState>, VaultError> read_migration_state(Database& db,
                                                                              const std::string& account_id) {
  auto stmt = db.prepare("SELECT local_version, state FROM sync_checkpoint WHERE account_id = ?1 AND collection = ?2");
  if (!stmt) return std::unexpected(kUnavailable);
  stmt->bind(1, account_id).bind(2, std::string_view(kMigrationCollection));
  auto row = stmt->step();
  if (!row) return std::unexpected(kUnavailable);
  if (!*row) return std::optional<MigrationState>();
  std::string version = stmt->text(0), state = stmt->text(1);
  if (stmt->is_null(0) || !one_of(state, {"pending", "completed"})) return std::unexpected(kStateInvalid);
  std::size_t digits = (!version.empty() && (version[0] == '+' || version[0] == '-')) ? 1 : 0;
  if (digits == version.size() || version.find_first_not_of("0123456789", digits) != std::string::npos)
    return std::unexpected(kStateInvalid);
  std::int64_t parsed = 0;
  try {
    parsed = std::stoll(version);
  } catch (...) {
    return std::unexpected(kStateInvalid);
  }
  return MigrationState{parsed, state};
}

std::expected<void, VaultError> write_migration_state(Vault& vault, Database& db, const std::string& account_id,
                                                      const char* state) {
  auto stmt = db.prepare(
      "INSERT INTO sync_checkpoint (account_id, collection, local_version, remote_version, state, updated_at) "
      "VALUES (?1, ?2, ?3, NULL, ?4, ?5) ON CONFLICT(account_id, collection) DO UPDATE SET "
      "local_version = excluded.local_version, remote_version = NULL, state = excluded.state, "
      "updated_at = excluded.updated_at");
  if (!stmt || !stmt->bind(1, account_id)
                    .bind(2, std::string_view(kMigrationCollection))
                    .bind(3, std::string_view("1"))
                    .bind(4, std::string_view(state))
                    .bind(5, vault.now())
                    .run())
    return std::unexpected(kUnavailable);
  return {};
}

std::expected<void, VaultError> require_confirmed(Vault& vault, const std::string& account_id) {
  auto state = vault.locked([&](Database& db) { return read_migration_state(db, account_id); });
  if (!state) return std::unexpected(state.error());
  if (!*state || (*state)->state != "completed") return std::unexpected(VaultError{VaultErrorKind::migration_not_confirmed});
  return {};
}

std::expected<void, VaultError> write_personal_data(Vault& vault, Database& db, const std::string& account_id,
                                                    const PersonalData& personal,
                                                    const SerialisedAcknowledgements& acks) {
  const ReaderSettings& s = personal.reader_settings;
  auto upsert = db.prepare(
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
      "updated_at = excluded.updated_at");
  if (!upsert || !upsert->bind(1, account_id)
                      .bind(2, personal.schema)
                      .bind(3, personal.version)
                      .bind(4, s.font_scale)
                      .bind(5, s.line_height)
                      .bind(6, s.side_margin_percent)
                      .bind(7, s.background_mode)
                      .bind(8, s.toc_depth)
                      .bind(9, s.auto_speed_index)
                      .bind(10, acks.ids)
                      .bind(11, acks.versions)
                      .bind(12, vault.now())
                      .run())
    return std::unexpected(kUnavailable);
  auto clear = db.prepare("DELETE FROM personal_composition WHERE account_id = ?1");
  if (!clear || !clear->bind(1, account_id).run()) return std::unexpected(kUnavailable);

  auto insert_practice = db.prepare(
      "INSERT INTO personal_composition (account_id, id, title, position, created_at, updated_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  auto insert_item = db.prepare(
      "INSERT INTO personal_composition_item (account_id, composition_id, id, content_id, position, title_snapshot, "
      "version_seen, legacy_key) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  if (!insert_practice || !insert_item) return std::unexpected(kUnavailable);
  for (std::size_t i = 0; i < personal.compositions.size(); ++i) {
    const auto& practice = personal.compositions[i];
    if (!insert_practice->bind(1, account_id)
             .bind(2, practice.id)
             .bind(3, practice.title)
             .bind(4, static_cast<std::int64_t>(i))
             .bind(5, practice.created_at)
             .bind(6, practice.updated_at)
             .run())
      return std::unexpected(kUnavailable);
    for (std::size_t j = 0; j < practice.items.size(); ++j) {
      const auto& item = practice.items[j];
      if (!insert_item->bind(1, account_id)
               .bind(2, practice.id)
               .bind(3, item.id)
               .bind(4, item.content_id)
               .bind(5, static_cast<std::int64_t>(j))
               .bind(6, item.title_snapshot)
               .bind(7, item.version_seen)
               .bind(8, item.legacy_key)
               .run())
        return std::unexpected(kUnavailable);
    }
  }
  return {};
}

std::expected<void, VaultError> write_library_preferences(Vault& vault, Database& db, const std::string& account_id,
                                                          const LibraryPreferences& library) {
  auto upsert = db.prepare(
      "INSERT INTO library_preference_state (account_id, schema_name, schema_version, updated_at) "
      "VALUES (?1, ?2, ?3, ?4) ON CONFLICT(account_id) DO UPDATE SET schema_name = excluded.schema_name, "
      "schema_version = excluded.schema_version, updated_at = excluded.updated_at");
  if (!upsert || !upsert->bind(1, account_id).bind(2, library.schema).bind(3, library.version).bind(4, vault.now()).run())
    return std::unexpected(kUnavailable);
  auto clear = db.prepare("DELETE FROM library_favorite WHERE account_id = ?1");
  if (!clear || !clear->bind(1, account_id).run()) return std::unexpected(kUnavailable);
  auto insert = db.prepare(
      "INSERT INTO library_favorite (account_id, favorite_key, kind, target_id, title_snapshot, origin, favorite, "
      "position, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  if (!insert) return std::unexpected(kUnavailable);
  for (std::size_t i = 0; i < library.favorites.size(); ++i) {
    const auto& favorite = library.favorites[i];
    if (!insert->bind(1, account_id)
             .bind(2, favorite.key)
             .bind(3, favorite.kind)
             .bind(4, favorite.id)
             .bind(5, favorite.title_snapshot)
             .bind(6, favorite.origin)
             .bind(7, std::int64_t{favorite.favorite ? 1 : 0})
             .bind(8, static_cast<std::int64_t>(i))
             .bind(9, favorite.updated_at)
             .run())
      return std::unexpected(kUnavailable);
  }
  return {};
}

std::expected<void, VaultError> write_catalogue_cache(Database& db, const std::string& account_id,
                                                      const std::optional<CatalogueCacheRecord>& cache) {
  if (!cache) {
    auto remove = db.prepare("DELETE FROM catalogue_cache WHERE account_id = ?1");
    if (!remove || !remove->bind(1, account_id).run()) return std::unexpected(kUnavailable);
    return {};
  }
  auto upsert = db.prepare(
      "INSERT INTO catalogue_cache (account_id, catalogue_json, categories_json, local_version, remote_version, "
      "saved_at) VALUES (?1, ?2, ?3, NULL, NULL, ?4) ON CONFLICT(account_id) DO UPDATE SET "
      "catalogue_json = excluded.catalogue_json, categories_json = excluded.categories_json, local_version = NULL, "
      "remote_version = NULL, saved_at = excluded.saved_at");
  if (!upsert ||
      !upsert->bind(1, account_id).bind(2, cache->catalogue_json).bind(3, cache->categories_json).bind(4, cache->saved_at).run())
    return std::unexpected(kUnavailable);
  return {};
}

// Parses a stored JSON text back; anything unreadable is invalid data, not a crash.
std::optional<Json> parse_stored(const std::string& text) {
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::expected<std::optional<PersonalData>, VaultError> read_personal_data(Database& db, const std::string& account_id) {
  auto state = db.prepare(
      "SELECT schema_name, schema_version, font_scale, line_height, side_margin_percent, background_mode, toc_depth, "
      "auto_speed_index, acknowledged_content_ids_json, acknowledged_content_versions_json "
      "FROM account_personal_state WHERE account_id = ?1");
  if (!state) return std::unexpected(kUnavailable);
  state->bind(1, account_id);
  auto row = state->step();
  if (!row) return std::unexpected(kUnavailable);
  if (!*row) return std::optional<PersonalData>();

  PersonalData data;
  data.schema = state->text(0);
  data.version = state->integer(1);
  data.reader_settings = {state->real(2), state->real(3),    state->real(4),
                          state->text(5), state->integer(6), state->integer(7)};
  auto ids = parse_stored(state->text(8));
  auto versions = parse_stored(state->text(9));
  if (!ids || !ids->is_array() || !versions || !versions->is_object()) return std::unexpected(kInvalid);
  for (const auto& id : *ids) {
    if (!id.is_string()) return std::unexpected(kInvalid);
    data.acknowledged_new_content_ids.push_back(id.get<std::string>());
  }
  for (const auto& [key, value] : versions->items()) {
    if (!value.is_string()) return std::unexpected(kInvalid);
    data.acknowledged_content_versions[key] = value.get<std::string>();
  }

  auto practices = db.prepare(
      "SELECT id, title, created_at, updated_at FROM personal_composition WHERE account_id = ?1 ORDER BY position, id");
  auto items = db.prepare(
      "SELECT id, content_id, title_snapshot, version_seen, legacy_key FROM personal_composition_item "
      "WHERE account_id = ?1 AND composition_id = ?2 ORDER BY position, id");
  if (!practices || !items) return std::unexpected(kUnavailable);
  practices->bind(1, account_id);
  while (true) {
    auto next = practices->step();
    if (!next) return std::unexpected(kUnavailable);
    if (!*next) break;
    PersonalComposition practice{practices->text(0), practices->text(1), {}, practices->text(2), practices->text(3)};
    items->bind(1, account_id).bind(2, practice.id);
    while (true) {
      auto item = items->step();
      if (!item) return std::unexpected(kUnavailable);
      if (!*item) break;
      practice.items.push_back(
          {items->text(0), items->text(1), items->optional_text(2), items->optional_text(3), items->optional_text(4)});
    }
    items->reset();
    data.compositions.push_back(std::move(practice));
  }
  return data;
}

std::expected<std::optional<LibraryPreferences>, VaultError> read_library_preferences(Database& db,
                                                                                      const std::string& account_id) {
  auto state = db.prepare("SELECT schema_name, schema_version FROM library_preference_state WHERE account_id = ?1");
  if (!state) return std::unexpected(kUnavailable);
  state->bind(1, account_id);
  auto row = state->step();
  if (!row) return std::unexpected(kUnavailable);
  if (!*row) return std::optional<LibraryPreferences>();
  LibraryPreferences library{state->text(0), state->integer(1), {}};

  auto favorites = db.prepare(
      "SELECT favorite_key, kind, target_id, title_snapshot, origin, favorite, updated_at FROM library_favorite "
      "WHERE account_id = ?1 ORDER BY position, favorite_key");
  if (!favorites) return std::unexpected(kUnavailable);
  favorites->bind(1, account_id);
  while (true) {
    auto next = favorites->step();
    if (!next) return std::unexpected(kUnavailable);
    if (!*next) break;
    library.favorites.push_back({favorites->text(0), favorites->text(1), favorites->text(2), favorites->text(3),
                                 favorites->text(4), favorites->integer(5) != 0, favorites->text(6)});
  }
  return library;
}

std::expected<std::map<std::string, HtmlReaderSettings>, VaultError> read_reader_settings(Database& db,
                                                                                         const std::string& account_id) {
  auto stmt = db.prepare(
      "SELECT scope, layers_json, iast_mode FROM reader_document_setting WHERE account_id = ?1 ORDER BY scope");
  if (!stmt) return std::unexpected(kUnavailable);
  stmt->bind(1, account_id);
  std::map<std::string, HtmlReaderSettings> settings;
  while (true) {
    auto next = stmt->step();
    if (!next) return std::unexpected(kUnavailable);
    if (!*next) break;
    auto layers = parse_stored(stmt->text(1));
    if (!layers || !layers->is_object()) return std::unexpected(kInvalid);
    HtmlReaderSettings entry{{}, stmt->text(2)};
    for (const auto& [layer, shown] : layers->items()) {
      if (!shown.is_boolean()) return std::unexpected(kInvalid);
      entry.layers[layer] = shown.get<bool>();
    }
    if (!check_reader_settings(entry)) return std::unexpected(kInvalid);
    settings.emplace(stmt->text(0), std::move(entry));
  }
  return settings;
}

std::expected<std::optional<CatalogueCacheRecord>, VaultError> read_catalogue_cache(Database& db,
                                                                                    const std::string& account_id) {
  auto stmt = db.prepare("SELECT saved_at, catalogue_json, categories_json FROM catalogue_cache WHERE account_id = ?1");
  if (!stmt) return std::unexpected(kUnavailable);
  stmt->bind(1, account_id);
  auto row = stmt->step();
  if (!row) return std::unexpected(kUnavailable);
  if (!*row) return std::optional<CatalogueCacheRecord>();
  return CatalogueCacheRecord{stmt->text(0), stmt->text(1), stmt->text(2)};
}

std::expected<void, VaultError> check_migration_version(std::int64_t version) {
  if (version != 1) return std::unexpected(kStateInvalid);
  return {};
}

// Runs `write(db)` inside BEGIN DEFERRED … COMMIT; any failure rolls back.
template <typename Write>
std::expected<void, VaultError> in_transaction(Database& db, Write&& write) {
  auto tx = Transaction::begin(db);
  if (!tx) return std::unexpected(kUnavailable);
  if (auto written = write(db); !written) return written;
  if (!tx->commit()) return std::unexpected(kUnavailable);
  return {};
}

}  // namespace

std::expected<void, VaultError> check_account_id(const std::string& account_id) {
  if (!is_checked_text(account_id, 512)) return std::unexpected(VaultError{VaultErrorKind::account_required});
  return {};
}

std::expected<void, VaultError> check_identifier(const std::string& identifier) {
  if (!is_checked_text(identifier, 512)) return std::unexpected(kInvalid);
  return {};
}

std::expected<AccountSnapshot, VaultError> load_account_data(Vault& vault, const std::string& account_id) {
  if (auto checked = check_account_id(account_id); !checked) return std::unexpected(checked.error());
  return vault.locked([&](Database& db) -> std::expected<AccountSnapshot, VaultError> {
    AccountSnapshot snapshot;
    auto personal = read_personal_data(db, account_id);
    if (!personal) return std::unexpected(personal.error());
    auto library = read_library_preferences(db, account_id);
    if (!library) return std::unexpected(library.error());
    auto settings = read_reader_settings(db, account_id);
    if (!settings) return std::unexpected(settings.error());
    auto cache = read_catalogue_cache(db, account_id);
    if (!cache) return std::unexpected(cache.error());
    auto migration = read_migration_state(db, account_id);
    if (!migration) return std::unexpected(migration.error());
    return AccountSnapshot{std::move(*personal), std::move(*library), std::move(*settings), std::move(*cache),
                           std::move(*migration)};
  });
}

std::expected<void, VaultError> import_account_data(Vault& vault, const std::string& account_id,
                                                    std::int64_t migration_version, const AccountImport& snapshot) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_migration_version(migration_version); !ok) return ok;
  if (auto ok = check_documents(snapshot.personal_data, snapshot.library_preferences); !ok) return ok;
  for (const auto& [scope, settings] : snapshot.reader_document_settings) {
    if (auto ok = check_identifier(scope); !ok) return ok;
    if (auto ok = check_reader_settings(settings); !ok) return ok;
  }
  if (auto ok = check_cache(snapshot.catalogue_cache); !ok) return ok;
  auto acks = serialise_acknowledgements(snapshot.personal_data);
  if (!acks) return std::unexpected(acks.error());
  std::map<std::string, std::string> layers_json;
  for (const auto& [scope, settings] : snapshot.reader_document_settings) layers_json[scope] = compact_map(settings.layers);

  return vault.locked([&](Database& db) -> std::expected<void, VaultError> {
    auto state = read_migration_state(db, account_id);
    if (!state) return std::unexpected(state.error());
    if (*state && (*state)->state == "completed")
      return std::unexpected(VaultError{VaultErrorKind::migration_already_confirmed});
    return in_transaction(db, [&](Database& db) -> std::expected<void, VaultError> {
      if (auto ok = write_personal_data(vault, db, account_id, snapshot.personal_data, *acks); !ok) return ok;
      if (auto ok = write_library_preferences(vault, db, account_id, snapshot.library_preferences); !ok) return ok;
      auto clear = db.prepare("DELETE FROM reader_document_setting WHERE account_id = ?1");
      auto insert = db.prepare(
          "INSERT INTO reader_document_setting (account_id, scope, layers_json, iast_mode, updated_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5)");
      if (!clear || !insert || !clear->bind(1, account_id).run()) return std::unexpected(kUnavailable);
      for (const auto& [scope, settings] : snapshot.reader_document_settings)
        if (!insert->bind(1, account_id)
                 .bind(2, scope)
                 .bind(3, layers_json[scope])
                 .bind(4, settings.iast_mode)
                 .bind(5, vault.now())
                 .run())
          return std::unexpected(kUnavailable);
      if (auto ok = write_catalogue_cache(db, account_id, snapshot.catalogue_cache); !ok) return ok;
      return write_migration_state(vault, db, account_id, "pending");
    });
  });
}

std::expected<void, VaultError> confirm_account_migration(Vault& vault, const std::string& account_id,
                                                          std::int64_t migration_version) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_migration_version(migration_version); !ok) return ok;
  return vault.locked([&](Database& db) -> std::expected<void, VaultError> {
    auto state = read_migration_state(db, account_id);
    if (!state) return std::unexpected(state.error());
    if (!*state || (*state)->state != "pending" || (*state)->version != 1) return std::unexpected(kStateInvalid);
    auto personal = read_personal_data(db, account_id);
    if (!personal) return std::unexpected(personal.error());
    auto library = read_library_preferences(db, account_id);
    if (!library) return std::unexpected(library.error());
    if (!*personal || !*library) return std::unexpected(kStateInvalid);
    return in_transaction(db, [&](Database& db) { return write_migration_state(vault, db, account_id, "completed"); });
  });
}

std::expected<void, VaultError> replace_account_data(Vault& vault, const std::string& account_id,
                                                     const PersonalData& personal_data,
                                                     const LibraryPreferences& library_preferences) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = require_confirmed(vault, account_id); !ok) return ok;
  if (auto ok = check_documents(personal_data, library_preferences); !ok) return ok;
  auto acks = serialise_acknowledgements(personal_data);
  if (!acks) return std::unexpected(acks.error());
  return vault.locked([&](Database& db) {
    return in_transaction(db, [&](Database& db) -> std::expected<void, VaultError> {
      if (auto ok = write_personal_data(vault, db, account_id, personal_data, *acks); !ok) return ok;
      return write_library_preferences(vault, db, account_id, library_preferences);
    });
  });
}

std::expected<void, VaultError> save_reader_document_setting(Vault& vault, const std::string& account_id,
                                                             const std::string& scope,
                                                             const HtmlReaderSettings& settings) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_identifier(scope); !ok) return ok;
  if (auto ok = check_reader_settings(settings); !ok) return ok;
  if (auto ok = require_confirmed(vault, account_id); !ok) return ok;
  const std::string layers = compact_map(settings.layers);
  return vault.locked([&](Database& db) -> std::expected<void, VaultError> {
    auto upsert = db.prepare(
        "INSERT INTO reader_document_setting (account_id, scope, layers_json, iast_mode, updated_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT(account_id, scope) DO UPDATE SET "
        "layers_json = excluded.layers_json, iast_mode = excluded.iast_mode, updated_at = excluded.updated_at");
    if (!upsert || !upsert->bind(1, account_id).bind(2, scope).bind(3, layers).bind(4, settings.iast_mode).bind(5, vault.now()).run())
      return std::unexpected(kUnavailable);
    return {};
  });
}

std::expected<void, VaultError> replace_catalogue_cache(Vault& vault, const std::string& account_id,
                                                        const std::optional<CatalogueCacheRecord>& cache) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_cache(cache); !ok) return ok;
  if (auto ok = require_confirmed(vault, account_id); !ok) return ok;
  return vault.locked([&](Database& db) {
    return in_transaction(db, [&](Database& db) { return write_catalogue_cache(db, account_id, cache); });
  });
}

}  // namespace vorameline::vault
