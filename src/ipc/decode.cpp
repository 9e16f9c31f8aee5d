/*
 * Implements the argument decoders. Each one checks a single JSON shape and either returns the
 * value or throws Failure with a message such as "invalid type: string \"a\", expected i64".
 * describe and quoted build the value part of those messages. field and optional_text read object
 * members through object(), so a value that is not a map fails before any key is looked up.
 */
#include "ipc/decode.h"

namespace vorameline::ipc::decode {

namespace {
// Marked noreturn so decoders such as integer may end on this call without a return statement.
[[noreturn]] void fail_type(const Json& value, std::string_view expected) {
  throw Failure{"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}
}  // namespace

// Scalars show their literal text, while sequences and maps are only named, which keeps messages
// short.
std::string describe(const Json& value) {
  switch (value.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case Json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case Json::value_t::string: return "string " + decode::quoted(value.get_ref<const std::string&>());
    case Json::value_t::array: return "sequence";
    case Json::value_t::object: return "map";
    default: return "value";
  }
}

const Json& field(const Json& value, std::string_view key) {
  const Json& map = object(value);
  auto it = map.find(key);
  if (it == map.end()) throw Failure{"missing field `" + std::string(key) + "`"};
  return *it;
}

std::string text(const Json& value) {
  if (!value.is_string()) fail_type(value, "a string");
  return value.get<std::string>();
}

std::int64_t integer(const Json& value) {
  // nlohmann reports unsigned numbers as integers too, so the signed branch must exclude them.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    auto unsigned_value = value.get<std::uint64_t>();
    // Unsigned values up to INT64_MAX convert exactly. Larger ones get "invalid value", not
    // "invalid type".
    if (unsigned_value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(unsigned_value);
    throw Failure{"invalid value: integer `" + value.dump() + "`, expected i64"};
  }
  // Floats land here even when integral: 5.0 gives "invalid type: floating point `5.0`, expected
  // i64".
  fail_type(value, "i64");
}

double number(const Json& value) {
  // Integers are accepted as well and converted to double.
  if (!value.is_number()) fail_type(value, "f64");
  return value.get<double>();
}

bool boolean(const Json& value) {
  if (!value.is_boolean()) fail_type(value, "a boolean");
  return value.get<bool>();
}

const Json& object(const Json& value) {
  if (!value.is_object()) fail_type(value, "a map");
  return value;
}

// The same check as object(), with the struct name in the failure message.
const Json& record(const Json& value, std::string_view name) {
  if (!value.is_object()) fail_type(value, "struct " + std::string(name));
  return value;
}

std::string quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 15];
          out += "}";
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

const Json& sequence(const Json& value) {
  if (!value.is_array()) fail_type(value, "a sequence");
  return value;
}

std::optional<std::string> optional_text(const Json& value, std::string_view key) {
  const Json& map = object(value);
  auto it = map.find(key);
  // A member present with any type other than string or null fails as a type error in text().
  if (it == map.end() || it->is_null()) return std::nullopt;
  return text(*it);
}

}  // namespace vorameline::ipc::decode
