#pragma once
// Wall-clock time as the host writes it into its records.

#include <string>

namespace vorameline::platform {

// Whole milliseconds since 1970-01-01T00:00:00Z as a decimal text, no sign or padding.
std::string now_millis_text();

}  // namespace vorameline::platform
