/*
 * Reads, writes and checks an account's one-time migration state, which is the sync_checkpoint row
 * whose collection is kMigrationCollection. read_migration_state decodes that row and refuses
 * unknown states and non-integer versions. write_migration_state upserts the row.
 * require_confirmed uses the reader so callers can refuse work until the state is "completed".
 * Each function works on a Database the caller already holds, so the caller's lock or transaction
 * covers it.
 */
#include "vault/migration_state.h"

namespace vorameline::vault {

namespace {
constexpr VaultError kStateInvalid{VaultErrorKind::migration_state_invalid};

struct StoredState {
  std::optional<std::string> version;
  std::string state;
};

// The stored version is text: an optional sign and decimal digits that fit 64 bits.
std::optional<std::int64_t> parse_version(const std::string& version) {
  // Skips one leading sign. "", "+" and "-" leave no digits and fail, "-12" passes, and "1 2" or
  // "12a" fail on the first non-digit.
  std::size_t digits = (!version.empty() && (version[0] == '+' || version[0] == '-')) ? 1 : 0;
  if (digits == version.size() || version.find_first_not_of("0123456789", digits) != std::string::npos)
    return std::nullopt;
  // A digit string too large for 64 bits, such as twenty nines, makes std::stoll throw
  // out_of_range, and that is answered as no value.
  try {
    return std::stoll(version);
  } catch (...) {
    return std::nullopt;
  }
}
}  // namespace

std::expected<std::optional<MigrationState>, VaultError> read_migration_state(Database& db,
                                                                              const std::string& account_id) {
  auto row = or_database_unavailable(query_one(
      db, "SELECT local_version, state FROM sync_checkpoint WHERE account_id = ?1 AND collection = ?2",
      [](const Statement& s) { return StoredState{s.optional_text(0), s.text(1)}; }, account_id,
      std::string_view(kMigrationCollection)));
  if (!row) return std::unexpected(row.error());
  // No row means the account has never migrated, which is an empty optional and not an error.
  if (!*row) return std::optional<MigrationState>();
  const StoredState& stored = **row;
  if (!stored.version || (stored.state != "pending" && stored.state != "completed")) return std::unexpected(kStateInvalid);
  auto version = parse_version(*stored.version);
  if (!version) return std::unexpected(kStateInvalid);
  return MigrationState{*version, stored.state};
}

std::expected<void, VaultError> write_migration_state(Database& db, const std::string& account_id, const char* state,
                                                      const std::string& now) {
  // On a later write the existing row is updated in place: the version goes back to "1",
  // remote_version is cleared, and the state and time are overwritten.
  return or_database_unavailable(
      exec(db,
           "INSERT INTO sync_checkpoint (account_id, collection, local_version, remote_version, state, updated_at) "
           "VALUES (?1, ?2, ?3, NULL, ?4, ?5) ON CONFLICT(account_id, collection) DO UPDATE SET "
           "local_version = excluded.local_version, remote_version = NULL, state = excluded.state, "
           "updated_at = excluded.updated_at",
           account_id, std::string_view(kMigrationCollection), std::string_view("1"), state, now));
}

std::expected<void, VaultError> require_confirmed(Database& db, const std::string& account_id) {
  auto state = read_migration_state(db, account_id);
  if (!state) return std::unexpected(state.error());
  // An absent row and a "pending" row both answer migration_not_confirmed, while read failures
  // pass through unchanged.
  if (!*state || (*state)->state != "completed")
    return std::unexpected(VaultError{VaultErrorKind::migration_not_confirmed});
  return {};
}

}  // namespace vorameline::vault
