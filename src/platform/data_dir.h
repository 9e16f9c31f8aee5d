#pragma once
// Where the application keeps its data: the XDG data home (the Linux place of roaming
// application data) joined with the bundle identifier, unless the command line names a folder.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace vorameline::platform {

// Resolves the data folder from the environment: $XDG_DATA_HOME, else $HOME/.local/share,
// then `bundle_id` below it. Fails when neither variable gives an absolute path.
std::expected<std::filesystem::path, std::string> default_data_dir(std::string_view bundle_id);

// Creates `dir` with every missing parent (private to the user) and checks it is a folder.
std::expected<void, std::string> ensure_dir(const std::filesystem::path& dir);

}  // namespace vorameline::platform
