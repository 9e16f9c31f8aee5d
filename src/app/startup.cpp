#include "app/startup.h"

#include "app/identity.h"
#include "platform/data_dir.h"

namespace vorameline::app {

std::expected<std::unique_ptr<Application>, std::string> start_application(const Options& options,
                                                                           StartupEnvironment environment) {
  auto app = std::make_unique<Application>();
  if (options.data_dir) {
    app->data_dir = *options.data_dir;
  } else {
    auto resolved = platform::default_data_dir(kBundleIdentifier);
    if (!resolved) return std::unexpected(resolved.error());
    app->data_dir = *resolved;
  }
  if (auto created = platform::ensure_dir(app->data_dir); !created) return std::unexpected(created.error());

  auto vault = vault::Vault::open(app->data_dir, std::move(environment.vault));
  if (vault) app->state.vault = std::move(*vault);
  else app->state.vault_failure = vault.error().message();

  register_commands(app->router, app->state);
  return app;
}

}  // namespace vorameline::app
