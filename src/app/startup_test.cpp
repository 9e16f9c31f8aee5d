/*
 * Tests start_application on temporary folders with an in-memory credential store. They check that
 * a nested data folder and its database file are created, that a data path under a plain file
 * stops start-up, and that an unavailable credential store leaves the program running while each
 * store answers its own failure.
 */
#include "app/startup.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <unistd.h>

#include <fstream>

#include "platform/clock.h"
#include "platform/random.h"

namespace fs = std::filesystem;
using namespace vorameline::app;
using vorameline::Json;

namespace {
// The environment keeps a pointer to `store`, so the store must outlive any application started
// with it; random and clock are the real ones.
StartupEnvironment memory_environment(vorameline::platform::MemoryCredentialStore& store) {
  return {{&store, vorameline::platform::fill_random, vorameline::platform::now_millis_text}};
}
}  // namespace

TEST(Startup, CreatesTheDataFolderOrStops) {
  vorameline::platform::MemoryCredentialStore store;
  vorameline::testing::TempDir temp;
  const fs::path root = temp.path();
  Options options;
  options.data_dir = root / "nested" / "data";
  auto app = start_application(options, memory_environment(store));
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_TRUE(fs::is_directory(root / "nested" / "data"));
  EXPECT_TRUE(fs::exists(root / "nested" / "data" / "quillore-desktop-v1.db"));

  // A regular file where a folder is needed makes creating the data folder under it fail, and
  // start-up stops there.
  std::ofstream(root / "blocker") << "file";
  options.data_dir = root / "blocker" / "data";
  EXPECT_FALSE(start_application(options, memory_environment(store)).has_value());
}

TEST(Startup, AnUnavailableVaultDoesNotStopTheProgram) {
  vorameline::platform::MemoryCredentialStore store;
  store.set_unavailable(true);
  vorameline::testing::TempDir temp;
  const fs::path root = temp.path();
  Options options;
  options.data_dir = root;
  auto app = start_application(options, memory_environment(store));
  ASSERT_TRUE(app.has_value());
  const auto& router = (*app)->router;
  // The vault's message; the resource store answers a different one below, which shows that each
  // store records its own failure.
  const Json locked("le coffre natif ne permet pas d’ouvrir le stockage Desktop");
  EXPECT_EQ(router.call("desktop_storage_status").answer.error(), locked);
  EXPECT_EQ(router.call("desktop_load_account_data", {{"request", {{"accountId", "a"}}}}).answer.error(), locked);
  // Each store answers its own recorded failure; the jobs file needs neither.
  EXPECT_EQ(router.call("resource_inspect", {{"request", {{"accountId", "a"}, {"resourceId", "r"}}}}).answer.error(),
            Json("le coffre natif ne permet pas d’ouvrir le stockage des ressources"));
  // The jobs file needs neither store, and with no saved jobs the answer is an empty array.
  EXPECT_EQ(router.call("download_jobs_load").answer.value(), Json::array());
}
