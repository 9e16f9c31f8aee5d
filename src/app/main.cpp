// The program's entry: options, start-up hook, then one door — the window, or the line
// protocol with --ipc-stdio — until it ends.

#include <gio/gio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_server.h"
#include "app/build_config.h"
#include "app/identity.h"
#include "app/media_door.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/stdio_door.h"
#include "app/window.h"
#include "platform/credential_store.h"

using namespace vorameline::app;

namespace {
// Replaces this process with a new instance of the same executable and the same arguments.
[[noreturn]] void restart_process(char** argv) {
  std::cout.flush();
  std::fflush(nullptr);
  execv("/proc/self/exe", argv);
  std::fprintf(stderr, "%s : redémarrage impossible\n", std::string(kStartFailure).c_str());
  _exit(1);
}
}  // namespace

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

  static vorameline::platform::SecretServiceCredentialStore credentials;
  auto app = start_application(*options, {vorameline::vault::system_vault_environment(credentials)});
  if (!app) {
    std::fprintf(stderr, "%s : %s\n", std::string(kStartFailure).c_str(), app.error().c_str());
    return 1;
  }

  (*app)->state.open_link = [](const std::string& url) {
    return g_app_info_launch_default_for_uri(url.c_str(), nullptr, nullptr) == TRUE;
  };

  if (options->ipc_stdio) {
    (*app)->state.restart = [argv] { restart_process(argv); };
    (*app)->state.end_program = [] {
      std::cout.flush();
      std::_Exit(0);
    };
    return run_stdio_door((*app)->router, std::cin, std::cout);
  }

  bool restart = false;
  (*app)->state.restart = [&restart] {
    restart = true;
    request_window_close();
  };
  (*app)->state.end_program = [] { request_window_close(); };
  // Without its media door the window still runs: kept recordings then play from the network.
  auto media = MediaDoor::open((*app)->state);
  if (media) (*app)->state.media_base_url = (*media)->base_url();
  AssetServer assets(embedded_assets(),
                     {build::kBackendUrl, build::kVideoEmbedOrigin, media ? (*media)->origin() : std::string()});
  int status = run_window({(*app)->data_dir, options->automation, options->download_dir}, assets, (*app)->router);
  if (media) media->reset();  // its connections end while the stores they read are still open
  if (restart) {
    app->reset();  // the vault's connection is closed before the new instance opens it
    restart_process(argv);
  }
  return status;
}
