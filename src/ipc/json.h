#pragma once
// JSON as the host exchanges it: objects keep the order in which keys were written, because
// answers have a fixed key order.

#include <nlohmann/json.hpp>

namespace vorameline {
using Json = nlohmann::ordered_json;
}  // namespace vorameline
