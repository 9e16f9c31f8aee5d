/*
 * Tests the binary door's decoding of length-prefixed bodies, its refusal of malformed ones, and
 * its encoding of byte, null and error answers.
 */
#include "app/binary_door.h"

#include <gtest/gtest.h>

#include "ipc/json_text.h"

using namespace vorameline;
using namespace vorameline::app;

namespace {
// Writes only the two low bytes of the length, so the JSON must stay under 65536 bytes.
std::vector<std::uint8_t> envelope(const std::string& json, std::vector<std::uint8_t> raw) {
  std::vector<std::uint8_t> body{static_cast<std::uint8_t>(json.size()), static_cast<std::uint8_t>(json.size() >> 8), 0, 0};
  body.insert(body.end(), json.begin(), json.end());
  body.insert(body.end(), raw.begin(), raw.end());
  return body;
}
}  // namespace

TEST(BinaryDoor, PutsTheRawBytesWhereThePlaceholderStands) {
  auto args = decode_binary_call(envelope(R"({"request":{"uploadId":"u","bytes":{"$bytes":true}}})", {0, 255, 7}));
  ASSERT_TRUE(args.has_value()) << args.error();
  EXPECT_EQ(ipc::encode_json(*args), R"({"request":{"uploadId":"u","bytes":[0,255,7]}})");

  auto plain = decode_binary_call(envelope(R"({"request":{"accountId":"a"}})", {}));
  EXPECT_EQ(ipc::encode_json(*plain), R"({"request":{"accountId":"a"}})");
}

TEST(BinaryDoor, RefusesMalformedEnvelopes) {
  // In order: a body shorter than the 4-byte length, JSON that is an array, raw bytes with no
  // placeholder, and a length of 200 with only 2 bytes after it.
  for (const auto& body : {std::vector<std::uint8_t>{1, 0}, envelope("[1]", {}), envelope(R"({"a":1})", {9}),
                           std::vector<std::uint8_t>{200, 0, 0, 0, '{', '}'}}) {
    EXPECT_FALSE(decode_binary_call(body).has_value());
  }
}

TEST(BinaryDoor, AnswersBytesRawAndTheRestAsJson) {
  auto bytes = encode_binary_answer(ipc::byte_array_value(std::vector<std::uint8_t>{1, 2, 0}));
  EXPECT_EQ(bytes.content_type, "application/octet-stream");
  // The trailing NUL shows that the raw body keeps every byte.
  EXPECT_EQ(bytes.body, std::string("\x01\x02\x00", 3));
  EXPECT_EQ(encode_binary_answer(Json()).body, R"({"ok":null})");
  EXPECT_EQ(encode_binary_answer(std::unexpected(Json("la session d’import n’existe pas"))).body,
            R"({"err":"la session d’import n’existe pas"})");
}
