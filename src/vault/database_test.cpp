/*
 * Checks the connection layer against real files in a temporary directory. A keyed file must
 * report SQLCipher and stay unreadable without the exact key. The statement helpers must bind
 * parameters in order and read rows back.
 */
#include "vault/database.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <unistd.h>

#include <fstream>
#include <iterator>

namespace fs = std::filesystem;
using vorameline::vault::Database;
using vorameline::vault::RawKey;

namespace {
class DatabaseTest : public ::testing::Test {
 protected:
  // A fixed key, so every run keys files with the same bytes.
  void SetUp() override {
    key_.fill(0x5a);
    key_[0] = 0x01;
  }
  vorameline::testing::TempDir temp_;
  fs::path dir_ = temp_.path();
  RawKey key_{};
};
}  // namespace

TEST_F(DatabaseTest, KeyedDatabaseReportsTheSqlCipherVersion) {
  auto db = Database::open_keyed(dir_ / "v.db", key_);
  ASSERT_TRUE(db.has_value()) << db.error();
  auto version = db->query_text("PRAGMA cipher_version;");
  ASSERT_TRUE(version.has_value());
  EXPECT_EQ(version->value_or(""), "4.14.0 community");
}

TEST_F(DatabaseTest, FileIsEncryptedAndNeedsTheSameKey) {
  {
    auto db = Database::open_keyed(dir_ / "v.db", key_);
    ASSERT_TRUE(db.has_value()) << db.error();
    ASSERT_TRUE(db->exec("CREATE TABLE t(x TEXT); INSERT INTO t VALUES('secret row');").has_value());
  }
  std::ifstream file(dir_ / "v.db", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), {});
  // Guards the substr below; a plain SQLite file would begin with this header text.
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(bytes.find("secret row"), std::string::npos);

  RawKey other = key_;
  // Flips only the lowest bit of the last byte, so a near-miss key must also fail.
  other[31] ^= 1;
  EXPECT_FALSE(Database::open_keyed(dir_ / "v.db", other).has_value()) << "a key one bit off must not open";

  // Opening without a key still succeeds; the encrypted file only fails at the first read of its
  // schema.
  auto plain = Database::open_plain(dir_ / "v.db");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->query_text("SELECT count(*) FROM sqlite_master;").has_value());

  auto reopened = Database::open_keyed(dir_ / "v.db", key_);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->query_text("SELECT x FROM t;")->value_or(""), "secret row");
}

TEST_F(DatabaseTest, StatementFormsBindInOrderAndReadRows) {
  using vorameline::vault::Statement;
  auto db = Database::open_plain(dir_ / "p.db");
  ASSERT_TRUE(db.has_value()) << db.error();
  ASSERT_TRUE(db->exec("CREATE TABLE t(k TEXT PRIMARY KEY, n INTEGER, x REAL, o TEXT);").has_value());
  const std::optional<std::string> none;
  ASSERT_TRUE(vorameline::vault::exec(*db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "b", std::int64_t{2}, 0.5, none));
  // true binds as integer 1, so row a reads back as a:1:o.
  ASSERT_TRUE(vorameline::vault::exec(*db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4)", "a", true, 1.5,
                                      std::optional<std::string>("o")));

  auto read = [](const Statement& row) { return row.text(0) + ":" + std::to_string(row.integer(1)) + ":" +
                                               row.optional_text(3).value_or("NULL"); };
  auto all = vorameline::vault::query_all(*db, "SELECT k, n, x, o FROM t ORDER BY k", read);
  ASSERT_TRUE(all.has_value()) << all.error();
  EXPECT_EQ(*all, (std::vector<std::string>{"a:1:o", "b:2:NULL"}));
  auto one = vorameline::vault::query_one(*db, "SELECT k, n, x, o FROM t WHERE n = ?1", read, std::int64_t{2});
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, std::optional<std::string>("b:2:NULL"));
  // No match gives an empty optional, not an error.
  EXPECT_EQ(*vorameline::vault::query_one(*db, "SELECT k, n, x, o FROM t WHERE k = ?1", read, "z"), std::nullopt);

  // Reuses key a, which already exists, so the primary key rejects the row.
  EXPECT_FALSE(vorameline::vault::exec(*db, "INSERT INTO t VALUES (?1, 1, 1, NULL)", "a").has_value())
      << "a constraint failure is an error";
  // An unknown column fails at prepare and surfaces as an error from query_all.
  EXPECT_FALSE(vorameline::vault::query_all(*db, "SELECT nope FROM t", read).has_value());
}
