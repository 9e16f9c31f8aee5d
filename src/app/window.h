#pragma once
// The application window: GTK 3 with a WebKitGTK view that loads the client layer from the
// embedded files through the program's own URI scheme, and the page's door to the command router.

#include <filesystem>
#include <optional>
#include <string>

#include "app/asset_server.h"
#include "ipc/router.h"

namespace vorameline::app {

struct WindowSettings {
  std::filesystem::path data_dir;  // the web view's storage lives below it
  bool automation = false;         // allow a WebDriver session to take the view
  // Files the page hands over are saved there without a dialog; unset, a save dialog asks.
  std::optional<std::filesystem::path> download_dir;
};

// Shows the window and runs the event loop until it closes. Returns the process's exit status.
// `assets` and `router` must outlive the call.
int run_window(const WindowSettings& settings, const AssetServer& assets, const ipc::Router& router);

// Ends the window's event loop from within a command (the caller decides what follows).
void request_window_close();

}  // namespace vorameline::app
