#pragma once
// Argument decoding for the command layer. Every command's arguments are decoded before its
// body runs; a missing or mistyped argument is refused with a message that names the command
// and the argument, e.g.
//   invalid args `request` for command `desktop_load_account_data`: missing field `accountId`

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ipc/json.h"

namespace vorameline::ipc::decode {

// Raised inside a decoder only; `decode_argument` turns it into a value before returning.
struct Failure {
  std::string detail;
};

std::string describe(const Json& value);  // "integer `5`", "string \"a\"", "map", …
// A text quoted with backslash escapes, control characters as \u{…}.
std::string quoted(std::string_view text);

const Json& field(const Json& object, std::string_view key);  // the object itself must be a map
std::string text(const Json& value);
std::int64_t integer(const Json& value);
double number(const Json& value);
bool boolean(const Json& value);
const Json& object(const Json& value);  // a map of any keys
// A record of the given type name: a map, or "invalid type: …, expected struct <name>".
const Json& record(const Json& value, std::string_view name);
const Json& sequence(const Json& value);
// Absent or null → nullopt; otherwise a text.
std::optional<std::string> optional_text(const Json& object, std::string_view key);

template <typename T, typename Decode>
std::vector<T> list(const Json& value, Decode&& decode) {
  std::vector<T> out;
  for (const auto& element : sequence(value)) out.push_back(decode(element));
  return out;
}

template <typename T, typename Decode>
std::map<std::string, T> map(const Json& value, Decode&& decode) {
  std::map<std::string, T> out;
  for (const auto& [key, element] : object(value).items()) out.insert_or_assign(key, decode(element));
  return out;
}

// Decodes argument `name` of `command` with `decode`; a failure is the command layer's message.
template <typename T>
std::expected<T, std::string> decode_argument(std::string_view command, const Json& args, std::string_view name,
                                              const std::function<T(const Json&)>& decode) {
  auto prefix = [&] {
    return "invalid args `" + std::string(name) + "` for command `" + std::string(command) + "`: ";
  };
  if (!args.is_object() || !args.contains(name))
    return std::unexpected(prefix() + "command " + std::string(command) + " missing required key " + std::string(name));
  try {
    return decode(args[std::string(name)]);
  } catch (const Failure& failure) {
    return std::unexpected(prefix() + failure.detail);
  }
}

}  // namespace vorameline::ipc::decode
