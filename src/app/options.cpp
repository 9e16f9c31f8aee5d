/*
 * Turns the arguments into Options in one pass: each flag sets its field, the two folder options
 * go through folder_option, which may consume the following argument, and the first unrecognised
 * or malformed argument ends parsing with an error text.
 */
#include "app/options.h"

#include "platform/utf8.h"

namespace vorameline::app {
namespace {

// "--name DIR" or "--name=DIR" at `args[i]` (advancing past the value): nothing when `args[i]` is
// another option, the absolute folder, or the error when the value is missing.
std::optional<std::expected<std::filesystem::path, std::string>> folder_option(std::span<const std::string_view> args,
                                                                              std::size_t& i, std::string_view name) {
  std::string_view arg = args[i];
  std::string joined = std::string(name) + "=";
  // Nothing here lets parse_options try its next branch; "--data-dirx" does not match because the
  // joined form needs the '='.
  if (arg != name && !arg.starts_with(joined)) return std::nullopt;
  std::string_view value;
  if (arg == name) {
    // The separate form takes the next argument whatever it is, so "--data-dir --version" makes
    // "--version" the folder.
    if (i + 1 < args.size()) value = args[++i];
  } else {
    value = arg.substr(joined.size());
  }
  // Reached both by a trailing "--data-dir" with nothing after it and by "--data-dir=".
  if (value.empty()) return std::unexpected(std::string(name) + " needs a folder");
  // A relative folder is resolved against the working folder at parse time.
  return std::filesystem::absolute(platform::path_from_utf8(value));
}

}  // namespace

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
    } else if (auto folder = folder_option(args, i, "--data-dir")) {
      if (!*folder) return std::unexpected(folder->error());
      options.data_dir = **folder;
    } else if (auto folder = folder_option(args, i, "--download-dir")) {
      if (!*folder) return std::unexpected(folder->error());
      options.download_dir = **folder;
    } else {
      return std::unexpected("unknown option: " + std::string(arg));
    }
  }
  return options;
}

}  // namespace vorameline::app
