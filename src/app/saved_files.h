#pragma once
// Where a file the page hands over (an export, a backup) is written: the page suggests a name,
// which is its own text and may carry folders or control characters; the member picks a folder,
// or the program was told one.

#include <filesystem>
#include <string>
#include <string_view>

namespace vorameline::app {

// The suggested name reduced to a plain file name: its last path component, without control
// characters nor characters Windows refuses, without leading dots or spaces, at most 200 bytes
// (cut on a character boundary, the extension kept). "fichier" when nothing usable remains.
std::string saved_file_name(std::string_view suggested);

// `folder / name`, or when that exists "stem (2).ext", "stem (3).ext", … : never an existing file.
std::filesystem::path free_destination(const std::filesystem::path& folder, std::string_view name);

}  // namespace vorameline::app
