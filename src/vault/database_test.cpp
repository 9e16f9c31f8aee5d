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
  ASSERT_GE(bytes.size(), 16u);
  EXPECT_NE(bytes.substr(0, 15), "SQLite format 3");
  EXPECT_EQ(bytes.find("secret row"), std::string::npos);

  RawKey other = key_;
  other[31] ^= 1;
  EXPECT_FALSE(Database::open_keyed(dir_ / "v.db", other).has_value()) << "a key one bit off must not open";

  auto plain = Database::open_plain(dir_ / "v.db");
  ASSERT_TRUE(plain.has_value());
  EXPECT_FALSE(plain->query_text("SELECT count(*) FROM sqlite_master;").has_value());

  auto reopened = Database::open_keyed(dir_ / "v.db", key_);
  ASSERT_TRUE(reopened.has_value()) << reopened.error();
  EXPECT_EQ(reopened->query_text("SELECT x FROM t;")->value_or(""), "secret row");
}
