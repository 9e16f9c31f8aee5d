/*
 * Tests the pure format helpers with no files involved: the byte layout of the header and its
 * round trip, chunk and file-length arithmetic including overflow limits, the binding encoding,
 * the opaque file-name rule, and the hex conversions the format uses.
 */
#include "media_crypto/resource_format.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vorameline::media_crypto;
using Bytes = std::vector<std::uint8_t>;

namespace {
constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
}

TEST(ResourceHeader, FieldsAreLittleEndianAtTheirOffsetsAndDecodeBack) {
  // Every byte of every field is distinct, so any swapped byte order or wrong offset shows up in
  // the comparisons below.
  Header header{0x01020304u, 0x1112131415161718ull, 0x2122232425262728ull, {}};
  for (std::size_t i = 0; i < 16; ++i) header.nonce_prefix[i] = static_cast<std::uint8_t>(0xA0 + i);
  auto bytes = encode_header(header);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "VMRSC001");
  EXPECT_EQ(Bytes(bytes.begin() + 8, bytes.begin() + 12), (Bytes{4, 3, 2, 1}));
  EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.begin() + 20), (Bytes{0x18, 0x17, 0x16, 0x15, 0x14, 0x13, 0x12, 0x11}));
  EXPECT_EQ(Bytes(bytes.begin() + 20, bytes.begin() + 28), (Bytes{0x28, 0x27, 0x26, 0x25, 0x24, 0x23, 0x22, 0x21}));
  EXPECT_EQ(bytes[28], 0xA0);
  EXPECT_EQ(bytes[43], 0xAF);

  auto decoded = decode_header(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(decoded->chunk_size, header.chunk_size);
  EXPECT_EQ(decoded->plaintext_size, header.plaintext_size);
  EXPECT_EQ(decoded->chunk_count, header.chunk_count);
  EXPECT_EQ(decoded->nonce_prefix, header.nonce_prefix);

  // Changing the last magic byte is enough for decode to refuse the header.
  bytes[7] = '2';
  EXPECT_FALSE(decode_header(bytes).has_value()) << "another magic is not this format";
}

TEST(ResourceLayout, ChunkCountsLengthsAndOffsets) {
  struct Case {
    std::uint64_t size;
    std::uint32_t chunk;
    std::uint64_t count, last_sealed, file_length;
  };
  const Case cases[] = {
      {0, 16, 0, 0, 44},
      {1, 16, 1, 17, 44 + 1 + 16},
      {48, 16, 3, 32, 44 + 3 * 32},
      {17, 16, 2, 17, 44 + 32 + 17},
      {1 << 20, 1 << 20, 1, (1 << 20) + 16, 44 + (1 << 20) + 16},
      {5, 0xffffffffu, 1, 21, 44 + 5 + 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes in chunks of " + std::to_string(c.chunk));
    EXPECT_EQ(chunk_count(c.size, c.chunk), c.count);
    if (c.count > 0) {
      EXPECT_EQ(sealed_chunk_length(c.size, c.chunk, c.count - 1), c.last_sealed);
    }
    if (c.count > 1) {
      EXPECT_EQ(sealed_chunk_length(c.size, c.chunk, 0), std::uint64_t{c.chunk} + 16);
    }
    EXPECT_EQ(expected_file_length(c.size, c.chunk), c.file_length);
  }
  EXPECT_EQ(chunk_offset(16, 3), 44u + 3 * 32);
}

TEST(ResourceLayout, ArithmeticOverflowIsReportedNotWrapped) {
  // 44 + i × 32 fits only while i × 32 ≤ max − 44.
  const std::uint64_t last_fitting = (kMax - 44) / 32;
  EXPECT_EQ(chunk_offset(16, last_fitting), 44 + last_fitting * 32);
  EXPECT_FALSE(chunk_offset(16, last_fitting + 1).has_value());
  // For chunk size 0xffffffff the stride is 2^32 + 15. Index 2^32 pushes the product past 2^64.
  EXPECT_FALSE(chunk_offset(0xffffffffu, kMax / 0x100000000ull + 1).has_value());
  // 2^60 chunks × 16 tag bytes is 2^64, so the multiplication itself overflows.
  EXPECT_FALSE(expected_file_length(kMax, 16).has_value());
  // The count is 2^34, so the tags take 2^38 bytes. Adding them to a size of 2^64 − 45 overflows.
  EXPECT_FALSE(expected_file_length(kMax - 44, 1u << 30).has_value()) << "the tags push it over";
  // 16 × last_fitting bytes make last_fitting full chunks, so the length is 44 + 32 ×
  // last_fitting, the same limit as the offsets.
  EXPECT_EQ(expected_file_length(16 * last_fitting, 16), 44 + last_fitting * 32);
  EXPECT_FALSE(expected_file_length(16 * (last_fitting + 1), 16).has_value());
}

TEST(ResourceBinding, LabelAndFieldsAreLengthPrefixedAfterTheDomain) {
  CopyIdentity identity{"acc", "r", "f.pres", ""};
  Bytes bytes = binding(kChunkLabel, identity);
  Bytes expected(kBindingDomain.begin(), kBindingDomain.end());
  for (std::string_view field : {kChunkLabel, std::string_view("acc"), std::string_view("r"),
                                 std::string_view("f.pres"), std::string_view("")}) {
    Bytes length(8, 0);
    // Only the low byte of each length is set, since every field here is shorter than 256; the
    // other seven bytes stay zero.
    length[0] = static_cast<std::uint8_t>(field.size());
    expected.insert(expected.end(), length.begin(), length.end());
    expected.insert(expected.end(), field.begin(), field.end());
  }
  EXPECT_EQ(bytes, expected);
  // 22 domain bytes, five 8-byte lengths, then 14 + 3 + 1 + 6 field bytes. The empty version adds
  // only its length prefix.
  EXPECT_EQ(bytes.size(), 22u + 5 * 8 + 14 + 3 + 1 + 6);
}

TEST(ResourceBinding, NoTwoDifferentIdentitiesOrLabelsShareABinding) {
  // Without the lengths, moving a character across a field boundary would go unnoticed.
  const CopyIdentity base{"ab", "c", "n", "1"};
  const CopyIdentity shifted{"a", "bc", "n", "1"};
  EXPECT_NE(binding(kChunkLabel, base), binding(kChunkLabel, shifted));
  EXPECT_NE(binding(kChunkLabel, base), binding(kKeyLabel, base));
  // A change in the version alone is enough for the binding to differ.
  EXPECT_NE(binding(kChunkLabel, base), binding(kChunkLabel, {"ab", "c", "n", "2"}));
}

TEST(OpaqueFileName, OnlySixtyFourLowerCaseHexDigitsAndPres) {
  const std::string hex64(64, 'f');
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef.pres", true},
      {hex64 + ".pres", true},
      {std::string(64, 'F') + ".pres", false},
      {std::string(63, 'a') + ".pres", false},
      {std::string(65, 'a') + ".pres", false},
      {std::string(63, 'a') + "g.pres", false},
      {hex64 + ".PRES", false},
      {hex64 + ".pre", false},
      {"../" + std::string(61, 'a') + ".pres", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_opaque_file_name(c.name), c.ok) << c.name;
}

TEST(Hex, WritesLowerCaseAndReadsEitherCase) {
  Bytes bytes{0x00, 0x9f, 0xa0, 0xff};
  EXPECT_EQ(to_hex(bytes), "009fa0ff");
  EXPECT_EQ(from_hex("009FA0fF"), bytes);
  EXPECT_EQ(from_hex(""), Bytes{});
  // Odd lengths, non-hex characters, a leading space and a "0x" prefix are all refused. An empty
  // string decodes to no bytes.
  for (const char* bad : {"0", "abc", "0g", "zz", " 00", "0x00"}) EXPECT_FALSE(from_hex(bad).has_value()) << bad;
}
