/*
 * Checks that a fixed message gives the same known digest however it is split across two updates.
 * It also checks that an object given no bytes gives the empty-input digest.
 */
#include "media_crypto/sha256.h"

#include <gtest/gtest.h>

#include <string_view>

#include "platform/hex.h"

using vorameline::media_crypto::Sha256;

namespace {
std::span<const std::uint8_t> bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
}  // namespace

TEST(Sha256, KnownDigestsWhateverThePiecesTheBytesComeIn) {
  const std::string_view message = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string expected = "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1";
  // The message is 56 bytes long. Split 0 makes the first update empty, 56 makes the second empty,
  // and 55 leaves a single byte for the second.
  for (std::size_t split : {std::size_t{0}, std::size_t{1}, std::size_t{55}, message.size()}) {
    Sha256 digest;
    ASSERT_TRUE(digest.update(bytes(message.substr(0, split))));
    ASSERT_TRUE(digest.update(bytes(message.substr(split))));
    auto sum = digest.finish();
    ASSERT_TRUE(sum.has_value());
    EXPECT_EQ(vorameline::platform::to_hex(*sum), expected) << split;
  }
  Sha256 empty;
  EXPECT_EQ(vorameline::platform::to_hex(empty.finish().value()),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}
