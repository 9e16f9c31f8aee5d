#include "platform/random.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace vorameline::platform {

std::expected<void, std::string> fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  // getrandom returns at most 32 MiB - 1 bytes per call and may be cut short by a signal.
  while (filled < out.size()) {
    ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(std::string("getrandom: ") + std::strerror(errno));
    }
    filled += static_cast<std::size_t>(got);
  }
  return {};
}

}  // namespace vorameline::platform
