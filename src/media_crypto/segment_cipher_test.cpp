/*
 * Checks segment sealing on a 33-byte text cut in tens. It tests that every segment opens on its
 * own to the right slice, that an empty text gives no segments, and that each single change
 * between sealing and opening is refused with its own message. It also tests that the nonce and
 * associated data carry the index in little-endian order. The fixture holds a fixed key, context
 * and prefix, and sealed() reseals them afresh on each call.
 */
#include "media_crypto/segment_cipher.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vorameline::media_crypto;

namespace {
Bytes text_bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct SegmentCipherTest : ::testing::Test {
  Bytes plaintext = text_bytes("0123456789abcdefghijKLMNOPQRSTxyz");  // 33 bytes
  Bytes context = text_bytes("vorameline test context, forty-five bytes long");
  // The key is 32 bytes of one repeated value. The wrong-key case keeps that length and changes
  // only the value, so the call gets past the size check and fails at authentication.
  Bytes key = Bytes(32, 0x42);
  std::array<std::uint8_t, 16> prefix{};

  SegmentCipherTest() { prefix.fill(0x24); }
  // value() throws if sealing fails, which ends the test.
  std::vector<Bytes> sealed() { return seal_segments(plaintext, 10, context, key, prefix).value(); }
};
}  // namespace

TEST_F(SegmentCipherTest, ThirtyThreeBytesInTensGiveFourSegmentsEachOpeningAlone) {
  auto segments = sealed();
  ASSERT_EQ(segments.size(), 4u);
  EXPECT_EQ(segments[3].size(), 3u + 16u) << "the last segment holds the 3 remaining bytes";
  for (std::size_t i = 0; i < 4; ++i) {
    auto opened = open_segment(segments, i, context, key, prefix);
    ASSERT_TRUE(opened.has_value()) << opened.error();
    // Segment i covers bytes i*10 up to (i+1)*10, clamped to 33, so segment 3 holds bytes 30 to
    // 32.
    Bytes expected(plaintext.begin() + static_cast<long>(i * 10),
                   plaintext.begin() + static_cast<long>(std::min<std::size_t>((i + 1) * 10, 33)));
    EXPECT_EQ(*opened, expected) << "segment " << i;
  }
  EXPECT_EQ(open_segment(segments, 1, context, key, prefix).value(), text_bytes("abcdefghij"));
}

TEST_F(SegmentCipherTest, EmptyPlaintextHasNoSegment) {
  auto segments = seal_segments({}, 10, context, key, prefix);
  ASSERT_TRUE(segments.has_value());
  EXPECT_TRUE(segments->empty());
  // Index 0 on an empty list is past the end, so the refusal is missing, not altered.
  EXPECT_EQ(open_segment(*segments, 0, context, key, prefix).error(), kSegmentMissing);
}

// Each row changes one thing between sealing and opening segment 1 and names the refusal.
TEST_F(SegmentCipherTest, EveryMismatchIsRefusedWithItsMessage) {
  struct Case {
    const char* what;
    std::function<void(std::vector<Bytes>&, Bytes& context, Bytes& key, std::array<std::uint8_t, 16>& prefix,
                       std::size_t& index)>
        change;
    const char* message;
  };
  // The tag case cuts segment 1 from 26 bytes to 15, below one tag. The swap case puts segment 2
  // at index 1, where the nonce and associated data made for index 1 no longer match it, so it
  // fails as altered.
  const Case cases[] = {
      {"wrong key", [](auto&, auto&, Bytes& k, auto&, auto&) { k.assign(32, 0x43); }, kSegmentAltered},
      {"one ciphertext bit", [](auto& s, auto&, auto&, auto&, auto&) { s[1][0] ^= 1; }, kSegmentAltered},
      {"one tag bit", [](auto& s, auto&, auto&, auto&, auto&) { s[1].back() ^= 0x80; }, kSegmentAltered},
      {"tag cut off", [](auto& s, auto&, auto&, auto&, auto&) { s[1].resize(15); }, kSegmentAltered},
      {"other context", [](auto&, Bytes& c, auto&, auto&, auto&) { c.back() ^= 1; }, kSegmentAltered},
      {"other nonce prefix", [](auto&, auto&, auto&, auto& p, auto&) { p[15] ^= 1; }, kSegmentAltered},
      {"segments 1 and 2 swapped", [](auto& s, auto&, auto&, auto&, auto&) { std::swap(s[1], s[2]); }, kSegmentAltered},
      {"index past the end", [](auto&, auto&, auto&, auto&, std::size_t& i) { i = 4; }, kSegmentMissing},
      {"key of 31 bytes", [](auto&, auto&, Bytes& k, auto&, auto&) { k.resize(31); }, kKeyNot32Bytes},
      {"key of 33 bytes", [](auto&, auto&, Bytes& k, auto&, auto&) { k.push_back(0); }, kKeyNot32Bytes},
  };
  // Each case starts from a fresh sealed list and fresh copies, so no change carries over into the
  // next case.
  for (const Case& c : cases) {
    auto segments = sealed();
    Bytes ctx = context, k = key;
    auto p = prefix;
    // Every case opens segment 1 unless it changes the index itself.
    std::size_t index = 1;
    c.change(segments, ctx, k, p, index);
    auto opened = open_segment(segments, index, ctx, k, p);
    ASSERT_FALSE(opened.has_value()) << c.what;
    EXPECT_EQ(opened.error(), c.message) << c.what;
  }
}

TEST_F(SegmentCipherTest, SealingRefusesSizeZeroAndKeysThatAreNot32Bytes) {
  // Size zero is checked first, so the key here can stay valid.
  EXPECT_EQ(seal_segments(plaintext, 0, context, key, prefix).error(), kSegmentSizeZero);
  EXPECT_EQ(seal_segments(plaintext, 10, context, Bytes(31, 1), prefix).error(), kKeyNot32Bytes);
  EXPECT_EQ(seal_segments(plaintext, 10, context, Bytes(33, 1), prefix).error(), kKeyNot32Bytes);
}

// The file format reuses this rule byte for byte: nonce = prefix + index (u64 LE), associated
// data = context + index (u64 LE).
TEST(SegmentLayout, IndexIsAppendedLittleEndianToPrefixAndContext) {
  std::array<std::uint8_t, 16> prefix{};
  prefix.fill(0xEE);
  auto nonce = segment_nonce(prefix, 0x0102030405060708ull);
  // The index's eight bytes follow the prefix, lowest byte first.
  EXPECT_EQ(Bytes(nonce.begin() + 16, nonce.end()), (Bytes{8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(Bytes(nonce.begin(), nonce.begin() + 16), Bytes(16, 0xEE));
  // 258 is 2 + 1*256, so after the two context bytes come 2, 1 and six zeros.
  EXPECT_EQ(segment_associated_data(Bytes{9, 9}, 258), (Bytes{9, 9, 2, 1, 0, 0, 0, 0, 0, 0}));
}
