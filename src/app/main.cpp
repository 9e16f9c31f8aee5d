// The program's entry: options, start-up hook, then one door — the window, or the line
// protocol with --ipc-stdio — until it ends.

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "app/asset_server.h"
#include "app/build_config.h"
#include "app/identity.h"
#include "app/options.h"
#include "app/startup.h"
#include "app/stdio_door.h"
#include "app/system_actions.h"
#include "app/window.h"
#include "platform/credential_store.h"
#ifdef _WIN32
#include "platform/windows_system.h"
#else
#include "app/media_door.h"
#endif

using namespace vorameline::app;

namespace {
int run(int argc, char** argv) {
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

  static vorameline::platform::SystemCredentialStore credentials;
  auto app = start_application(*options, {vorameline::vault::system_vault_environment(credentials)});
  if (!app) {
    std::fprintf(stderr, "%s : %s\n", std::string(kStartFailure).c_str(), app.error().c_str());
    return 1;
  }

  (*app)->state.open_link = open_with_system_handler;

  if (options->ipc_stdio) {
    (*app)->state.restart = [argv] { restart_process(argv); };
    (*app)->state.end_program = [] {
      std::cout.flush();
      std::_Exit(0);
    };
    use_binary_standard_streams();
    return run_stdio_door((*app)->router, std::cin, std::cout);
  }

  bool restart = false;
  (*app)->state.restart = [&restart] {
    restart = true;
    request_window_close();
  };
  (*app)->state.end_program = [] { request_window_close(); };
#ifdef _WIN32
  AssetServer assets(embedded_assets(), {build::kBackendUrl, build::kVideoEmbedOrigin, std::string()});
  int status = run_window({(*app)->data_dir, options->automation, options->download_dir}, assets, (*app)->router);
#else
  // Without its media door the window still runs: kept recordings then play from the network.
  auto media = MediaDoor::open((*app)->state);
  if (media) (*app)->state.media_base_url = (*media)->base_url();
  AssetServer assets(embedded_assets(),
                     {build::kBackendUrl, build::kVideoEmbedOrigin, media ? (*media)->origin() : std::string()});
  int status = run_window({(*app)->data_dir, options->automation, options->download_dir}, assets, (*app)->router);
  if (media) media->reset();  // its connections end while the stores they read are still open
#endif
  if (restart) {
    app->reset();  // the vault's connection is closed before the new instance opens it
    restart_process(argv);
  }
  return status;
}
}  // namespace

#ifdef _WIN32
// The arguments arrive as UTF-16 and go on as UTF-8, the program's own form for text and paths.
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> texts;
  for (int i = 0; i < argc; ++i) {
    auto text = vorameline::platform::wide_to_utf8(wide_argv[i]);
    if (!text) {
      std::fprintf(stderr, "%s : argument illisible\n", std::string(kStartFailure).c_str());
      return 2;
    }
    texts.push_back(std::move(*text));
  }
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  return run(argc, argv.data());
}
#else
int main(int argc, char** argv) { return run(argc, argv); }
#endif
