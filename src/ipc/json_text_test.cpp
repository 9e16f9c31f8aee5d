/*
 * Checks that encode_json writes byte arrays as integer lists, including the empty one, and that
 * objects keep insertion order and escape keys and strings. It also checks that all 256 byte
 * values read back unchanged after parsing.
 */
#include "ipc/json_text.h"

#include <gtest/gtest.h>

using vorameline::Json;
using vorameline::ipc::byte_array_value;
using vorameline::ipc::encode_json;

TEST(JsonText, WritesByteArraysAsIntegerListsAndEverythingElseAsUsual) {
  const std::vector<std::uint8_t> bytes{0, 9, 10, 99, 100, 255};
  EXPECT_EQ(encode_json(byte_array_value(bytes)), "[0,9,10,99,100,255]");
  EXPECT_EQ(encode_json(byte_array_value({})), "[]");

  Json line = Json::object();
  line["id"] = 7;
  line["ok"] = byte_array_value(bytes);
  line["z\"é"] = {{"b", 1.5}, {"a", nullptr}, {"list", {true, "x\n"}}};
  // "b" comes before "a" because insertion order is kept; é is written raw, not escaped.
  EXPECT_EQ(encode_json(line), R"({"id":7,"ok":[0,9,10,99,100,255],"z\"é":{"b":1.5,"a":null,"list":[true,"x\n"]}})");

  std::vector<std::uint8_t> all(256 * 3);
  // 768 bytes, every value three times.
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(Json::parse(encode_json(byte_array_value(all))), Json(all)) << "the text is the same array";
}
