/*
 * Builds the Application that lives for the whole run, in a fixed order: resolve the data folder,
 * create the update service, make the folder, open the vault and the resource store, then fill the
 * router. Only a folder that cannot be resolved or made, or an update service that cannot be
 * created, stops start-up. A vault or store that fails to open leaves its message in the state,
 * and the commands answer with it. Registration comes last, so each command sees the state as it
 * will stay.
 */
#include "app/startup.h"

#include "app/identity.h"
#include "download_manager/download_jobs.h"
#include "platform/data_dir.h"
#include "updates/update_commands.h"
#include "updates/update_config.h"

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
  // The end hook reads state->end_program only when it fires, so a door can set it after start-up;
  // the pointer stays valid because the state lives inside the heap-allocated Application.
  auto updates = updates::UpdateService::create(updates::build_update_config(app->data_dir), [state = &app->state] {
    if (state->end_program) state->end_program();
  });
  if (!updates) return std::unexpected(updates.error());
  app->updates = std::move(*updates);
  if (auto created = platform::ensure_dir(app->data_dir); !created) return std::unexpected(created.error());

  app->state.credentials = environment.vault.credentials;
  // The resource store's environment is copied out before environment.vault is moved into
  // Vault::open, so both stores get the same credential store, random source and clock.
  resource_store::ResourceStoreEnvironment store_environment{environment.vault.credentials, environment.vault.random,
                                                             environment.vault.now, {}};
  auto vault = vault::Vault::open(app->data_dir, std::move(environment.vault));
  if (vault) app->state.vault = std::move(*vault);
  else app->state.vault_failure = vault.error();

  auto store = resource_store::ResourceStore::open(app->data_dir, std::move(store_environment));
  // The sweep needs the vault, so it runs only when both stores opened; a failed sweep turns the
  // store into a recorded failure like a failed open.
  if (store && app->state.vault) {
    // Files that no row names are what a crash between a move and its row write left behind.
    if (auto swept = (*store)->sweep_orphans(*app->state.vault); !swept) store = std::unexpected(swept.error());
  }
  if (store) app->state.resources = std::move(*store);
  else app->state.resource_failure = store.error();

  app->state.jobs_file = app->data_dir / download_manager::kJobsFilename;
  register_commands(app->router, app->state);
  updates::register_update_commands(app->router, *app->updates);
  return app;
}

}  // namespace vorameline::app
