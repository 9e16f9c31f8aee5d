/*
 * Fills a buffer from the Windows system-preferred generator, one capped call at a time.
 */
#include "platform/random.h"

#include <windows.h>
#include <bcrypt.h>

namespace vorameline::platform {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  // The system's preferred generator; one call takes at most 4 GiB - 1 bytes.
  std::size_t filled = 0;
  while (filled < out.size()) {
    const std::size_t left = out.size() - filled;
    // Each call is capped at 0x40000000 bytes (1 GiB), so a 3 GiB buffer takes three calls.
    const ULONG chunk = left > 0x40000000u ? 0x40000000u : static_cast<ULONG>(left);
    const NTSTATUS status = BCryptGenRandom(nullptr, out.data() + filled, chunk, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
    // Any failure ends the fill and puts the NTSTATUS in the message.
    if (!BCRYPT_SUCCESS(status))
      return std::unexpected("BCryptGenRandom: status " + std::to_string(static_cast<unsigned long>(status)));
    filled += chunk;
  }
  return {};
}

}  // namespace vorameline::platform
