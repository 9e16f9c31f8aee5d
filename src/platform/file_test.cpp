/*
 * Tests, in a fresh temporary folder, how the platform layer classes, lists and creates entries
 * when the name is missing, is a plain file, is a folder, or is a symbolic link to either.
 */
#include "platform/file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "platform/testing/temp_dir.h"

namespace fs = std::filesystem;
using namespace vorameline::platform;

namespace {
class FolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with one folder, one file holding a single byte, and a link to each;
    // "absent" is never created.
    fs::create_directory(dir_ / "folder");
    std::ofstream(dir_ / "file") << "x";
    fs::create_symlink(dir_ / "folder", dir_ / "link-to-folder");
    fs::create_symlink(dir_ / "file", dir_ / "link-to-file");
  }
  vorameline::testing::TempDir temp_;
  // Built from temp_, so temp_ must stay declared first, because members are constructed in
  // declaration order.
  fs::path dir_ = temp_.path();
};
}  // namespace

TEST_F(FolderTest, EntriesAreTakenForWhatTheyAreNotWhatTheyPointTo) {
  // A link is classed as other whatever it points to, so a link to a folder never passes for a
  // folder.
  const std::pair<const char*, EntryType> cases[] = {{"absent", EntryType::missing},
                                                     {"folder", EntryType::directory},
                                                     {"file", EntryType::regular},
                                                     {"link-to-folder", EntryType::other},
                                                     {"link-to-file", EntryType::other}};
  for (const auto& [name, type] : cases) EXPECT_EQ(entry_type(dir_ / name).value(), type) << name;
  // Only "file" is listed: the folder and both links are left out.
  EXPECT_EQ(regular_files(dir_).value(), std::vector<std::string>{"file"});
  EXPECT_EQ(regular_files(dir_ / "absent").error(), ENOENT);
}

TEST_F(FolderTest, APrivateFolderIsCreatedOnceAndNeverTakenFromALinkOrAFile) {
  ASSERT_TRUE(ensure_private_dir(dir_ / "new").has_value());
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "new").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_TRUE(ensure_private_dir(dir_ / "new").has_value()) << "an existing folder is kept";
  for (const char* name : {"file", "link-to-folder"}) EXPECT_EQ(ensure_private_dir(dir_ / name).error(), ENOTDIR) << name;
  EXPECT_EQ(ensure_private_dir(dir_ / "absent" / "deeper").error(), ENOENT) << "one level only";
}
