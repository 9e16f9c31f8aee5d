#pragma once
// The start-up hook: everything the program prepares before the window shows the client layer.
// It runs the same way whatever door (window or tests) then uses the command router.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

#include "app/options.h"
#include "ipc/router.h"

namespace vorameline::app {

// What lives for the whole run once start-up is done.
struct Application {
  std::filesystem::path data_dir;
  ipc::Router router;
};

// Resolves and creates the data folder and fills the command table. Fails only when the data
// folder cannot be resolved or created (the stores themselves never stop the start).
std::expected<std::unique_ptr<Application>, std::string> start_application(const Options& options);

}  // namespace vorameline::app
