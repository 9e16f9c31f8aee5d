#pragma once
// Hexadecimal text as every store writes it: lower-case digits, most significant nibble first.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorameline::platform {

std::string to_hex(std::span<const std::uint8_t> bytes);
// Reads lower- or upper-case digits; nullopt for an odd length or any other character.
std::optional<std::vector<std::uint8_t>> from_hex(std::string_view text);

}  // namespace vorameline::platform
