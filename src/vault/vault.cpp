/*
 * Opens the vault by getting the database key from the credential store, or creating and saving
 * one for a new file. It then opens the keyed database, brings its schema up to date, and reads or
 * creates the device id. Key bytes are held in Wiped buffers cleansed when their scope ends, and
 * intermediate copies are wiped as well. The key-text and UUID helpers that opening relies on live
 * here too.
 */
#include "vault/vault.h"

#include <openssl/crypto.h>

#include <array>
#include <system_error>

#include "platform/clock.h"
#include "platform/hex.h"
#include "platform/random.h"
#include "vault/schema.h"

namespace vorameline::vault {

namespace fs = std::filesystem;

namespace {
// Key material on the stack, wiped whatever way the scope is left.
template <typename Buffer>
struct Wiped {
  Buffer value{};
  Wiped() = default;
  // Copying is deleted so the key never gains a second, unwiped copy through this wrapper. Because
  // copy and the destructor are user-declared, no move operations are generated either.
  Wiped(const Wiped&) = delete;
  Wiped& operator=(const Wiped&) = delete;
  ~Wiped() { OPENSSL_cleanse(value.data(), value.size()); }
};

std::expected<RawKey, VaultError> obtain_key(VaultEnvironment& env, bool database_exists) {
  auto stored = env.credentials->read(kKeyService, kDatabaseKeyUser);
  if (!stored) return std::unexpected(VaultError{VaultErrorKind::key_store_unavailable});
  if (*stored) {
    Wiped<std::string> text;
    text.value = std::move(**stored);
    // Wipes whatever the moved-from string still holds, since moving a short string copies its
    // characters rather than handing over a buffer.
    OPENSSL_cleanse(stored->value().data(), stored->value().size());
    auto key = decode_key_text(text.value);
    if (!key) return std::unexpected(VaultError{key.error()});
    return *key;
  }
  // A new key only ever goes with a new file: an existing file's key is never replaced.
  if (database_exists) return std::unexpected(VaultError{VaultErrorKind::key_missing});
  Wiped<RawKey> fresh;
  if (!env.random(fresh.value)) return std::unexpected(VaultError{VaultErrorKind::random_failed});
  Wiped<std::string> text;
  text.value = encode_key_text(fresh.value);
  // The new key is saved before it is used, so a file is never created with a key the store does
  // not have. A failed save stops the open.
  if (!env.credentials->write(kKeyService, kDatabaseKeyUser, text.value))
    return std::unexpected(VaultError{VaultErrorKind::key_store_unavailable});
  return fresh.value;
}

std::expected<std::string, VaultError> obtain_device_id(Database& db, VaultEnvironment& env) {
  auto stored = or_database_unavailable(query_one(db, "SELECT device_id FROM desktop_installation WHERE singleton = 1",
                                                  [](const Statement& row) { return row.text(0); }));
  if (!stored) return std::unexpected(stored.error());
  // Only the first open of a database creates the id; later opens return the stored one.
  if (*stored) return std::move(**stored);

  std::array<std::uint8_t, 16> bytes{};
  if (!env.random(bytes)) return std::unexpected(VaultError{VaultErrorKind::random_failed});
  std::string id = format_uuid_v4(bytes);
  auto inserted = or_database_unavailable(
      exec(db, "INSERT INTO desktop_installation(singleton, device_id, created_at) VALUES (1, ?1, ?2)", id, env.now()));
  if (!inserted) return std::unexpected(inserted.error());
  return id;
}
}  // namespace

VaultEnvironment system_vault_environment(platform::CredentialStore& credentials) {
  return {&credentials, platform::fill_random, platform::now_millis_text};
}

std::string encode_key_text(std::span<const std::uint8_t> bytes) { return platform::to_hex(bytes); }

std::expected<RawKey, VaultErrorKind> decode_key_text(std::string_view text) {
  auto bytes = platform::from_hex(text);
  RawKey key{};
  bool valid = bytes && bytes->size() == key.size();
  if (valid) std::copy(bytes->begin(), bytes->end(), key.begin());
  // The decoded bytes are wiped whether or not their length matched.
  if (bytes) OPENSSL_cleanse(bytes->data(), bytes->size());
  if (!valid) return std::unexpected(VaultErrorKind::key_invalid);
  return key;
}

std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes) {
  // Sets the version-4 nibble and the variant bits; the other 122 bits stay as given.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  std::string hex = encode_key_text(bytes);
  // The 32 hex digits are split 8-4-4-4-12 with hyphens between.
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20, 12);
}

std::expected<std::unique_ptr<Vault>, VaultError> Vault::open(const fs::path& data_dir, VaultEnvironment env) {
  const fs::path path = data_dir / kDatabaseFilename;
  std::error_code ec;
  const bool exists = fs::exists(path, ec);

  Wiped<RawKey> key;
  {
    // The key is obtained in its own block so the expected holding a copy is wiped and destroyed
    // before the database is opened.
    auto obtained = obtain_key(env, exists);
    if (!obtained) return std::unexpected(obtained.error());
    key.value = *obtained;
    OPENSSL_cleanse(obtained->data(), obtained->size());
  }
  auto db = Database::open_keyed(path, key.value);
  if (!db) return std::unexpected(VaultError{VaultErrorKind::database_unavailable});
  return adopt(std::move(*db), std::move(env));
}

std::expected<std::unique_ptr<Vault>, VaultError> Vault::adopt(Database db, VaultEnvironment env) {
  // The schema must be current before the device id is read, because desktop_installation is
  // created by schema version 1.
  if (auto migrated = migrate_schema(db, env.now); !migrated) return std::unexpected(migrated.error());
  auto device_id = obtain_device_id(db, env);
  if (!device_id) return std::unexpected(device_id.error());
  return std::unique_ptr<Vault>(new Vault(std::move(db), std::move(*device_id), std::move(env)));
}

std::expected<StorageStatus, VaultError> Vault::storage_status() {
  auto version = locked([](Database& db) { return current_schema_version(db); });
  // The underlying error text is dropped, and any failure reports database_unavailable.
  if (!version) return std::unexpected(VaultError{VaultErrorKind::database_unavailable});
  return StorageStatus{*version, kDatabaseFilename, device_id_};
}

}  // namespace vorameline::vault
