#pragma once
// Text rules shared by the vault's checks.

#include <cstddef>
#include <string_view>

namespace vorameline::vault {

// True when `text` holds nothing but Unicode white space (or nothing at all).
bool is_blank(std::string_view text);

// Not blank, at most `max_bytes` bytes, no NUL character.
bool is_checked_text(std::string_view text, std::size_t max_bytes);

}  // namespace vorameline::vault
