/*
 * Checks parse_options on both spellings of a folder option, on relative folders and empty input,
 * and on the refusal of unknown or value-less arguments, including the exact error texts.
 */
#include "app/options.h"

#include <gtest/gtest.h>

#include <vector>

using vorameline::app::parse_options;

namespace {
// The vector converts to the span parse_options takes, so each test can list its arguments inline.
auto parse(std::vector<std::string_view> args) { return parse_options(args); }
}  // namespace

TEST(Options, AcceptsEachForm) {
#ifdef _WIN32
  // The expected strings are POSIX paths, which Windows would neither accept as absolute nor print
  // the same way.
  GTEST_SKIP() << "the expected folders are Linux absolute paths";
#endif
  auto both = parse({"--data-dir", "/tmp/a b", "--automation"});
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(both->data_dir->string(), "/tmp/a b");
  EXPECT_TRUE(both->automation);
  EXPECT_FALSE(both->show_version);

  auto joined = parse({"--data-dir=/srv/x", "--version"});
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ(joined->data_dir->string(), "/srv/x");
  EXPECT_TRUE(joined->show_version);

  auto relative = parse({"--data-dir", "rel"});
  ASSERT_TRUE(relative.has_value());
  // Only absoluteness is checked because the resulting path depends on where the test runs.
  EXPECT_TRUE(relative->data_dir->is_absolute()) << "a relative folder is taken from the working folder";

  EXPECT_FALSE(parse({}).value().data_dir.has_value());

  auto downloads = parse({"--download-dir=/tmp/exports", "--data-dir", "/tmp/d"});
  ASSERT_TRUE(downloads.has_value());
  EXPECT_EQ(downloads->download_dir->string(), "/tmp/exports");
  EXPECT_EQ(downloads->data_dir->string(), "/tmp/d");
  EXPECT_FALSE(parse({}).value().download_dir.has_value());
}

TEST(Options, RefusesWhatItDoesNotKnow) {
  // "extra" shows a plain positional argument is refused like an unknown option; args[0] in the
  // message tells which case failed.
  for (auto args : std::vector<std::vector<std::string_view>>{{"--data-dir"}, {"--data-dir="}, {"--download-dir"}, {"--download-dir="}, {"--verbose"}, {"extra"}}) {
    auto parsed = parse(args);
    EXPECT_FALSE(parsed.has_value()) << args[0];
  }
  EXPECT_EQ(parse({"--bogus"}).error(), "unknown option: --bogus");
  EXPECT_EQ(parse({"--download-dir"}).error(), "--download-dir needs a folder");
}
