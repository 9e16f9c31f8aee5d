/*
 * Tests the POSIX data folder lookup against its environment variables, and folder creation on a
 * temporary tree.
 */
#include "platform/data_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>

namespace fs = std::filesystem;
using vorameline::platform::default_data_dir;
using vorameline::platform::ensure_dir;

namespace {
// Sets a variable, or unsets it for a null value, and restores its earlier state on destruction,
// including an earlier empty value.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = getenv(name)) old_ = old, had_ = true;
    value ? setenv(name, value, 1) : unsetenv(name);
  }
  ~ScopedEnv() { had_ ? setenv(name_, old_.c_str(), 1) : unsetenv(name_); }
  const char* name_;
  std::string old_;
  bool had_ = false;
};
}  // namespace

TEST(DefaultDataDir, FollowsXdgRules) {
  struct Case { const char* xdg; const char* home; std::string expected; };
  // Only an absolute, non-empty XDG_DATA_HOME wins; unset, relative and empty values all fall back
  // to HOME.
  const Case cases[] = {
      {"/data/xdg", "/home/m", "/data/xdg/org.quillore.vorameline"},
      {nullptr, "/home/m", "/home/m/.local/share/org.quillore.vorameline"},
      {"relative/ignored", "/home/m", "/home/m/.local/share/org.quillore.vorameline"},
      {"", "/home/m", "/home/m/.local/share/org.quillore.vorameline"},
  };
  for (const auto& c : cases) {
    // Both guards live for one iteration, so each case starts from the restored environment.
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    auto dir = default_data_dir("org.quillore.vorameline");
    ASSERT_TRUE(dir.has_value()) << (c.xdg ? c.xdg : "(unset)");
    EXPECT_EQ(dir->string(), c.expected);
  }
}

TEST(DefaultDataDir, FailsWithoutAnyHome) {
  ScopedEnv xdg("XDG_DATA_HOME", nullptr);
  ScopedEnv home("HOME", nullptr);
  EXPECT_FALSE(default_data_dir("org.quillore.vorameline").has_value());
}

TEST(EnsureDir, CreatesParentsAndRefusesAFile) {
  // The process id keeps concurrent runs apart, and remove_all clears leftovers from an earlier
  // run.
  fs::path root = fs::temp_directory_path() / ("vm-data-dir-" + std::to_string(getpid()));
  fs::remove_all(root);
  ASSERT_TRUE(ensure_dir(root / "a" / "b").has_value());
  EXPECT_TRUE(fs::is_directory(root / "a" / "b"));
  EXPECT_TRUE(ensure_dir(root / "a" / "b").has_value()) << "second call is a no-op";

  std::ofstream(root / "file") << "x";
  // "file" is a regular file, so creating "sub" under it must fail.
  auto refused = ensure_dir(root / "file" / "sub");
  EXPECT_FALSE(refused.has_value());
  fs::remove_all(root);
}
