/*
 * Checks both AEAD engines and the IETF inner step against public JSON test vectors, then against
 * each other. load reads a vector file into Vector records, and run passes each record through the
 * seal and open functions the caller supplies and tallies the outcome. The tests then compare
 * those tallies with fixed counts. Two further tests cover what the vectors do not: messages up to
 * 1 MiB sealed by both engines and opened in place, and input sizes the API must refuse.
 */
#include "media_crypto/aead.h"

#include <gtest/gtest.h>

#include "platform/testing/public_vectors.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "media_crypto/resource_format.h"

namespace fs = std::filesystem;
using namespace vorameline::media_crypto;
using Bytes = std::vector<std::uint8_t>;

namespace vorameline::media_crypto {
// Lets GoogleTest print an engine by name in failure messages; it sits in the enum's own namespace
// so that lookup finds it.
void PrintTo(AeadEngine engine, std::ostream* os) { *os << (engine == AeadEngine::openssl ? "openssl" : "libsodium"); }
}  // namespace vorameline::media_crypto

namespace {

fs::path vectors_dir() { return vorameline::testing::wycheproof_dir(); }

struct Vector {
  int id = 0;
  std::string comment;
  Bytes key, nonce, aad, msg, ct, tag;
  bool valid = false;
};

// Bad hex is reported as a test failure and read as empty bytes, so one broken field does not stop
// the loading.
Bytes hex(const std::string& text) {
  auto bytes = from_hex(text);
  EXPECT_TRUE(bytes.has_value()) << text;
  return bytes.value_or(Bytes{});
}

// Fails the calling test with a clear message when the file is not there.
std::vector<Vector> load(const std::string& file, int expected_count) {
  fs::path path = vectors_dir() / file;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "public test vectors not found: " << path
                  << " (CI keeps them in ../shared/testdata/wycheproof beside the clone; "
                     "or set VORAMELINE_TESTDATA to the test-data folder)";
    return {};
  }
  // nlohmann::json::parse throws on malformed text here, which fails the calling test.
  auto document = nlohmann::json::parse(in);
  std::vector<Vector> vectors;
  for (const auto& group : document.at("testGroups"))
    for (const auto& test : group.at("tests")) {
      // Every result other than "valid" is read as invalid below, so an acceptable case would be
      // counted as one that must be refused.
      EXPECT_NE(test.at("result"), "acceptable") << "no acceptable cases are expected in " << file;
      vectors.push_back({test.at("tcId").get<int>(), test.at("comment").get<std::string>(), hex(test.at("key")),
                         hex(test.at("iv")), hex(test.at("aad")), hex(test.at("msg")), hex(test.at("ct")),
                         hex(test.at("tag")), test.at("result") == "valid"});
    }
  EXPECT_EQ(static_cast<int>(vectors.size()), expected_count) << path;
  // Both the number of records read and the file's own numberOfTests must equal the expected
  // count.
  EXPECT_EQ(document.at("numberOfTests").get<int>(), expected_count) << path;
  return vectors;
}

Bytes concat(const Bytes& a, const Bytes& b) {
  Bytes out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

struct Tally {
  int sealed_as_expected = 0, refused = 0, inexpressible = 0;
};

// Runs every vector whose key and nonce fit the fixed-size API through seal (valid cases must
// give exactly ct||tag) and open (valid cases give msg back; invalid ones must be refused
// with the output left zeroed). Cases with another nonce length cannot even be expressed.
template <std::size_t NonceBytes, typename Seal, typename Open>
Tally run(const std::vector<Vector>& vectors, Seal seal_fn, Open open_fn) {
  Tally tally;
  for (const Vector& v : vectors) {
    SCOPED_TRACE("tcId " + std::to_string(v.id) + " " + v.comment);
    // For example, an 8-byte nonce in the XChaCha file has no 24-byte span to go into; all such
    // cases must be invalid ones.
    if (v.key.size() != kKeyBytes || v.nonce.size() != NonceBytes) {
      EXPECT_FALSE(v.valid) << "a valid case the fixed-size API cannot express";
      ++tally.inexpressible;
      continue;
    }
    std::span<const std::uint8_t, kKeyBytes> key(v.key.data(), kKeyBytes);
    std::span<const std::uint8_t, NonceBytes> nonce(v.nonce.data(), NonceBytes);
    Bytes sealed = concat(v.ct, v.tag);
    // Prefilled with 0xAA, so a refused open has to zero the bytes itself for the check below to
    // pass; a piece shorter than the tag gets an empty output.
    Bytes opened(sealed.size() >= kTagBytes ? sealed.size() - kTagBytes : 0, 0xAA);
    bool ok = open_fn(key, nonce, std::span<const std::uint8_t>(v.aad), std::span<const std::uint8_t>(sealed),
                      std::span<std::uint8_t>(opened));
    if (v.valid) {
      Bytes resealed(v.msg.size() + kTagBytes);
      // Sealing msg again must reproduce ct followed by tag byte for byte, since sealing with a
      // given key and nonce is deterministic.
      EXPECT_TRUE(seal_fn(key, nonce, std::span<const std::uint8_t>(v.aad), std::span<const std::uint8_t>(v.msg),
                          std::span<std::uint8_t>(resealed)));
      EXPECT_EQ(resealed, sealed);
      EXPECT_TRUE(ok);
      EXPECT_EQ(opened, v.msg);
      // Counted only when all three checks hold, so the tally agrees with the expectations above.
      if (resealed == sealed && ok && opened == v.msg) ++tally.sealed_as_expected;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(opened, Bytes(opened.size(), 0)) << "a refused open must not leave output behind";
      if (!ok) ++tally.refused;
    }
  }
  return tally;
}

class XChaChaVectors : public ::testing::TestWithParam<AeadEngine> {};

}  // namespace

TEST_P(XChaChaVectors, EveryPublicCaseSealsOpensOrIsRefused) {
  AeadEngine engine = GetParam();
  auto vectors = load("xchacha20_poly1305_test.json", 315);
  // load has already recorded the failure when the file is missing.
  if (vectors.empty()) return;
  auto tally = run<kNonceBytes>(
      vectors,
      [engine](auto key, auto nonce, auto aad, auto msg, auto out) { return seal(key, nonce, aad, msg, out, engine); },
      [engine](auto key, auto nonce, auto aad, auto sealed, auto out) { return open(key, nonce, aad, sealed, out, engine); });
  // 246 sealed, 60 refused and 9 inexpressible add up to the 315 cases loaded.
  EXPECT_EQ(tally.sealed_as_expected, 246);
  EXPECT_EQ(tally.refused, 60);
  EXPECT_EQ(tally.inexpressible, 9);  // nonces of 0 to 32 bytes other than 24
}

// The name generator gives each instance a readable suffix in test names.
INSTANTIATE_TEST_SUITE_P(Engines, XChaChaVectors, ::testing::Values(AeadEngine::openssl, AeadEngine::libsodium),
                         [](const auto& info) { return info.param == AeadEngine::openssl ? "OpenSsl" : "Libsodium"; });

// The OpenSSL engine's inner step on its own (RFC 8439 ChaCha20-Poly1305, 12-byte nonces).
TEST(IetfChaChaVectors, EveryPublicCaseSealsOpensOrIsRefused) {
  auto vectors = load("chacha20_poly1305_test.json", 325);
  if (vectors.empty()) return;
  auto tally = run<kIetfNonceBytes>(
      vectors, [](auto key, auto nonce, auto aad, auto msg, auto out) { return seal_ietf(key, nonce, aad, msg, out); },
      [](auto key, auto nonce, auto aad, auto sealed, auto out) { return open_ietf(key, nonce, aad, sealed, out); });
  // 256 + 60 + 9 = 325, the count loaded from this file.
  EXPECT_EQ(tally.sealed_as_expected, 256);
  EXPECT_EQ(tally.refused, 60);
  EXPECT_EQ(tally.inexpressible, 9);
}

// The vectors stop at a few hundred bytes; chunks are 1 MiB. Both engines must agree across
// the sizes where block and slice boundaries fall, and open each other's output in place.
TEST(AeadEngines, AgreeOnLongMessagesAndOpenEachOtherInPlace) {
  std::array<std::uint8_t, kKeyBytes> key{};
  std::array<std::uint8_t, kNonceBytes> nonce{};
  for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i * 5 + 1);
  for (std::size_t i = 0; i < nonce.size(); ++i) nonce[i] = static_cast<std::uint8_t>(0xF0 - i);
  Bytes aad = {'c', 't', 'x'};
  // 63, 64 and 65 sit around the 64-byte ChaCha20 block, 4096 + 3 crosses a 4 KiB boundary, and 1
  // << 20 is the 1 MiB chunk size.
  for (std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65},
                           std::size_t{4096 + 3}, std::size_t{1} << 20}) {
    SCOPED_TRACE("size " + std::to_string(size));
    Bytes msg(size);
    for (std::size_t i = 0; i < size; ++i) msg[i] = static_cast<std::uint8_t>(i ^ (i >> 9));
    Bytes by_openssl(size + kTagBytes), by_sodium(size + kTagBytes);
    ASSERT_TRUE(seal(key, nonce, aad, msg, by_openssl, AeadEngine::openssl));
    ASSERT_TRUE(seal(key, nonce, aad, msg, by_sodium, AeadEngine::libsodium));
    // Both engines must give identical bytes, tag included, at every size.
    ASSERT_EQ(by_openssl, by_sodium);

    for (AeadEngine engine : {AeadEngine::openssl, AeadEngine::libsodium}) {
      Bytes buffer = by_sodium;
      // The output span starts where the buffer starts and covers size bytes, so the tag after it
      // lies outside the output.
      std::span<std::uint8_t> in_place(buffer.data(), size);
      ASSERT_TRUE(open(key, nonce, aad, buffer, in_place, engine));
      EXPECT_TRUE(std::equal(msg.begin(), msg.end(), buffer.begin()));
    }
  }
}

TEST(AeadEngines, RefuseTooShortOrWronglySizedInputAndLeaveZeros) {
  std::array<std::uint8_t, kKeyBytes> key{};
  std::array<std::uint8_t, kNonceBytes> nonce{};
  for (AeadEngine engine : {AeadEngine::openssl, AeadEngine::libsodium}) {
    Bytes short_piece(kTagBytes - 1, 0x11), nothing;
    // A 15-byte piece cannot hold a tag, so open refuses it before any decryption.
    EXPECT_FALSE(open(key, nonce, {}, short_piece, nothing, engine));

    Bytes sealed(20 + kTagBytes);
    ASSERT_TRUE(seal(key, nonce, {}, Bytes(20, 7), sealed, engine));
    Bytes too_small(19, 0xAA);
    // One byte short of the 20 the piece holds: refused for its shape, and the whole span is still
    // zeroed.
    EXPECT_FALSE(open(key, nonce, {}, sealed, too_small, engine));
    EXPECT_EQ(too_small, Bytes(19, 0));
    Bytes wrong_out(20 + kTagBytes - 1);
    // Seal needs exactly 20 + 16 = 36 bytes of output, so 35 is refused.
    EXPECT_FALSE(seal(key, nonce, {}, Bytes(20, 7), wrong_out, engine));
  }
}
