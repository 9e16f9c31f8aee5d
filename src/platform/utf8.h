#pragma once
// Strict UTF-8: what the stores accept as names and secrets, and the form of every path and
// argument inside the program (the system's own text form is converted at its edge).

#include <filesystem>
#include <string>
#include <string_view>

namespace vorameline::platform {

// Well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF) without NUL bytes.
bool is_utf8_text(std::string_view text);

// A path from UTF-8 text and back, whatever the system's narrow encoding is.
std::filesystem::path path_from_utf8(std::string_view text);
std::string path_to_utf8(const std::filesystem::path& path);

}  // namespace vorameline::platform
