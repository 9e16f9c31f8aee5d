/*
 * Tests opening the vault in a fresh temporary directory, with an in-memory credential store
 * standing in for the native key store. The tests cover first start and reopening, the upgrade of
 * a version-one file, and a key that is missing, malformed or foreign. They also cover a newer
 * schema and failures of the key store or the random source. For each refusal the tests check the
 * error kind or message, that the file bytes are unchanged and that no key was written. The last
 * test checks key hex encoding and UUID v4 formatting directly.
 */
#include "vault/vault.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "platform/clock.h"
#include "platform/random.h"
#include "vault/schema.h"

namespace fs = std::filesystem;
using namespace vorameline::vault;
using vorameline::platform::MemoryCredentialStore;

namespace {
std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class VaultOpenTest : public ::testing::Test {
 protected:
  void SetUp() override {
  }

  // Uses the real platform random source and clock, so individual tests can replace a field, as
  // the random-failure test does.
  VaultEnvironment env(MemoryCredentialStore& store) {
    return {&store, vorameline::platform::fill_random, vorameline::platform::now_millis_text};
  }
  std::expected<std::unique_ptr<Vault>, VaultError> open(MemoryCredentialStore& store) {
    return Vault::open(dir_, env(store));
  }
  fs::path db_path() const { return dir_ / kDatabaseFilename; }
  std::string stored_key(MemoryCredentialStore& store) {
    // value() throws if the store read itself failed, and a key that is absent reads as an empty
    // string.
    return store.read(kKeyService, kDatabaseKeyUser).value().value_or("");
  }

  vorameline::testing::TempDir temp_;
  // Member order matters here: temp_ is declared first, so it is constructed before dir_ copies
  // its path.
  fs::path dir_ = temp_.path();
  MemoryCredentialStore store_;
};
}  // namespace

TEST_F(VaultOpenTest, FirstStartCreatesKeyFileAndIdentityThatTheSecondStartKeeps) {
  std::string device_id;
  {
    auto vault = open(store_);
    ASSERT_TRUE(vault.has_value()) << vault.error().message();
    // A key of 64 lowercase hex digits encodes 32 random bytes.
    EXPECT_TRUE(std::regex_match(stored_key(store_), std::regex("[0-9a-f]{64}")));
    auto status = (*vault)->storage_status();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, (StorageStatus{2, "quillore-desktop-v1.db", (*vault)->device_id()}));
    device_id = (*vault)->device_id();
    EXPECT_TRUE(std::regex_match(device_id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  }
  // The vault is destroyed at the end of the block above, so the file is closed first. Its first
  // bytes must differ from the plain SQLite header, which shows the content is not stored as a
  // readable SQLite file.
  EXPECT_NE(read_bytes(db_path()).substr(0, 15), "SQLite format 3");

  auto again = open(store_);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ((*again)->device_id(), device_id);
  auto rows = (*again)->locked([](Database& db) {
    return db.query_text("SELECT group_concat(version) FROM (SELECT version FROM local_schema_migration ORDER BY version)");
  });
  // Both migrations are recorded, in order, and reopening adds no duplicate rows.
  EXPECT_EQ(rows->value_or(""), "1,2");
}

TEST_F(VaultOpenTest, AVersionOneFileGainsVersionTwoAndKeepsItsData) {
  {
    auto vault = open(store_);
    ASSERT_TRUE(vault.has_value());
    (*vault)->locked([](Database& db) {
      // Turns the file back into version one by dropping the version-two tables and their
      // migration row. The catalogue row added here must survive the upgrade.
      EXPECT_TRUE(db.exec("DROP TABLE account_device_bootstrap; DROP TABLE account_resource_preference; "
                          "DROP TABLE account_device_preference; DELETE FROM local_schema_migration WHERE version = 2; "
                          "INSERT INTO catalogue_cache VALUES ('a', '[]', '[]', NULL, NULL, '1');")
                      .has_value());
      return 0;
    });
  }
  auto vault = open(store_);
  ASSERT_TRUE(vault.has_value()) << vault.error().message();
  (*vault)->locked([](Database& db) {
    EXPECT_EQ(current_schema_version(db).value(), 2);
    // The table exists again but is empty, so the upgrade recreated it rather than restoring data.
    EXPECT_EQ(db.query_text("SELECT count(*) FROM account_device_preference")->value_or(""), "0");
    EXPECT_EQ(db.query_text("SELECT account_id FROM catalogue_cache")->value_or(""), "a");
    return 0;
  });
}

TEST_F(VaultOpenTest, AMissingKeyForAnExistingFileChangesNothing) {
  ASSERT_TRUE(open(store_).has_value());
  const std::string before = read_bytes(db_path());
  ASSERT_TRUE(store_.remove(kKeyService, kDatabaseKeyUser).has_value());

  auto refused = open(store_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "la clé du stockage Desktop est absente alors que la base existe");
  EXPECT_EQ(read_bytes(db_path()), before);
  // The store stays empty, so open refused the file instead of making up a replacement key.
  EXPECT_EQ(store_.size(), 0u) << "no new key may be written for an existing file";
}

TEST_F(VaultOpenTest, ADeletedFileStartsAFreshInstallationWithTheSameKey) {
  auto first = open(store_);
  ASSERT_TRUE(first.has_value());
  const std::string key = stored_key(store_), device = (*first)->device_id();
  // Closes the vault before its file is deleted.
  first->reset();
  fs::remove(db_path());
  auto second = open(store_);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(stored_key(store_), key);
  // The key is reused, but the device identity lives in the database, so a new file gets a new
  // one.
  EXPECT_NE((*second)->device_id(), device);
}

TEST_F(VaultOpenTest, RefusesKeysThatAreNotThirtyTwoHexBytes) {
  const std::string valid(64, 'a');
  // Wrong length (63 or 66), a non-hex digit and an empty text are each refused as key_invalid
  // before any database file is created.
  for (const std::string& text : {std::string(63, 'a'), std::string(66, 'a'), std::string(64, 'g'), std::string()}) {
    ASSERT_TRUE(store_.write(kKeyService, kDatabaseKeyUser, text).has_value());
    auto refused = open(store_);
    ASSERT_FALSE(refused.has_value()) << text.size();
    EXPECT_EQ(refused.error().kind, VaultErrorKind::key_invalid) << text;
    EXPECT_FALSE(fs::exists(db_path()));
  }
  ASSERT_TRUE(store_.write(kKeyService, kDatabaseKeyUser, valid).has_value());
  EXPECT_TRUE(open(store_).has_value());
}

TEST_F(VaultOpenTest, AFileFromAnotherProfileDoesNotOpenWithThisKey) {
  ASSERT_TRUE(open(store_).has_value());
  MemoryCredentialStore other;
  ASSERT_TRUE(other.write(kKeyService, kDatabaseKeyUser, std::string(64, '7')).has_value());
  auto refused = open(other);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "la base Desktop est inaccessible, corrompue ou la clé est incorrecte");
}

TEST_F(VaultOpenTest, ANewerSchemaIsRefusedUntouched) {
  {
    auto vault = open(store_);
    ASSERT_TRUE(vault.has_value());
    (*vault)->locked([](Database& db) { return db.exec("INSERT INTO local_schema_migration VALUES (3, '1')"); });
  }
  const std::string before = read_bytes(db_path());
  auto refused = open(store_);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "la version 3 du schéma local est plus récente que cette application");
  EXPECT_EQ(read_bytes(db_path()), before);
}

TEST_F(VaultOpenTest, StoreAndRandomFailuresHaveTheirOwnKinds) {
  store_.set_unavailable(true);
  EXPECT_EQ(open(store_).error().kind, VaultErrorKind::key_store_unavailable);
  store_.set_unavailable(false);

  VaultEnvironment broken = env(store_);
  broken.random = [](std::span<std::uint8_t>) -> std::expected<void, std::string> { return std::unexpected("no entropy"); };
  auto refused = Vault::open(dir_, broken);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message(), "la génération cryptographique locale a échoué");
  // The store stays empty, so no key was saved when random generation failed.
  EXPECT_EQ(store_.size(), 0u);
}

TEST(VaultKeyText, RoundTripsAndUuidCarriesVersionAndVariant) {
  RawKey key{};
  // Byte i is i*37 truncated to 8 bits, so the bytes start 0x00, 0x25, 0x4a and the text starts
  // with "00254a".
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 37);
  auto text = encode_key_text(key);
  EXPECT_EQ(text.substr(0, 6), "00254a");
  EXPECT_EQ(decode_key_text(text).value(), key);
  EXPECT_EQ(decode_key_text("00254A" + text.substr(6)).value(), key) << "hex digits decode in either case";

  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xff);
  // With all bits set, the version nibble is forced to 4 and the variant byte becomes 0xbf. With
  // all bits clear, those positions read 4 and 8.
  EXPECT_EQ(format_uuid_v4(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
  EXPECT_EQ(format_uuid_v4({}), "00000000-0000-4000-8000-000000000000");
}
