/*
 * Tests the minisign signature checks in updates/minisign.h against files signed by the real
 * minisign tool, and checks the Ed25519 primitive against the public Wycheproof vectors. One
 * shared Material holds two key pairs and a signed file for the whole run; it is built lazily by
 * material(). The parameterised suite runs every signature test in both the prehashed and the
 * legacy (-l) form. Tampering cases edit copies of the file, the signature text or the key, then
 * expect one exact error constant. Small Base64, hex and line helpers rebuild signature files line
 * by line.
 */
#include "updates/minisign.h"

#include <gtest/gtest.h>

#include "platform/testing/public_vectors.h"
#include <nlohmann/json.hpp>
#include <sodium.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "updates/test_support.h"

namespace fs = std::filesystem;
namespace support = vorameline::updates::test_support;
namespace minisign = vorameline::updates::minisign;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

std::string to_base64(const Bytes& bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // sodium_base64_ENCODED_LEN counts the terminating zero that sodium_bin2base64 writes, so
  // dropping the last character leaves only the Base64 text.
  out.pop_back();
  return out;
}

Bytes from_base64(std::string_view text) {
  // Decoded bytes never outnumber Base64 characters, so a buffer the size of the text is always
  // large enough. With no ignore set, any stray character such as a newline makes the decode fail
  // the expectation.
  Bytes out(text.size());
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  out.resize(length);
  return out;
}

// getline strips each '\n', and join_lines puts one back after every line, so a round trip always
// ends in a newline even if the input did not.
std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string join_lines(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

// Rewrites the Base64 line `index` of a signature file through `edit`.
std::string edit_line(const std::string& signature, std::size_t index, const std::function<void(Bytes&)>& edit) {
  auto lines = split_lines(signature);
  Bytes decoded = from_base64(lines.at(index));
  edit(decoded);
  lines[index] = to_base64(decoded);
  return join_lines(lines);
}

// Two key pairs and a file, made once by the minisign tool for the whole suite.
struct Material {
  support::TempDir dir;
  support::MinisignKeys keys, other_keys;
  fs::path file;
  Bytes content = bytes_of("#!/bin/sh\necho installer\n");
  // Both key pairs share one directory under different names, so their files never collide. The
  // installer bytes are written to disk so the tool signs exactly the bytes the tests verify in
  // memory.
  Material() {
    keys = support::make_minisign_keys(dir.path(), "release");
    other_keys = support::make_minisign_keys(dir.path(), "other");
    file = dir.path() / "installer";
    support::write_file(file, std::string(content.begin(), content.end()));
  }
};

Material& material() {
  // A function-local static is built on the first call and kept until exit, so key generation runs
  // once. Tests reuse the same files; only LargeFileIsHashedWhole adds a file to the directory.
  static Material shared;
  return shared;
}

minisign::PublicKey key_of(const support::MinisignKeys& keys) {
  auto key = minisign::parse_public_key(keys.public_key_setting());
  EXPECT_TRUE(key.has_value()) << key.error();
  // On a parse failure the expectation is recorded and a default key is returned, so the calling
  // test still runs to its own checks.
  return key.value_or(minisign::PublicKey{});
}

class ToolSignatures : public ::testing::TestWithParam<bool> {};  // legacy form or not

TEST_P(ToolSignatures, VerifiesWhatTheToolSigned) {
  const bool legacy = GetParam();
  auto& m = material();
  std::string signature = support::minisign_sign(m.keys, m.file, "release 0.17.0", legacy);
  auto parsed = minisign::parse_signature(signature);
  ASSERT_TRUE(parsed.has_value()) << parsed.error();
  // The tool's default form is expected to parse as prehashed, and the -l form as not prehashed.
  EXPECT_EQ(parsed->prehashed, !legacy);
  EXPECT_EQ(parsed->trusted_comment, "release 0.17.0");

  auto key = key_of(m.keys);
  EXPECT_TRUE(minisign::verify(key, signature, m.content).has_value());
  // Release manifests carry the signature file as one Base64 text.
  EXPECT_TRUE(minisign::verify(key, to_base64(bytes_of(signature)), m.content).has_value());
}

// Each case mutates fresh copies of the file, the signature text and the key, and names the exact
// error constant verify must return.
struct Tampering {
  const char* name;
  std::function<void(Bytes& file, std::string& signature, minisign::PublicKey& key)> apply;
  const char* expected;
};

TEST_P(ToolSignatures, RefusesEveryTampering) {
  auto& m = material();
  const std::string good = support::minisign_sign(m.keys, m.file, "release 0.17.0", GetParam());
  // The two key cases differ on purpose. Replacing the whole key also changes its key id and must
  // give kOtherKey. Keeping the release key id but swapping in the other key bytes gets past the
  // id match and must fail as kBadSignature.
  const std::vector<Tampering> cases = {
      {"one flipped byte of the file", [](Bytes& f, std::string&, minisign::PublicKey&) { f[3] ^= 0x01; },
       minisign::kBadSignature},
      {"a byte appended to the file", [](Bytes& f, std::string&, minisign::PublicKey&) { f.push_back('\n'); },
       minisign::kBadSignature},
      {"another key", [&](Bytes&, std::string&, minisign::PublicKey& k) { k = key_of(m.other_keys); },
       minisign::kOtherKey},
      {"another key claiming the key id",
       [&](Bytes&, std::string&, minisign::PublicKey& k) { k.key = key_of(m.other_keys).key; },
       minisign::kBadSignature},
      {"an altered trusted comment",
       [](Bytes&, std::string& s, minisign::PublicKey&) { s.replace(s.find("release 0.17.0"), 14, "release 9.99.0"); },
       minisign::kBadTrustedComment},
      {"an altered global signature",
       [](Bytes&, std::string& s, minisign::PublicKey&) { s = edit_line(s, 3, [](Bytes& b) { b[10] ^= 0x40; }); },
       minisign::kBadTrustedComment},
      {"an altered file signature",
       [](Bytes&, std::string& s, minisign::PublicKey&) { s = edit_line(s, 1, [](Bytes& b) { b[20] ^= 0x40; }); },
       minisign::kBadSignature},
      {"the other algorithm claimed",
       [](Bytes&, std::string& s, minisign::PublicKey&) {
         // This toggles byte 1 to whichever of 'D' and 'd' it does not hold, so the same edit
         // works on both signature forms.
         s = edit_line(s, 1, [](Bytes& b) { b[1] = b[1] == 'D' ? 'd' : 'D'; });
       },
       minisign::kBadSignature},
      {"an unknown algorithm",
       [](Bytes&, std::string& s, minisign::PublicKey&) { s = edit_line(s, 1, [](Bytes& b) { b[0] = 'X'; }); },
       minisign::kUnknownAlgorithm},
  };
  // Every case starts again from the good file, signature and key, so edits never pile up across
  // cases.
  for (const auto& c : cases) {
    Bytes file = m.content;
    std::string signature = good;
    auto key = key_of(m.keys);
    c.apply(file, signature, key);
    auto result = minisign::verify(key, signature, file);
    ASSERT_FALSE(result.has_value()) << c.name;
    EXPECT_EQ(result.error(), c.expected) << c.name;
    // Besides the exact constant, every refusal text must mention "signature".
    EXPECT_NE(result.error().find("signature"), std::string::npos) << c.name;
  }
}

// The parameter names the instances "prehashed" (false) and "legacy" (true) in test output.
INSTANTIATE_TEST_SUITE_P(Forms, ToolSignatures, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "legacy" : "prehashed"; });

TEST(Minisign, LargeFileIsHashedWhole) {
  // Larger than one hashing piece, so every piece must count.
  auto& m = material();
  const fs::path big = m.dir.path() / "big";
  // 3 × 2^20 + 17 = 3,145,745 bytes. A marker letter every 4099 bytes keeps the pieces from being
  // identical. Flipping the last byte later hits the final, partial piece.
  std::string content(3 * (1 << 20) + 17, 'a');
  for (std::size_t i = 0; i < content.size(); i += 4099) content[i] = static_cast<char>('a' + i % 26);
  support::write_file(big, content);
  std::string signature = support::minisign_sign(m.keys, big, "big");
  Bytes bytes(content.begin(), content.end());
  EXPECT_TRUE(minisign::verify(key_of(m.keys), signature, bytes).has_value());
  bytes.back() ^= 1;
  EXPECT_FALSE(minisign::verify(key_of(m.keys), signature, bytes).has_value());
}

TEST(Minisign, PublicKeyFormsAgree) {
  auto& m = material();
  const std::string file = support::read_file(m.keys.public_key_file);
  const std::string key_line = split_lines(file).at(1);
  auto setting = minisign::parse_public_key(m.keys.public_key_setting());
  ASSERT_TRUE(setting.has_value());
  // The whole .pub file, its bare key line, and that line with a newline must all yield the same
  // key and key id as the Base64 setting form.
  for (const std::string& form : {file, key_line, key_line + "\n"}) {
    auto key = minisign::parse_public_key(form);
    ASSERT_TRUE(key.has_value()) << form;
    EXPECT_EQ(key->key, setting->key);
    EXPECT_EQ(key->key_id, setting->key_id);
  }
  // The key id is the one the tool writes in the comment line (as a little-endian number).
  std::uint64_t id = 0;
  // Bytes are folded from index 7 down to 0, so byte 0 is least significant. For example, bytes
  // 0x34, 0x12 followed by zeros give 0x1234, printed "1234".
  for (int i = 7; i >= 0; --i) id = id << 8 | setting->key_id[static_cast<std::size_t>(i)];
  char hex[17];
  // %llX prints uppercase hex without leading zeros. 17 characters hold the 16 digits of a 64-bit
  // value plus the terminating zero.
  std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(id));
  EXPECT_NE(split_lines(file).at(0).find(hex), std::string::npos);
}

TEST(Minisign, MalformedKeysAndSignaturesAreRefused) {
  auto& m = material();
  const std::string key_line = split_lines(support::read_file(m.keys.public_key_file)).at(1);
  Bytes key_bytes = from_base64(key_line);
  Bytes wrong_algorithm = key_bytes;
  wrong_algorithm[1] = 'D';
  // The refused keys are: empty, non-Base64, the algorithm byte at index 1 set to 'D', the key
  // line with its last 4 characters cut, and a file carrying two key lines.
  for (const std::string& text : {std::string(), std::string("not base64 at all"), to_base64(wrong_algorithm),
                                  key_line.substr(0, key_line.size() - 4),
                                  "untrusted comment: key\n" + key_line + "\n" + key_line + "\n"}) {
    auto key = minisign::parse_public_key(text);
    ASSERT_FALSE(key.has_value()) << text;
    EXPECT_NE(key.error().find("signature"), std::string::npos);
  }

  const std::string good = support::minisign_sign(m.keys, m.file, "x");
  auto lines = split_lines(good);
  // The refused signatures are: empty, garbage, only three lines, a trusted comment line without
  // its expected prefix, a signature line missing its first 4 characters, and a fifth extra line.
  for (const std::string& text :
       {std::string(), std::string("garbage"), join_lines({lines[0], lines[1], lines[2]}),
        join_lines({lines[0], lines[1], "comment: x", lines[3]}),
        join_lines({lines[0], lines[1].substr(4), lines[2], lines[3]}),
        join_lines({lines[0], lines[1], lines[2], lines[3], "extra"})}) {
    auto signature = minisign::parse_signature(text);
    ASSERT_FALSE(signature.has_value()) << text;
    EXPECT_NE(signature.error().find("signature"), std::string::npos);
  }
}

fs::path vectors_dir() { return vorameline::testing::wycheproof_dir(); }

Bytes from_hex(const std::string& text) {
  // Two hex digits make one byte, so half the text length is enough room.
  Bytes out(text.size() / 2);
  std::size_t length = 0;
  EXPECT_EQ(sodium_hex2bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, nullptr), 0);
  out.resize(length);
  return out;
}

TEST(Ed25519, WycheproofVectors) {
  const fs::path path = vectors_dir() / "ed25519_test.json";
  std::ifstream in(path);
  ASSERT_TRUE(in) << "public test vectors not found: " << path
                  << " (CI keeps them in ../shared/testdata/wycheproof beside the clone; "
                     "or set VORAMELINE_TESTDATA to the test-data folder)";
  auto document = nlohmann::json::parse(in);
  int valid = 0, invalid = 0;
  for (const auto& group : document.at("testGroups")) {
    Bytes key = from_hex(group.at("publicKey").at("pk").get<std::string>());
    for (const auto& test : group.at("tests")) {
      const std::string result = test.at("result");
      // The test only accepts a strict valid/invalid split; any "acceptable" case stops it, since
      // its expected outcome would be ambiguous.
      ASSERT_NE(result, "acceptable") << "no acceptable cases are expected";
      const bool expected = result == "valid";
      EXPECT_EQ(minisign::ed25519_verify(key, from_hex(test.at("msg")), from_hex(test.at("sig"))), expected)
          << "tcId " << test.at("tcId") << " " << test.at("comment");
      ++(expected ? valid : invalid);
    }
  }
  // The tally must match the file's own count, so a group silently skipped by the loop is caught;
  // both outcomes must also occur at least once.
  EXPECT_EQ(valid + invalid, document.at("numberOfTests").get<int>());
  EXPECT_GT(valid, 0);
  EXPECT_GT(invalid, 0);
}

}  // namespace
