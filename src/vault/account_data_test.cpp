// Writes that need a confirmed migration, against a connection shared by several threads.
#include "vault/account_data.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "platform/random.h"
#include "platform/testing/temp_dir.h"
#include "vault/migration_state.h"

using namespace vorameline::vault;
using vorameline::platform::MemoryCredentialStore;

namespace {
// Serialising many acknowledged versions takes a while (the ordered JSON object looks each key
// up in turn): a check made apart from the write would leave the migration that long to change.
AccountImport account(std::size_t acknowledged) {
  AccountImport snapshot;
  snapshot.personal_data.schema = "vorameline.personal-data";
  snapshot.personal_data.version = 1;
  snapshot.personal_data.reader_settings = {100, 1.5, 4, "off_white", 2, 3};
  // Keys run from content-0 to content-(n-1), each with version 1.0.0. With 4000 entries,
  // serialising in replace_account_data has 4000 keys to process.
  for (std::size_t i = 0; i < acknowledged; ++i)
    snapshot.personal_data.acknowledged_content_versions["content-" + std::to_string(i)] = "1.0.0";
  snapshot.library_preferences = {"vorameline.library-preferences", 1, {}};
  return snapshot;
}

// Records, on this connection only, every write that lands while the account's migration is
// not completed.
std::string watch_unconfirmed_writes() {
  // Three tables with two events each give six triggers. Each trigger fires only when
  // sync_checkpoint has no completed row for NEW.account_id in that collection. It records the
  // table name, so the name appears once per offending write.
  std::string sql = "CREATE TEMP TABLE unconfirmed_write (target TEXT NOT NULL);";
  for (const char* table : {"account_personal_state", "reader_document_setting", "catalogue_cache"})
    for (const char* event : {"INSERT", "UPDATE"})
      sql += std::string("CREATE TEMP TRIGGER watch_") + table + "_" + event + " AFTER " + event + " ON " + table +
             " WHEN NOT EXISTS (SELECT 1 FROM sync_checkpoint WHERE account_id = NEW.account_id"
             " AND collection = 'legacy-web-structured-v1' AND state = 'completed')"
             " BEGIN INSERT INTO unconfirmed_write VALUES ('" + table + "'); END;";
  return sql;
}

class AccountDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vault_ = std::move(
        Vault::open(temp_.path(), {&store_, vorameline::platform::fill_random, vorameline::platform::now_millis_text})
            .value());
  }
  // The state column is changed directly under the vault lock, without going through
  // confirm_account_migration. In the roller thread, a failed ASSERT only returns from this
  // helper.
  void set_migration_state(const char* state) {
    auto set = vault_->locked([&](Database& db) {
      return exec(db, "UPDATE sync_checkpoint SET state = ?1 WHERE account_id = 'acc' AND collection = ?2", state,
                  std::string_view(kMigrationCollection));
    });
    ASSERT_TRUE(set.has_value()) << set.error();
  }

  vorameline::testing::TempDir temp_;
  MemoryCredentialStore store_;
  std::unique_ptr<Vault> vault_;
};
}  // namespace

TEST_F(AccountDataTest, AWriteNeverLandsWhileAnotherThreadMovesTheMigrationBackToPending) {
  const AccountImport large = account(4000);
  ASSERT_TRUE(import_account_data(*vault_, "acc", 1, large).has_value());
  ASSERT_TRUE(confirm_account_migration(*vault_, "acc", 1).has_value());
  // The triggers are installed after confirmation, so the import's own writes, made while the
  // migration was pending, are not recorded.
  ASSERT_TRUE(vault_->locked([](Database& db) { return db.exec(watch_unconfirmed_writes()); }).has_value());

  const CatalogueCacheRecord cache{"2026-03-01", "{}", "[]"};
  const HtmlReaderSettings setting{{{"iast", true}}, "standard"};
  using Write = std::function<std::expected<void, VaultError>()>;
  // There is one writer per command that needs a confirmed migration. Between them they touch each
  // watched table: personal state, reader setting and catalogue cache.
  const std::vector<Write> writers = {
      [&] { return replace_account_data(*vault_, "acc", large.personal_data, large.library_preferences); },
      [&] { return save_reader_document_setting(*vault_, "acc", "content:a", setting); },
      [&] { return replace_catalogue_cache(*vault_, "acc", cache); },
  };
  constexpr int kRounds = 50;

  // The writer threads loop exactly as long as the roller is still flipping the state.
  std::atomic<bool> rolling{true};
  // Each of the 50 rounds sets pending and then completed, yielding after each step so writers can
  // interleave. The last step leaves the migration completed.
  std::thread roller([&] {
    for (int round = 0; round < kRounds; ++round) {
      set_migration_state("pending");
      std::this_thread::yield();
      set_migration_state("completed");
      std::this_thread::yield();
    }
    rolling = false;
  });
  // Each writer keeps writing while the migration moves; refusals are expected, nothing else.
  std::vector<std::vector<VaultError>> other_failures(writers.size());
  std::vector<std::thread> threads;
  for (std::size_t w = 0; w < writers.size(); ++w)
    threads.emplace_back([&, w] {
      while (rolling) {
        auto written = writers[w]();
        // migration_not_confirmed is the only error allowed. Each thread writes only into its own
        // vector, indexed by w, so no locking is needed.
        if (!written && written.error().kind != VaultErrorKind::migration_not_confirmed)
          other_failures[w].push_back(written.error());
        std::this_thread::yield();
      }
    });
  // The roller is joined first. Writers leave their loops once rolling turns false, so joining
  // them afterwards ends.
  roller.join();
  for (auto& thread : threads) thread.join();

  for (std::size_t w = 0; w < writers.size(); ++w) EXPECT_TRUE(other_failures[w].empty()) << "writer " << w;
  // With no recorded writes, group_concat yields NULL, which is read here as an empty string.
  // Otherwise it lists the tables written while the migration was pending.
  auto landed = vault_->locked([](Database& db) { return db.query_text("SELECT group_concat(target) FROM unconfirmed_write"); });
  ASSERT_TRUE(landed.has_value());
  EXPECT_EQ(landed->value_or(""), "") << "writes landed on an account whose migration was pending";
  // With the migration left completed, every writer goes through again.
  for (const auto& write : writers) EXPECT_TRUE(write().has_value());
}
