#pragma once
// One SQLCipher connection: opening, raw-key keying, statements and transactions. The vault's
// schema, records and locking sit above this; this unit only owns handles and speaks SQL.
// Errors are SQLite's own texts: callers map them to their own kinds.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace vorameline::vault {

// 32 bytes handed to SQLCipher as the raw encryption key (no passphrase derivation).
using RawKey = std::array<std::uint8_t, 32>;

class Statement;

// Owns an open connection; closes it on destruction. Used by one thread at a time (the caller
// locks). Not copyable: two owners would close twice.
class Database {
 public:
  // Opens (creating when missing) the file at `path`, keys it with `key` in one batch with the
  // connection settings (foreign keys, secure delete, busy timeout), then checks that SQLCipher
  // is active and that the key decrypts the file. Any failure closes the connection.
  static std::expected<Database, std::string> open_keyed(const std::filesystem::path& path, const RawKey& key);
  // Opens without a key, with the same connection settings: plain comparison databases built
  // from the same engine.
  static std::expected<Database, std::string> open_plain(const std::filesystem::path& path);

  Database(Database&& other) noexcept;
  Database& operator=(Database&& other) noexcept;
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;
  ~Database();

  // Runs one or more statements that return no rows.
  std::expected<void, std::string> exec(std::string_view sql);
  // The first column of the first row as text (nullopt for no row or NULL).
  std::expected<std::optional<std::string>, std::string> query_text(std::string_view sql);
  std::expected<Statement, std::string> prepare(std::string_view sql);

  sqlite3* handle() const { return db_; }

 private:
  explicit Database(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

// A prepared statement; finalised on destruction. Parameters are 1-based like SQL's ?N.
class Statement {
 public:
  Statement(Statement&& other) noexcept;
  Statement& operator=(Statement&&) = delete;
  Statement(const Statement&) = delete;
  ~Statement();

  Statement& bind(int index, std::string_view text);
  Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
  Statement& bind(int index, std::int64_t value);
  Statement& bind(int index, double value);
  Statement& bind(int index, const std::optional<std::string>& text);  // nullopt → NULL
  Statement& bind(int index, const std::optional<std::int64_t>& value);  // nullopt → NULL
  Statement& bind(int index, bool value) { return bind(index, std::int64_t{value ? 1 : 0}); }
  Statement& bind_null(int index);
  // Binds `values` to ?1, ?2, … in order.
  template <typename... Values>
  Statement& bind_all(const Values&... values) {
    int index = 0;
    (bind(++index, values), ...);
    return *this;
  }

  // Advances: true with a row, false when done.
  std::expected<bool, std::string> step();
  // Runs to completion (writes), then resets so the statement can be bound and run again.
  std::expected<void, std::string> run();
  // Back to the start with no bindings, for the next row of a batch.
  void reset();

  bool is_null(int column) const;
  std::string text(int column) const;
  std::optional<std::string> optional_text(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;

 private:
  friend class Database;
  Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
  sqlite3* db_;
  sqlite3_stmt* stmt_;
  std::string bind_error_;
};

// BEGIN DEFERRED on creation; ROLLBACK on destruction unless committed.
class Transaction {
 public:
  static std::expected<Transaction, std::string> begin(Database& db);
  Transaction(Transaction&& other) noexcept;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  ~Transaction();
  std::expected<void, std::string> commit();

 private:
  explicit Transaction(Database* db) : db_(db) {}
  Database* db_;
};

// The statement forms every reader and writer of the vault uses. `sql` is one statement; its
// parameters are bound to ?1, ?2, … in order; `read` turns the current row into a value.

// Runs a statement that returns no rows.
template <typename... Values>
std::expected<void, std::string> exec(Database& db, std::string_view sql, const Values&... values) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  return stmt->bind_all(values...).run();
}

// Runs `sql`, prepared once, for each of `rows` in order; `bind(statement, row, index)` binds the
// row's values. Stops at the first failure.
template <typename Rows, typename Bind>
std::expected<void, std::string> exec_each(Database& db, std::string_view sql, const Rows& rows, Bind&& bind) {
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  std::int64_t index = 0;
  for (const auto& row : rows) {
    bind(*stmt, row, index++);
    if (auto done = stmt->run(); !done) return done;
  }
  return {};
}

// The first row read by `read`, or nullopt when there is none.
template <typename Read, typename... Values>
auto query_one(Database& db, std::string_view sql, Read&& read, const Values&... values)
    -> std::expected<std::optional<std::invoke_result_t<Read&, const Statement&>>, std::string> {
  using Row = std::invoke_result_t<Read&, const Statement&>;
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  auto row = stmt->bind_all(values...).step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Row>();
  return std::optional<Row>(read(std::as_const(*stmt)));
}

// Every row, in the statement's order, each read by `read`.
template <typename Read, typename... Values>
auto query_all(Database& db, std::string_view sql, Read&& read, const Values&... values)
    -> std::expected<std::vector<std::invoke_result_t<Read&, const Statement&>>, std::string> {
  std::vector<std::invoke_result_t<Read&, const Statement&>> rows;
  auto stmt = db.prepare(sql);
  if (!stmt) return std::unexpected(stmt.error());
  stmt->bind_all(values...);
  while (true) {
    auto row = stmt->step();
    if (!row) return std::unexpected(row.error());
    if (!*row) return rows;
    rows.push_back(read(std::as_const(*stmt)));
  }
}

}  // namespace vorameline::vault
