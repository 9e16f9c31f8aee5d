#pragma once
// The vault: the encrypted database of the accounts' structured data on this device, keyed from
// the credential store. Opened once at start-up; one connection behind one mutex.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>

#include "platform/credential_store.h"
#include "vault/database.h"
#include "vault/vault_error.h"

namespace vorameline::vault {

inline constexpr const char* kDatabaseFilename = "quillore-desktop-v1.db";
inline constexpr const char* kKeyService = "org.quillore.vorameline";
inline constexpr const char* kDatabaseKeyUser = "desktop-database-key-v1";

// What the vault needs from the machine; tests substitute each piece.
struct VaultEnvironment {
  platform::CredentialStore* credentials = nullptr;  // must outlive the vault
  std::function<std::expected<void, std::string>(std::span<std::uint8_t>)> random;
  std::function<std::string()> now;
};
// The machine's own: the Secret Service, getrandom, the system clock.
VaultEnvironment system_vault_environment(platform::CredentialStore& credentials);

// 64 lower-case hex digits for 32 bytes; decoding accepts an even-length hex text of 32 bytes.
std::string encode_key_text(std::span<const std::uint8_t> bytes);
std::expected<RawKey, VaultErrorKind> decode_key_text(std::string_view text);
// A version-4 UUID in lower-case 8-4-4-4-12 form from 16 random bytes.
std::string format_uuid_v4(std::array<std::uint8_t, 16> bytes);

// What the vault reports once it is open and ready.
struct StorageStatus {
  std::int64_t schema_version = 0;
  std::string database_filename, device_id;

  bool operator==(const StorageStatus&) const = default;
};

class Vault {
 public:
  // Opens or creates the vault file in `data_dir`: key custody, keyed opening, schema, device id.
  static std::expected<std::unique_ptr<Vault>, VaultError> open(const std::filesystem::path& data_dir,
                                                               VaultEnvironment env);
  // Brings an already open database to the current schema and reads or creates its device id.
  // `open` uses it after keying; benchmarks use it on a plain database for comparison.
  static std::expected<std::unique_ptr<Vault>, VaultError> adopt(Database db, VaultEnvironment env);

  // Runs `work(db)` with the connection locked for its whole duration.
  template <typename Work>
  auto locked(Work&& work) {
    std::lock_guard lock(mutex_);
    return work(db_);
  }

  // Runs `work(db)` inside BEGIN DEFERRED … COMMIT with the connection locked from before the
  // BEGIN to after the COMMIT, so that what `work` reads still holds when it writes. A failure
  // of `work` or of the commit rolls everything back.
  template <typename Work>
  std::expected<void, VaultError> in_transaction(Work&& work) {
    std::lock_guard lock(mutex_);
    auto tx = Transaction::begin(db_);
    if (!tx) return std::unexpected(VaultError{VaultErrorKind::database_unavailable});
    if (std::expected<void, VaultError> done = work(db_); !done) return done;
    return or_database_unavailable(tx->commit());
  }

  const std::string& device_id() const { return device_id_; }
  std::string now() const { return env_.now(); }

  // The schema version read anew, with the file name and the device id.
  std::expected<StorageStatus, VaultError> storage_status();

 private:
  Vault(Database db, std::string device_id, VaultEnvironment env)
      : db_(std::move(db)), device_id_(std::move(device_id)), env_(std::move(env)) {}
  std::mutex mutex_;
  Database db_;
  std::string device_id_;
  VaultEnvironment env_;
};

}  // namespace vorameline::vault
