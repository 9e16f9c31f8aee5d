/*
 * Exercises load_jobs and save_jobs on a file in a fresh temporary directory: round trips, the
 * count and byte caps, and files that cannot be parsed or opened.
 */
#include "download_manager/download_jobs.h"

#include <gtest/gtest.h>

#include "platform/testing/temp_dir.h"
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace vorameline;
using namespace vorameline::download_manager;

namespace {
class DownloadJobsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir_ is already set when SetUp runs, because temp_ is declared before it and is initialised
    // first.
    file_ = dir_ / kJobsFilename;
  }
  std::string contents() {
    std::ifstream in(file_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  vorameline::testing::TempDir temp_;
  fs::path dir_ = temp_.path(), file_;
};
}  // namespace

TEST_F(DownloadJobsTest, RoundTripsTheListAsSent) {
  EXPECT_EQ(load_jobs(file_).value(), Json::array()) << "no file is an empty list";
  ASSERT_TRUE(save_jobs(file_, Json::array()).has_value());
  EXPECT_EQ(contents(), "[]");
  // The long fraction, the null member and the unsorted keys check that a save followed by a load
  // gives back exactly the value sent.
  Json jobs = Json::parse(R"([{"id":"j1","state":"failed","percent":33.333333333333336,"error":{"code":"interrupted"},"zeta":1,"alpha":null}])");
  ASSERT_TRUE(save_jobs(file_, jobs).has_value());
  EXPECT_EQ(contents(), jobs.dump()) << "compact, member order kept";
  EXPECT_EQ(load_jobs(file_).value(), jobs);
  EXPECT_FALSE(fs::exists(file_.string() + ".tmp"));
}

TEST_F(DownloadJobsTest, LimitsOnSaving) {
  ASSERT_TRUE(save_jobs(file_, Json::parse(R"([1,2])")).has_value());
  const char* invalid = "L’état local des téléchargements est invalide.";
  EXPECT_EQ(save_jobs(file_, Json::object()).error(), invalid);
  Json too_many = Json::array();
  // 10001 entries is one over kJobsMaxCount; the 10000 below are accepted, so the cap is
  // inclusive.
  for (int i = 0; i < 10001; ++i) too_many.push_back(i);
  EXPECT_EQ(save_jobs(file_, too_many).error(), invalid);
  EXPECT_EQ(contents(), "[1,2]") << "a refused save leaves the previous list";

  Json many = Json::array();
  for (int i = 0; i < 10000; ++i) many.push_back(Json{{"id", std::to_string(i)}});
  EXPECT_TRUE(save_jobs(file_, many).has_value());
  // A 4 MiB string serialises to 4 MiB plus its quotes and brackets, just over kJobsMaxBytes.
  Json large = Json::array({std::string(4 * 1024 * 1024, 'x')});
  EXPECT_EQ(save_jobs(file_, large).error(), "L’état local des téléchargements dépasse la limite autorisée.");
}

TEST_F(DownloadJobsTest, UnreadableFiles) {
  const char* unreadable = "L’état local des téléchargements est illisible.";
  for (const char* text : {"{}", "[1,", "", "\"jobs\""}) {
    std::ofstream(file_) << text;
    EXPECT_EQ(load_jobs(file_).error(), unreadable) << text;
  }
  // 5,000,000 spaces exceed the 4,194,304-byte cap, so the size check refuses the file before any
  // parse.
  std::ofstream(file_) << std::string(5000000, ' ');
  EXPECT_EQ(load_jobs(file_).error(), "L’état local des téléchargements dépasse la limite autorisée.");
  fs::remove(file_);
  // A directory in the file's place passes validation and the creation of the temporary on saving,
  // so the save fails with "not saved" rather than "invalid".
  fs::create_directories(file_);
  EXPECT_EQ(load_jobs(file_).error(), "L’état local des téléchargements est inaccessible.");
  EXPECT_EQ(save_jobs(file_, Json::array()).error(), "L’état local des téléchargements n’a pas pu être enregistré.");
}
