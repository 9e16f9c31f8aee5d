/*
 * Parses minisign public keys and signatures and verifies installers with libsodium. Keys and
 * signatures may arrive as the file text or as one Base64 text of it; file_text normalises both,
 * lines splits them, and Base64 lines are decoded strictly. verify checks the key id, then the
 * Ed25519 signature over the file or its BLAKE2b-512 hash, then the global signature over the
 * signature bytes followed by the trusted comment. Every failure is one of the header's fixed
 * texts.
 */
#include "updates/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace vorameline::updates::minisign {

namespace {

// The untrusted prefix is matched without a trailing space, the trusted one with it, so the
// trusted comment text starts after that space.
constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";
// Large installers are hashed piece by piece through one streaming state.
constexpr std::size_t kHashPiece = 1 << 20;

// Picks libsodium's implementations once. It fails only without a random source, which
// verification does not use, so its outcome does not matter here.
void ready() {
  // A function-local static runs sodium_init once, even with concurrent callers.
  static const int initialised = sodium_init();
  (void)initialised;
}

std::string_view trim(std::string_view text) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text must be Base64 (standard alphabet, padded); nothing else is ignored.
std::optional<std::vector<std::uint8_t>> base64(std::string_view text) {
  ready();
  // Big enough for the decoded bytes: 56 characters give room for 42 + 3 = 45 bytes, of which 42
  // are used.
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t length = 0;
  const char* end = nullptr;
  // Empty input, a decoding error or any character left unconsumed after the Base64 makes the
  // whole text invalid.
  if (text.empty() || sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Lines without their line ends; blank lines after the content are dropped.
std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    out.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!out.empty() && trim(out.back()).empty()) out.pop_back();
  return out;
}

// A file given as itself, or as one Base64 text of itself.
std::optional<std::string> file_text(std::string_view text) {
  text = trim(text);
  if (text.starts_with(kUntrusted)) return std::string(text);
  // Text that is not itself a file must decode to one; anything else is refused.
  auto decoded = base64(text);
  if (!decoded) return std::nullopt;
  std::string inner(decoded->begin(), decoded->end());
  if (!inner.starts_with(kUntrusted)) return std::nullopt;
  return inner;
}

std::expected<PublicKey, std::string> key_line(std::string_view line) {
  auto bytes = base64(trim(line));
  // Exactly 42 bytes: "Ed", an 8-byte key id and a 32-byte key.
  if (!bytes || bytes->size() != 2 + 8 + 32 || (*bytes)[0] != 'E' || (*bytes)[1] != 'd')
    return std::unexpected(kInvalidKey);
  PublicKey key;
  std::copy_n(bytes->begin() + 2, 8, key.key_id.begin());
  std::copy_n(bytes->begin() + 10, 32, key.key.begin());
  return key;
}

}  // namespace

std::expected<PublicKey, std::string> parse_public_key(std::string_view text) {
  if (auto file = file_text(text)) {
    auto content = lines(*file);
    // The first line is the untrusted comment and is not checked further; only the second line is
    // the key.
    if (content.size() != 2) return std::unexpected(kInvalidKey);
    return key_line(content[1]);
  }
  // Text that is not a file in either form, including Base64 that decodes to something else, is
  // tried as a bare key line.
  return key_line(text);
}

std::expected<Signature, std::string> parse_signature(std::string_view text) {
  auto file = file_text(text);
  if (!file) return std::unexpected(kMalformedSignature);
  auto content = lines(*file);
  // Exactly four lines: untrusted comment, signature line, trusted comment and global signature.
  if (content.size() != 4 || !content[2].starts_with(kTrusted)) return std::unexpected(kMalformedSignature);
  auto signature_line = base64(trim(content[1]));
  auto global_line = base64(trim(content[3]));
  // The signature line decodes to 74 bytes (2 for the algorithm, 8 key id, 64 signature); the
  // global line to 64.
  if (!signature_line || signature_line->size() != 2 + 8 + 64 || !global_line || global_line->size() != 64)
    return std::unexpected(kMalformedSignature);
  Signature out;
  const std::string_view algorithm(reinterpret_cast<const char*>(signature_line->data()), 2);
  if (algorithm == "ED") out.prehashed = true;
  else if (algorithm == "Ed") out.prehashed = false;
  else return std::unexpected(kUnknownAlgorithm);
  std::copy_n(signature_line->begin() + 2, 8, out.key_id.begin());
  std::copy_n(signature_line->begin() + 10, 64, out.signature.begin());
  out.trusted_comment = std::string(content[2].substr(kTrusted.size()));
  std::copy(global_line->begin(), global_line->end(), out.global_signature.begin());
  return out;
}

bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature) {
  ready();
  if (public_key.size() != crypto_sign_PUBLICKEYBYTES || signature.size() != crypto_sign_BYTES) return false;
  return crypto_sign_verify_detached(signature.data(), message.data(), message.size(), public_key.data()) == 0;
}

std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> file) {
  ready();
  // A key id mismatch is reported before any cryptographic check.
  if (signature.key_id != key.key_id) return std::unexpected(kOtherKey);
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = file;
  if (signature.prehashed) {
    crypto_generichash_state state;
    // Unkeyed BLAKE2b with a 64-byte output; for a 3 MiB file the loop feeds three 1 MiB pieces.
    crypto_generichash_init(&state, nullptr, 0, digest.size());
    for (std::size_t offset = 0; offset < file.size(); offset += kHashPiece) {
      auto piece = file.subspan(offset, std::min(kHashPiece, file.size() - offset));
      crypto_generichash_update(&state, piece.data(), piece.size());
    }
    crypto_generichash_final(&state, digest.data(), digest.size());
    signed_bytes = digest;
  }
  if (!ed25519_verify(key.key, signed_bytes, signature.signature)) return std::unexpected(kBadSignature);

  // The global signature covers the 64 signature bytes followed by the trusted comment without its
  // prefix, so altering the comment fails here even if the file signature holds.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (!ed25519_verify(key.key, global, signature.global_signature)) return std::unexpected(kBadTrustedComment);
  return {};
}

std::expected<void, std::string> verify(const PublicKey& key, std::string_view signature_text,
                                        std::span<const std::uint8_t> file) {
  // Parse failures pass through with their own texts before any verification.
  auto signature = parse_signature(signature_text);
  if (!signature) return std::unexpected(signature.error());
  return verify(key, *signature, file);
}

}  // namespace vorameline::updates::minisign
