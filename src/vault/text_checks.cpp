/*
 * Decodes UTF-8 one code point at a time to decide whether a text is blank, and combines that with
 * byte-size and NUL checks for is_checked_text.
 */
#include "vault/text_checks.h"

#include <cstdint>

namespace vorameline::vault {

namespace {
bool is_white_space(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0d) || c == 0x20 || c == 0x85 || c == 0xa0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200a) || c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000;
}
}  // namespace

bool is_blank(std::string_view text) {
  // The texts come from parsed JSON, so they are valid UTF-8.
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : lead < 0xe0 ? 2 : lead < 0xf0 ? 3 : 4;
    // A sequence cut short by the end of the text counts as not blank.
    if (i + length > text.size()) return false;
    // The lead byte gives the sequence length and its payload bits. For E3 80 80 the length is 3,
    // the mask 0x0f gives 3, and two shifts of 6 give 0x3000.
    std::uint32_t c = length == 1 ? lead : lead & (0xff >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    if (!is_white_space(c)) return false;
    i += length;
  }
  return true;
}

bool is_checked_text(std::string_view text, std::size_t max_bytes) {
  return !is_blank(text) && text.size() <= max_bytes && text.find('\0') == std::string_view::npos;
}

}  // namespace vorameline::vault
