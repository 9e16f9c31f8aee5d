/*
 * Checks the vault's inputs before use and answers a VaultError on the first rule broken.
 * Identifiers go through is_checked_text with a 512-byte limit, the documents must carry their
 * exact schema names and version 1, and string fields must match fixed value lists. A missing
 * catalogue cache passes, but a present one needs a non-blank save time and JSON texts that parse.
 */
#include "vault/account_checks.h"

#include <cmath>
#include <initializer_list>

#include "ipc/json.h"
#include "vault/text_checks.h"

namespace vorameline::vault {

namespace {
constexpr VaultError kInvalid{VaultErrorKind::invalid_data};
constexpr std::size_t kMaxIdentifierBytes = 512;
// The reader's table-of-contents depth must lie within 1 to 3, both ends included.
constexpr std::int64_t kMinTocDepth = 1, kMaxTocDepth = 3;
constexpr const char* kPersonalDataSchema = "vorameline.personal-data";
constexpr const char* kLibraryPreferencesSchema = "vorameline.library-preferences";
constexpr std::int64_t kDocumentVersion = 1, kMigrationVersion = 1;

// Exact, case-sensitive match; an empty list never matches.
bool one_of(const std::string& value, std::initializer_list<const char*> allowed) {
  for (const char* candidate : allowed)
    if (value == candidate) return true;
  return false;
}
}  // namespace

std::expected<void, VaultError> check_account_id(const std::string& account_id) {
  // Answers account_required rather than invalid_data, so the caller can tell a bad account id
  // apart from bad data.
  if (!is_checked_text(account_id, kMaxIdentifierBytes)) return std::unexpected(VaultError{VaultErrorKind::account_required});
  return {};
}

std::expected<void, VaultError> check_identifier(const std::string& identifier) {
  if (!is_checked_text(identifier, kMaxIdentifierBytes)) return std::unexpected(kInvalid);
  return {};
}

std::expected<void, VaultError> check_documents(const PersonalData& personal, const LibraryPreferences& library) {
  const ReaderSettings& s = personal.reader_settings;
  // std::isfinite rejects both NaN and infinity, so a scale of 1.0 passes while NaN fails; the
  // schema name and version of both documents must match exactly.
  bool valid = std::isfinite(s.font_scale) && std::isfinite(s.line_height) && std::isfinite(s.side_margin_percent) &&
               one_of(s.background_mode, {"off_white", "white", "dark"}) && s.toc_depth >= kMinTocDepth &&
               s.toc_depth <= kMaxTocDepth && personal.schema == kPersonalDataSchema &&
               personal.version == kDocumentVersion && library.schema == kLibraryPreferencesSchema &&
               library.version == kDocumentVersion;
  // Every favourite needs an allowed kind and origin; once `valid` is false the && stops further
  // checks, and no favourites at all passes.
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
  // Having no cache is allowed.
  if (!cache) return {};
  // Json::accept only tests that the text parses; the structure inside is not checked.
  if (is_blank(cache->saved_at) || !Json::accept(cache->catalogue_json) || !Json::accept(cache->categories_json))
    return std::unexpected(kInvalid);
  return {};
}

std::expected<void, VaultError> check_migration_version(std::int64_t version) {
  // Only migration version 1 is accepted; any other value, higher or lower, is reported as
  // migration_state_invalid.
  if (version != kMigrationVersion) return std::unexpected(VaultError{VaultErrorKind::migration_state_invalid});
  return {};
}

}  // namespace vorameline::vault
