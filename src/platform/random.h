#pragma once
// The operating system's cryptographic random source: getrandom(2) on Linux, BCryptGenRandom on
// Windows.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace vorameline::platform {

// Fills `out` completely or fails (the caller reports its own kind of failure).
std::expected<void, std::string> fill_random(std::span<std::uint8_t> out);

}  // namespace vorameline::platform
