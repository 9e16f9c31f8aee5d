/*
 * Writes Json as compact text by walking the value. Binary values become integer arrays through a
 * per-byte lookup table. Objects and arrays recurse so that nested binary values get the same
 * treatment. Every other value goes through nlohmann's dump without ASCII escaping, and invalid
 * UTF-8 is replaced instead of thrown.
 */
#include "ipc/json_text.h"

#include <array>
#include <cstring>

namespace vorameline::ipc {

namespace {
// "0," … "255," precomputed: one table lookup and copy per byte.
struct ByteTexts {
  // Each entry is at most four characters ("255,"), and length holds the meaningful count, 2 to 4.
  std::array<std::array<char, 4>, 256> text{};
  std::array<std::uint8_t, 256> length{};
  ByteTexts() {
    for (int n = 0; n < 256; ++n) {
      std::string s = std::to_string(n) + ",";
      length[n] = static_cast<std::uint8_t>(s.size());
      for (std::size_t i = 0; i < s.size(); ++i) text[n][i] = s[i];
    }
  }
};
const ByteTexts kByteTexts;

void encode_bytes(std::string& out, const std::vector<std::uint8_t>& bytes) {
  out.push_back('[');
  if (bytes.empty()) {
    out.push_back(']');
    return;
  }
  std::size_t start = out.size();
  // Sizes for the worst case of four characters per byte. All four are copied each time, and the
  // cursor advances only by the real length, so leftover characters are overwritten by the next
  // entry or trimmed.
  out.resize(start + bytes.size() * 4);
  char* cursor = out.data() + start;
  for (std::uint8_t byte : bytes) {
    std::memcpy(cursor, kByteTexts.text[byte].data(), 4);
    cursor += kByteTexts.length[byte];
  }
  // Trimming leaves a trailing comma that becomes the closing bracket, so [0,9] builds "0,9," and
  // ends as "0,9]".
  out.resize(static_cast<std::size_t>(cursor - out.data()));
  out.back() = ']';
}

void encode_into(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::binary:
      encode_bytes(out, value.get_binary());
      return;
    case Json::value_t::object: {
      out.push_back('{');
      bool first = true;
      for (const auto& [key, member] : value.items()) {
        if (!first) out.push_back(',');
        first = false;
        // Keys go through a Json string's dump so quotes and control characters are escaped like
        // any string value.
        out += Json(key).dump(-1, ' ', false, Json::error_handler_t::replace);
        out.push_back(':');
        encode_into(out, member);
      }
      out.push_back('}');
      return;
    }
    case Json::value_t::array: {
      out.push_back('[');
      bool first = true;
      for (const auto& element : value) {
        if (!first) out.push_back(',');
        first = false;
        encode_into(out, element);
      }
      out.push_back(']');
      return;
    }
    default:
      out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
  }
}
}  // namespace

Json byte_array_value(std::span<const std::uint8_t> bytes) {
  // Copies the bytes, so the value does not depend on the span's storage.
  return Json::binary(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
}

std::string encode_json(const Json& value) {
  std::string out;
  encode_into(out, value);
  return out;
}

}  // namespace vorameline::ipc
