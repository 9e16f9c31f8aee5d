#pragma once
// How every door writes JSON, so that their bytes are the same. Byte arrays travel inside a
// Json as binary values (no node per byte) and are written as arrays of integers 0–255 by a
// direct encoder: a MiB of bytes takes a few milliseconds instead of tens.

#include <cstdint>
#include <span>
#include <string>

#include "ipc/json.h"

namespace vorameline::ipc {

// A byte array answer; written as [n,n,…].
Json byte_array_value(std::span<const std::uint8_t> bytes);

std::string encode_json(const Json& value);

}  // namespace vorameline::ipc
