#pragma once
// One SQLCipher connection: opening, raw-key keying and plain statements. The vault's schema,
// records and locking sit above this; this unit only owns the handle and speaks SQL.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;

namespace vorameline::vault {

// 32 bytes handed to SQLCipher as the raw encryption key (no passphrase derivation).
using RawKey = std::array<std::uint8_t, 32>;

// Owns an open connection; closes it on destruction. Not copyable: two owners would close twice.
class Database {
 public:
  // Opens (creating when missing) the file at `path` and keys it with `key`, then checks that
  // SQLCipher is active and the key decrypts the file. Any failure closes the connection.
  static std::expected<Database, std::string> open_keyed(const std::filesystem::path& path, const RawKey& key);
  // Opens without a key; used for plain comparison databases built from the same engine.
  static std::expected<Database, std::string> open_plain(const std::filesystem::path& path);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs one or more statements that return no rows.
  std::expected<void, std::string> exec(std::string_view sql);
  // Runs a statement and returns the first column of its first row as text (nullopt for no row or NULL).
  std::expected<std::optional<std::string>, std::string> query_text(std::string_view sql);

  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace vorameline::vault
