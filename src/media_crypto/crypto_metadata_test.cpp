/*
 * Checks the exact text the metadata encoder writes, a round trip through the decoder at the
 * largest chunk size, and a table of records the decoder must accept or refuse.
 */
#include "media_crypto/crypto_metadata.h"

#include <gtest/gtest.h>

using namespace vorameline::media_crypto;

TEST(CryptoMetadata, WrittenCompactlyWithMembersInTheirOrder) {
  // dump with indent -1 writes no whitespace, so the expected string is the whole record on one
  // line.
  EXPECT_EQ(encode_crypto_metadata(1048576, "aa", "bb"),
            R"({"format":"vorameline-resource-v1","chunkSize":1048576,"keyWrapNonce":"aa","wrappedKey":"bb"})");
  // 0xffffffff is the largest chunkSize the decoder still accepts.
  auto read = decode_crypto_metadata(encode_crypto_metadata(0xffffffffu, "00ff", "11"));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->format, "vorameline-resource-v1");
  EXPECT_EQ(read->chunk_size, 0xffffffffu);
  EXPECT_EQ(read->key_wrap_nonce, "00ff");
  EXPECT_EQ(read->wrapped_key, "11");
}

TEST(CryptoMetadata, ReadingNeedsAllFourMembersWithTheirTypes) {
  struct Case {
    const char* json;
    bool ok;
  };
  // Each refused case breaks one rule: a missing member, a wrong type, a negative, fractional or
  // 33-bit chunkSize, a top-level array, a missing closing brace, or empty text.
  const Case cases[] = {
      {R"({"wrappedKey":"b","keyWrapNonce":"a","chunkSize":16,"format":"x"})", true},  // order and format are free
      {R"({"format":"vorameline-resource-v1","chunkSize":0,"keyWrapNonce":"","wrappedKey":""})", true},  // 0: the reader's call
      {R"({"chunkSize":16,"keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":16,"wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":16,"keyWrapNonce":"a"})", false},
      {R"({"format":1,"chunkSize":16,"keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":"16","keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":-1,"keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":16.5,"keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":4294967296,"keyWrapNonce":"a","wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":16,"keyWrapNonce":null,"wrappedKey":"b"})", false},
      {R"({"format":"f","chunkSize":16,"keyWrapNonce":"a","wrappedKey":["b"]})", false},
      {R"([{"format":"f","chunkSize":16,"keyWrapNonce":"a","wrappedKey":"b"}])", false},
      {R"({"format":"f","chunkSize":16,"keyWrapNonce":"a","wrappedKey":"b")", false},
      {"", false},
  };
  // Streaming c.json names the failing case in the output.
  for (const Case& c : cases) EXPECT_EQ(decode_crypto_metadata(c.json).has_value(), c.ok) << c.json;
}
