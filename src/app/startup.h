#pragma once
// The start-up hook: everything the program prepares before a door (the window, the line
// protocol, tests) starts handing commands to the router.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/command_table.h"
#include "app/options.h"
#include "ipc/router.h"
#include "updates/update_service.h"
#include "vault/vault.h"

namespace vorameline::app {

// What lives for the whole run once start-up is done. Not movable: commands hold references
// to `state`.
struct Application {
  std::filesystem::path data_dir;
  ManagedState state;
  std::unique_ptr<updates::UpdateService> updates;  // outlives the router, which refers to it
  ipc::Router router;
};

// How the stores reach the machine; the program passes the real one, tests their own.
struct StartupEnvironment {
  vault::VaultEnvironment vault;  // the resource store uses the same credential store, random and clock
};

// Registers the update service, resolves and creates the data folder, opens the stores and
// fills the command table. Fails only when the update service or the data folder cannot be set
// up: a store that fails to open stays unavailable and its commands answer the recorded message.
std::expected<std::unique_ptr<Application>, std::string> start_application(const Options& options,
                                                                           StartupEnvironment environment);

}  // namespace vorameline::app
