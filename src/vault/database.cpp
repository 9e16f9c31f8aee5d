#include "vault/database.h"

#include <openssl/crypto.h>
#include <sqlite3.h>

#include <utility>

#include "platform/utf8.h"

namespace vorameline::vault {

namespace {
// Issued with the key, in the same batch, on every vault connection.
constexpr const char* kConnectionSettings = "PRAGMA foreign_keys = ON; PRAGMA secure_delete = ON; PRAGMA busy_timeout = 5000;";

// A null handle means sqlite3_open_v2 could not allocate the connection, so there is no message to
// read.
std::string last_error(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

std::expected<sqlite3*, std::string> open_handle(const std::filesystem::path& path) {
  sqlite3* db = nullptr;
  // One thread at a time uses a connection (the vault's lock sees to it): no SQLite mutex.
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  // sqlite3_open_v2 takes UTF-8 file names. On failure the handle is still closed here, so callers
  // never receive a half-opened one.
  if (sqlite3_open_v2(platform::path_to_utf8(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
    std::string message = last_error(db);
    sqlite3_close(db);
    return std::unexpected(message);
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return db;
}

// The keying batch carries the key in hex: the buffer is wiped once SQLCipher has read it.
class KeyingBatch {
 public:
  explicit KeyingBatch(const RawKey& key) {
    static constexpr char kHex[] = "0123456789abcdef";
    text_.reserve(160);
    text_ = "PRAGMA key = \"x'";
    for (std::uint8_t byte : key) {
      text_.push_back(kHex[byte >> 4]);
      text_.push_back(kHex[byte & 0x0f]);
    }
    text_ += "'\"; ";
    text_ += kConnectionSettings;
  }
  // OPENSSL_cleanse overwrites the key text in a way the compiler cannot optimise away, before the
  // string frees its storage.
  ~KeyingBatch() { OPENSSL_cleanse(text_.data(), text_.size()); }
  KeyingBatch(const KeyingBatch&) = delete;
  KeyingBatch& operator=(const KeyingBatch&) = delete;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};
}  // namespace

std::expected<Database, std::string> Database::open_plain(const std::filesystem::path& path) {
  auto handle = open_handle(path);
  if (!handle) return std::unexpected(handle.error());
  Database db(*handle);
  if (auto set = db.exec(kConnectionSettings); !set) return std::unexpected(set.error());
  return db;
}

std::expected<Database, std::string> Database::open_keyed(const std::filesystem::path& path, const RawKey& key) {
  auto opened = open_plain(path);
  if (!opened) return opened;
  Database db = std::move(*opened);
  {
    KeyingBatch batch(key);
    if (auto keyed = db.exec(batch.text()); !keyed) return std::unexpected(keyed.error());
  }
  auto version = db.query_text("PRAGMA cipher_version;");
  if (!version) return std::unexpected(version.error());
  if (!*version || (*version)->empty()) return std::unexpected(std::string("SQLCipher is not active"));
  // Reading the schema is the first step that must decrypt the file, so a wrong key fails here.
  // Returning then lets db's destructor close the connection.
  if (auto readable = db.query_text("SELECT count(*) FROM sqlite_master;"); !readable)
    return std::unexpected(readable.error());
  return db;
}

Database::Database(Database&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// Closes any connection already held, then leaves other empty so that only one destructor closes
// the new one.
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

// The copy gives sqlite3_exec the NUL-terminated text that a string_view does not promise. Every
// statement in the text runs, stopping at the first failure.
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

std::expected<Statement, std::string> Database::prepare(std::string_view sql) {
  sqlite3_stmt* stmt = nullptr;
  // Only the first statement in sql is compiled; the tail is discarded.
  if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr) != SQLITE_OK)
    return std::unexpected(last_error(db_));
  return Statement(db_, stmt);
}

std::expected<std::optional<std::string>, std::string> Database::query_text(std::string_view sql) {
  auto stmt = prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>();
  return stmt->optional_text(0);
}

Statement::Statement(Statement&& other) noexcept
    : db_(other.db_), stmt_(std::exchange(other.stmt_, nullptr)), bind_error_(std::move(other.bind_error_)) {}

Statement::~Statement() {
  if (stmt_) sqlite3_finalize(stmt_);
}

// SQLITE_TRANSIENT makes SQLite copy the text, so the view may dangle after this call. Only the
// first bind failure is kept.
Statement& Statement::bind(int index, std::string_view text) {
  if (sqlite3_bind_text64(stmt_, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK &&
      bind_error_.empty())
    bind_error_ = last_error(db_);
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK && bind_error_.empty()) bind_error_ = last_error(db_);
  return *this;
}

Statement& Statement::bind(int index, double value) {
  if (sqlite3_bind_double(stmt_, index, value) != SQLITE_OK && bind_error_.empty()) bind_error_ = last_error(db_);
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  return text ? bind(index, std::string_view(*text)) : bind_null(index);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& value) {
  return value ? bind(index, *value) : bind_null(index);
}

Statement& Statement::bind_null(int index) {
  if (sqlite3_bind_null(stmt_, index) != SQLITE_OK && bind_error_.empty()) bind_error_ = last_error(db_);
  return *this;
}

// A stored bind error stops the statement before it runs, so a chain of binds is checked once,
// here.
std::expected<bool, std::string> Statement::step() {
  if (!bind_error_.empty()) return std::unexpected(bind_error_);
  int result = sqlite3_step(stmt_);
  if (result == SQLITE_ROW) return true;
  if (result == SQLITE_DONE) return false;
  return std::unexpected(last_error(db_));
}

// Steps until done, then resets on success and failure alike, so the statement can be rebound, as
// exec_each relies on.
std::expected<void, std::string> Statement::run() {
  while (true) {
    auto row = step();
    if (!row) {
      reset();
      return std::unexpected(row.error());
    }
    if (!*row) {
      reset();
      return {};
    }
  }
}

void Statement::reset() {
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  bind_error_.clear();
}

bool Statement::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

// The length is read after sqlite3_column_text so it matches the UTF-8 text just fetched. A NULL
// column yields an empty string.
std::string Statement::text(int column) const {
  const unsigned char* value = sqlite3_column_text(stmt_, column);
  return value ? std::string(reinterpret_cast<const char*>(value), sqlite3_column_bytes(stmt_, column)) : std::string();
}

std::optional<std::string> Statement::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Statement::real(int column) const { return sqlite3_column_double(stmt_, column); }

std::expected<Transaction, std::string> Transaction::begin(Database& db) {
  if (auto begun = db.exec("BEGIN DEFERRED;"); !begun) return std::unexpected(begun.error());
  return Transaction(&db);
}

Transaction::Transaction(Transaction&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

// An uncommitted transaction is rolled back. An error from ROLLBACK is dropped because a
// destructor has nowhere to report it.
Transaction::~Transaction() {
  if (db_) (void)db_->exec("ROLLBACK;");
}

// Only a successful COMMIT releases the transaction. After a failed one db_ stays set, and the
// destructor rolls back.
std::expected<void, std::string> Transaction::commit() {
  auto committed = db_->exec("COMMIT;");
  if (committed) db_ = nullptr;
  return committed;
}

}  // namespace vorameline::vault
