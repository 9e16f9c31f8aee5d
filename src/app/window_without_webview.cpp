// The window of a Windows build made without the WebView2 SDK: there is none, and saying so is
// all it does. A build with the SDK puts its own implementation of window.h in place of this file.

#include <cstdio>

#include "app/window.h"

namespace vorameline::app {

int run_window(const WindowSettings&, const AssetServer&, const ipc::Router&) {
  std::fputs(
      "Vorameline : cette version a été construite sans le SDK WebView2 et n’a pas de fenêtre.\n"
      "Seul le protocole en lignes est disponible : vorameline.exe --ipc-stdio\n",
      stderr);
  return 3;
}

void request_window_close() {}

}  // namespace vorameline::app
