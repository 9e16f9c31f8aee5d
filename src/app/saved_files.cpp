/*
 * Turns a name suggested by the page into a plain file name and picks a destination that does not
 * exist yet. saved_file_name keeps the last path component, drops refused bytes, trims dots and
 * spaces, substitutes a fallback when nothing remains and caps the length; free_destination probes
 * the folder with numbered variants.
 */
#include "app/saved_files.h"

#include <string>

namespace vorameline::app {
namespace {

constexpr std::size_t kMaxNameBytes = 200;
constexpr std::string_view kFallbackName = "fichier";

// Refuses bytes below 0x20, DEL and the characters Windows forbids in names; bytes from 0x80 up
// are kept, so UTF-8 text passes whole.
bool refused(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::string_view("<>:\"|?*").find(static_cast<char>(c)) != std::string_view::npos;
}

// At most `limit` bytes of UTF-8 text, never ending inside a character.
std::string_view utf8_prefix(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

}  // namespace

std::string saved_file_name(std::string_view suggested) {
  // Both separators are honoured on every platform, so "C:\\a\\b.json" reduces to "b.json" on
  // Linux too.
  std::size_t slash = suggested.find_last_of("/\\");
  if (slash != std::string_view::npos) suggested = suggested.substr(slash + 1);
  std::string name;
  for (char c : suggested)
    if (!refused(static_cast<unsigned char>(c))) name += c;
  // Leading dots go so that ".cache" becomes "cache" and ".." becomes empty, then the fallback.
  std::size_t start = name.find_first_not_of(". ");
  name = start == std::string::npos ? std::string() : name.substr(start);
  while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.pop_back();
  if (name.empty()) return std::string(kFallbackName);
  if (name.size() > kMaxNameBytes) {
    std::size_t dot = name.rfind('.');
    // The extension is kept only when a dot exists within the last 16 bytes, dot included; 150 "é"
    // (300 bytes) plus ".vome" cuts the stem at 195, which falls inside a character, so back to
    // 194, giving 199 bytes.
    std::string_view extension = dot != std::string::npos && name.size() - dot <= 16 ? std::string_view(name).substr(dot) : "";
    std::string_view stem = std::string_view(name).substr(0, name.size() - extension.size());
    name = std::string(utf8_prefix(stem, kMaxNameBytes - extension.size())) + std::string(extension);
  }
  return name;
}

std::filesystem::path free_destination(const std::filesystem::path& folder, std::string_view name) {
  std::filesystem::path first = folder / std::filesystem::path(std::u8string(name.begin(), name.end()));
  std::error_code ignored;
  // Errors from exists are ignored, and exists then returns false, so such a name is returned as
  // free.
  if (!std::filesystem::exists(first, ignored)) return first;
  // For "export.vome" the stem is "export" and the extension ".vome".
  std::u8string stem = first.stem().u8string(), extension = first.extension().u8string();
  // Counting starts at 2 and continues until a candidate does not exist.
  for (int n = 2;; ++n) {
    std::string suffix = " (" + std::to_string(n) + ")";
    std::filesystem::path candidate = folder / (stem + std::u8string(suffix.begin(), suffix.end()) + extension);
    if (!std::filesystem::exists(candidate, ignored)) return candidate;
  }
}

}  // namespace vorameline::app
