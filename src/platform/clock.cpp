#include "platform/clock.h"

#include <time.h>

#include <cstdint>

namespace vorameline::platform {

std::string now_millis_text() {
  timespec now{};
  // CLOCK_REALTIME always exists, so the call cannot fail.
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t millis = static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
  return std::to_string(millis);
}

}  // namespace vorameline::platform
