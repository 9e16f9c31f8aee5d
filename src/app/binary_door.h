#pragma once
// The window's door for commands that carry bytes (an import's appended bytes, a chunk read
// back): a POST to app://localhost/ipc/<command> whose body is
//   JSON length (u32 little-endian) | JSON arguments | raw bytes
// where one argument written {"$bytes": true} stands for the raw bytes. A byte-array answer
// comes back as the raw bytes (application/octet-stream); any other answer as the JSON text
// {"ok": …} or {"err": …}. A MiB then costs a copy instead of a JSON array of integers.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "ipc/router.h"

namespace vorameline::app {

inline constexpr std::string_view kBinaryDoorPrefix = "/ipc/";
inline constexpr std::string_view kInvokeKeyHeader = "X-Vorameline-Key";

// The arguments with the raw bytes in place of the placeholder (as a binary value).
std::expected<Json, std::string> decode_binary_call(std::span<const std::uint8_t> body);

struct BinaryAnswer {
  std::string content_type;
  std::string body;
};
BinaryAnswer encode_binary_answer(const ipc::Answer& answer);

}  // namespace vorameline::app
