/*
 * Unpacks a length-prefixed JSON body followed by raw bytes into one argument object, with the
 * bytes placed where a {"$bytes": true} placeholder stands. It also packs a command's answer
 * either as raw bytes or as a JSON ok/err envelope.
 */
#include "app/binary_door.h"

#include "ipc/json_text.h"

namespace vorameline::app {

namespace {
// Replaces the first {"$bytes": true} found (depth-first) by `bytes`; false when there is none.
bool place_bytes(Json& value, std::span<const std::uint8_t> bytes) {
  if (value.is_object()) {
    // Only an object whose single member is "$bytes": true matches; an object like {"$bytes":
    // true, "x": 1} is searched through instead.
    if (value.size() == 1 && value.contains("$bytes") && value["$bytes"] == true) {
      value = ipc::byte_array_value(bytes);
      return true;
    }
    for (auto& [key, member] : value.items())
      if (place_bytes(member, bytes)) return true;
  } else if (value.is_array()) {
    for (auto& element : value)
      if (place_bytes(element, bytes)) return true;
  }
  return false;
}
}  // namespace

std::expected<Json, std::string> decode_binary_call(std::span<const std::uint8_t> body) {
  if (body.size() < 4) return std::unexpected(std::string("invalid invoke request"));
  const std::uint32_t length = static_cast<std::uint32_t>(body[0]) | static_cast<std::uint32_t>(body[1]) << 8 |
                               static_cast<std::uint32_t>(body[2]) << 16 | static_cast<std::uint32_t>(body[3]) << 24;
  // Comparing with size - 4 cannot overflow, since size is at least 4 here; the bytes 5,0,0,0 give
  // a length of 5.
  if (length > body.size() - 4) return std::unexpected(std::string("invalid invoke request"));
  auto text = body.subspan(4, length);
  Json args = Json::parse(text.begin(), text.end(), nullptr, false);
  if (!args.is_object()) return std::unexpected(std::string("invalid invoke request"));
  auto bytes = body.subspan(4 + length);
  // Trailing bytes without a placeholder are refused; with no bytes and no placeholder, the
  // arguments pass as parsed.
  if (!place_bytes(args, bytes) && !bytes.empty()) return std::unexpected(std::string("invalid invoke request"));
  return args;
}

BinaryAnswer encode_binary_answer(const ipc::Answer& answer) {
  if (answer && answer->is_binary()) {
    const auto& bytes = answer->get_binary();
    return {"application/octet-stream", std::string(bytes.begin(), bytes.end())};
  }
  Json envelope = Json::object();
  if (answer) envelope["ok"] = *answer;
  else envelope["err"] = answer.error();
  return {"application/json", ipc::encode_json(envelope)};
}

}  // namespace vorameline::app
