// The program's entry: options, start-up hook, then the window's event loop.

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_server.h"
#include "app/build_config.h"
#include "app/identity.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/window.h"

using namespace vorameline::app;

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  auto options = parse_options(args);
  if (!options) {
    std::fprintf(stderr, "%s\n%s", options.error().c_str(), std::string(kUsage).c_str());
    return 2;
  }
  if (options->show_version) {
    std::printf("%s\n", std::string(kVersion).c_str());
    return 0;
  }
  auto app = start_application(*options);
  if (!app) {
    std::fprintf(stderr, "%s : %s\n", std::string(kStartFailure).c_str(), app.error().c_str());
    return 1;
  }
  AssetServer assets(embedded_assets(), {build::kBackendUrl, build::kVideoEmbedOrigin});
  return run_window({(*app)->data_dir, options->automation}, assets, (*app)->router);
}
