/*
 * Validates account data and moves it between callers and the vault's database. Loading reads all
 * five parts inside one vault.locked callback and stops at the first failing read. Importing
 * checks every argument and serialises the acknowledgement and layer JSON before opening a
 * transaction, then writes each part and sets the migration to pending. Confirming turns a pending
 * migration into completed. The three later writes check their arguments and hand only the
 * database work to write_when_confirmed, with one vault.now() timestamp per call shared by every
 * row the call writes.
 */
#include "vault/account_data.h"

#include "vault/account_checks.h"
#include "vault/account_rows.h"
#include "vault/migration_state.h"

namespace vorameline::vault {

// The personal data, library preferences, catalogue cache and migration state come back as
// whatever the row readers return, including an empty optional where the account has no row yet. A
// read error is returned unchanged, and no snapshot is built.
std::expected<AccountSnapshot, VaultError> load_account_data(Vault& vault, const std::string& account_id) {
  if (auto checked = check_account_id(account_id); !checked) return std::unexpected(checked.error());
  return vault.locked([&](Database& db) -> std::expected<AccountSnapshot, VaultError> {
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
  // The checks run in a fixed order, and the first failing check's error is returned as it is. No
  // database work starts until every check has passed.
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_migration_version(migration_version); !ok) return ok;
  if (auto ok = check_documents(snapshot.personal_data, snapshot.library_preferences); !ok) return ok;
  // Every scope key is checked as an identifier, and its settings are checked alongside it.
  for (const auto& [scope, settings] : snapshot.reader_document_settings) {
    if (auto ok = check_identifier(scope); !ok) return ok;
    if (auto ok = check_reader_settings(settings); !ok) return ok;
  }
  if (auto ok = check_cache(snapshot.catalogue_cache); !ok) return ok;
  // Serialisation happens before the transaction, so the transaction runs only SQL. A Json
  // exception comes back as invalid_data before anything is written.
  auto acknowledgements = store_acknowledgements(snapshot.personal_data);
  if (!acknowledgements) return std::unexpected(acknowledgements.error());
  std::map<std::string, std::string> layers;
  // The keys here are exactly the keys of reader_document_settings. write_reader_settings looks
  // each scope up with at(), so every scope must have an entry.
  for (const auto& [scope, settings] : snapshot.reader_document_settings) layers[scope] = store_layers(settings);
  const std::string now = vault.now();

  return vault.in_transaction([&](Database& db) -> std::expected<void, VaultError> {
    auto state = read_migration_state(db, account_id);
    if (!state) return std::unexpected(state.error());
    // Only a completed migration refuses the import. No state at all, or a pending one, lets the
    // import write again, so an import can be repeated until it is confirmed.
    if (*state && (*state)->state == "completed")
      return std::unexpected(VaultError{VaultErrorKind::migration_already_confirmed});
    // The writes run in order: personal, library, reader settings, cache, then migration state.
    // Any error ends the callback before the state is set to pending.
    if (auto ok = write_personal_data(db, account_id, snapshot.personal_data, *acknowledgements, now); !ok) return ok;
    if (auto ok = write_library_preferences(db, account_id, snapshot.library_preferences, now); !ok) return ok;
    if (auto ok = write_reader_settings(db, account_id, snapshot.reader_document_settings, layers, now); !ok) return ok;
    if (auto ok = write_catalogue_cache(db, account_id, snapshot.catalogue_cache); !ok) return ok;
    return write_migration_state(db, account_id, "pending", now);
  });
}

std::expected<void, VaultError> confirm_account_migration(Vault& vault, const std::string& account_id,
                                                          std::int64_t migration_version) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_migration_version(migration_version); !ok) return ok;
  const VaultError state_invalid{VaultErrorKind::migration_state_invalid};
  const std::string now = vault.now();
  return vault.in_transaction([&](Database& db) -> std::expected<void, VaultError> {
    auto state = read_migration_state(db, account_id);
    if (!state) return std::unexpected(state.error());
    // The migration must exist, be pending and have version 1. After import, a first confirm
    // succeeds. A second confirm finds "completed" and answers migration_state_invalid.
    if (!*state || (*state)->state != "pending" || (*state)->version != 1) return std::unexpected(state_invalid);
    auto personal = read_personal_data(db, account_id);
    if (!personal) return std::unexpected(personal.error());
    auto library = read_library_preferences(db, account_id);
    if (!library) return std::unexpected(library.error());
    // Both documents must also have rows. A state row without them is not confirmed.
    if (!*personal || !*library) return std::unexpected(state_invalid);
    return write_migration_state(db, account_id, "completed", now);
  });
}

std::expected<void, VaultError> replace_account_data(Vault& vault, const std::string& account_id,
                                                     const PersonalData& personal_data,
                                                     const LibraryPreferences& library_preferences) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  const std::string now = vault.now();
  // An unconfirmed account is answered before its documents are checked.
  return write_when_confirmed(vault, account_id, [&](Database& db) -> std::expected<void, VaultError> {
    if (auto ok = check_documents(personal_data, library_preferences); !ok) return ok;
    auto acknowledgements = store_acknowledgements(personal_data);
    if (!acknowledgements) return std::unexpected(acknowledgements.error());
    if (auto ok = write_personal_data(db, account_id, personal_data, *acknowledgements, now); !ok) return ok;
    return write_library_preferences(db, account_id, library_preferences, now);
  });
}

// Validation and layer serialisation finish before write_when_confirmed is called, so the callback
// only runs one upsert. Unlike an import, the account's other scopes keep their rows.
std::expected<void, VaultError> save_reader_document_setting(Vault& vault, const std::string& account_id,
                                                             const std::string& scope,
                                                             const HtmlReaderSettings& settings) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_identifier(scope); !ok) return ok;
  if (auto ok = check_reader_settings(settings); !ok) return ok;
  const std::string layers = store_layers(settings);
  const std::string now = vault.now();
  return write_when_confirmed(vault, account_id, [&](Database& db) {
    return upsert_reader_setting(db, account_id, scope, settings, layers, now);
  });
}

// An empty optional makes write_catalogue_cache delete the account's cache row. A present record
// replaces the row.
std::expected<void, VaultError> replace_catalogue_cache(Vault& vault, const std::string& account_id,
                                                        const std::optional<CatalogueCacheRecord>& cache) {
  if (auto ok = check_account_id(account_id); !ok) return ok;
  if (auto ok = check_cache(cache); !ok) return ok;
  return write_when_confirmed(vault, account_id,
                              [&](Database& db) { return write_catalogue_cache(db, account_id, cache); });
}

}  // namespace vorameline::vault
