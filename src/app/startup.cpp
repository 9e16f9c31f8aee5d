#include "app/startup.h"

#include "app/identity.h"
#include "platform/data_dir.h"

namespace vorameline::app {

std::expected<std::unique_ptr<Application>, std::string> start_application(const Options& options) {
  auto app = std::make_unique<Application>();
  if (options.data_dir) {
    app->data_dir = *options.data_dir;
  } else {
    auto resolved = platform::default_data_dir(kBundleIdentifier);
    if (!resolved) return std::unexpected(resolved.error());
    app->data_dir = *resolved;
  }
  if (auto created = platform::ensure_dir(app->data_dir); !created) return std::unexpected(created.error());
  return app;
}

}  // namespace vorameline::app
