#pragma once
// Windows only: the edge between the program's UTF-8 text and the system's UTF-16, and the
// system's error codes in the errno terms the stores already map.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorameline::platform {

// Strict conversions: an ill-formed sequence on either side gives nullopt, never a replacement.
std::optional<std::wstring> utf8_to_wide(std::string_view text);
std::optional<std::string> wide_to_utf8(std::wstring_view text);

// The errno value a system error code stands for (ERROR_DISK_FULL, 112, is ENOSPC; a missing
// file or folder is ENOENT, an existing one EEXIST, a refused access EACCES); anything else EIO.
int errno_from_windows_error(std::uint32_t code);

}  // namespace vorameline::platform
