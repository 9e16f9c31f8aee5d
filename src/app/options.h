#pragma once
// The program's command line.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorameline::app {

struct Options {
  bool show_version = false;
  bool automation = false;  // lets a WebDriver session drive the window
  bool ipc_stdio = false;   // no window: commands as JSON lines on standard input and output
  std::optional<std::filesystem::path> data_dir;
  // Files the page hands over are written there without asking (automation); else a save dialog asks.
  std::optional<std::filesystem::path> download_dir;
};

// Parses the arguments after the program name. An unknown option or a missing value is an
// error whose text names it.
std::expected<Options, std::string> parse_options(std::span<const std::string_view> args);

inline constexpr std::string_view kUsage =
    "usage: vorameline [--data-dir DIR] [--download-dir DIR] [--automation | --ipc-stdio] [--version]\n";

}  // namespace vorameline::app
