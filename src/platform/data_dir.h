#pragma once
// Where the application keeps its data: the roaming application data folder (on Linux the XDG
// data home) joined with the bundle identifier, unless the command line names a folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorameline::platform {

// Resolves the data folder: on Linux $XDG_DATA_HOME, else $HOME/.local/share, on Windows the
// known folder RoamingAppData, then `bundle_id` below it. Fails when no absolute folder is found.
std::expected<std::filesystem::path, std::string> default_data_dir(std::string_view bundle_id);

// Creates `dir` with every missing parent (private to the user) and checks it is a folder.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir);

}  // namespace vorameline::platform
