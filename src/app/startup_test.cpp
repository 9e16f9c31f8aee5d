#include "app/startup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

namespace fs = std::filesystem;
using namespace vorameline::app;

TEST(Startup, CreatesTheDataFolderOrStops) {
  fs::path root = fs::temp_directory_path() / ("vm-start-" + std::to_string(getpid()));
  fs::remove_all(root);
  Options options;
  options.data_dir = root / "nested" / "data";
  auto app = start_application(options);
  ASSERT_TRUE(app.has_value()) << app.error();
  EXPECT_TRUE(fs::is_directory(root / "nested" / "data"));
  EXPECT_FALSE((*app)->router.invoke("no_such_command", {}).has_value());

  std::ofstream(root / "blocker") << "file";
  options.data_dir = root / "blocker" / "data";
  EXPECT_FALSE(start_application(options).has_value());
  fs::remove_all(root);
}
