#include "app/options.h"

namespace vorameline::app {

std::expected<Options, std::string> parse_options(std::span<const std::string_view> args) {
  Options options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    if (arg == "--version") {
      options.show_version = true;
    } else if (arg == "--automation") {
      options.automation = true;
    } else if (arg == "--ipc-stdio") {
      options.ipc_stdio = true;
    } else if (arg == "--data-dir" || arg.starts_with("--data-dir=")) {
      std::string_view value;
      if (arg == "--data-dir") {
        if (i + 1 >= args.size()) return std::unexpected(std::string("--data-dir needs a folder"));
        value = args[++i];
      } else {
        value = arg.substr(std::string_view("--data-dir=").size());
      }
      if (value.empty()) return std::unexpected(std::string("--data-dir needs a folder"));
      options.data_dir = std::filesystem::absolute(std::filesystem::path(value));
    } else {
      return std::unexpected("unknown option: " + std::string(arg));
    }
  }
  return options;
}

}  // namespace vorameline::app
