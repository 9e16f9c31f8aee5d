/*
 * Maps a URL path to a Content-Type from the extension after its last dot, compared
 * case-insensitively against a fixed table. It falls back to application/octet-stream when the
 * last path component has no dot or the extension is not in the table.
 */
#include "app/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace vorameline::app {

std::string_view mime_type_for_path(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 23> kTypes{{
      {"html", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"mjs", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json"},
      {"map", "application/json"},
      {"txt", "text/plain; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"webp", "image/webp"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},
      {"otf", "font/otf"},
      {"wasm", "application/wasm"},
      {"pdf", "application/pdf"},
      {"mp3", "audio/mpeg"},
      {"mp4", "video/mp4"},
      {"bcmap", "application/octet-stream"},
  }};
  // The dot only counts when it lies after the last slash, so "/v1.2/readme" has no extension; a
  // path ending in a dot yields an empty extension, which matches no entry.
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext(path.substr(dot + 1));
  // Going through unsigned char keeps std::tolower defined for bytes above 127; "/img/LOGO.PNG"
  // becomes "png" and gets image/png.
  std::ranges::transform(ext, ext.begin(), [](unsigned char c) { return std::tolower(c); });
  // A linear scan over the table; the first entry equal to the extension wins.
  for (const auto& [known, type] : kTypes)
    if (known == ext) return type;
  return "application/octet-stream";
}

}  // namespace vorameline::app
