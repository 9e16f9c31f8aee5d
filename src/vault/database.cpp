#include "vault/database.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <utility>

namespace vorameline::vault {

namespace {
std::string last_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

std::expected<sqlite3*, std::string> open_handle(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = last_error(db);
    sqlite3_close(db);
    return std::unexpected(message);
  }
  return db;
}

// The key statement carries the key in hex: the buffer is wiped once SQLCipher has read it.
class KeyStatement {
 public:
  explicit KeyStatement(const RawKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    text_ = "PRAGMA key = \"x'";
    for (std::uint8_t byte : key) {
      text_.push_back(kHex[byte >> 4]);
      text_.push_back(kHex[byte & 0x0f]);
    }
    text_ += "'\";";
  }
  ~KeyStatement() { OPENSSL_cleanse(text_.data(), text_.size()); }
  KeyStatement(const KeyStatement&) = delete;
  KeyStatement& operator=(const KeyStatement&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};
}  // namespace

std::expected<Database, std::string> Database::open_plain(const std::filesystem::path& path) {
  auto handle = open_handle(path);
  if (!handle) return std::unexpected(handle.error());
  return Database(*handle);
}

std::expected<Database, std::string> Database::open_keyed(const std::filesystem::path& path, const RawKey& key) {
  auto opened = open_plain(path);
  if (!opened) return opened;
  Database db = std::move(*opened);
  {
    KeyStatement statement(key);
    if (auto keyed = db.exec(statement.text()); !keyed) return std::unexpected(keyed.error());
  }
  auto version = db.query_text("PRAGMA cipher_version;");
  if (!version) return std::unexpected(version.error());
  if (!*version || (*version)->empty()) return std::unexpected(std::string("SQLCipher is not active"));
  if (auto readable = db.query_text("SELECT count(*) FROM sqlite_master;"); !readable)
    return std::unexpected(readable.error());
  return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Database& Database::operator=(Database&& other) noexcept {
  if (this != &other) {
    if (db_) sqlite3_close_v2(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

Database::~Database() {
  if (db_) sqlite3_close_v2(db_);
}

std::expected<void, std::string> Database::exec(std::string_view sql) {
  std::string statement(sql);
  char* message = nullptr;
  if (sqlite3_exec(db_, statement.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::string error = message ? message : last_error(db_);
    sqlite3_free(message);
    return std::unexpected(error);
  }
  return {};
}

std::expected<std::optional<std::string>, std::string> Database::query_text(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return std::unexpected(last_error(db_));
  std::optional<std::string> value;
  int step = sqlite3_step(stmt);
  if (step == SQLITE_ROW) {
    if (const unsigned char* text = sqlite3_column_text(stmt, 0))
      value.emplace(reinterpret_cast<const char*>(text), sqlite3_column_bytes(stmt, 0));
  }
  std::string error = (step == SQLITE_ROW || step == SQLITE_DONE) ? "" : last_error(db_);
  sqlite3_finalize(stmt);
  if (!error.empty()) return std::unexpected(error);
  return value;
}

}  // namespace vorameline::vault
