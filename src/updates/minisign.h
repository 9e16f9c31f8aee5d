#pragma once
// Verification of minisign signatures, the form in which installers are signed.
//
// Public key: Base64 of "Ed" + 8-byte key id + 32-byte Ed25519 key, usually inside a two-line
// key file ("untrusted comment: …", then the key line). Signature file: an untrusted comment
// line; the Base64 of the algorithm ("ED": Ed25519 over the BLAKE2b-512 of the file, or the
// legacy "Ed": over the file itself) + key id + 64-byte signature; "trusted comment: …"; and
// the Base64 of a global Ed25519 signature over (signature bytes || trusted comment text).
//
// Every failure is a text containing "signature": the client tells a verification failure
// from a transfer failure by that word.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace vorameline::updates::minisign {

struct PublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED"; false for the legacy "Ed"
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;  // the text after "trusted comment: "
  std::array<std::uint8_t, 64> global_signature{};
};

// Accepts the key file as one Base64 text (the build setting), the key file itself, or the
// bare key line.
std::expected<PublicKey, std::string> parse_public_key(std::string_view text);

// Accepts the signature file, or the signature file as one Base64 text (as release manifests
// carry it).
std::expected<Signature, std::string> parse_signature(std::string_view text);

// Checks the key id, the signature of `file` and the global signature of the trusted comment.
std::expected<void, std::string> verify(const PublicKey& key, const Signature& signature,
                                        std::span<const std::uint8_t> file);
std::expected<void, std::string> verify(const PublicKey& key, std::string_view signature_text,
                                        std::span<const std::uint8_t> file);

// Plain Ed25519 (strict: non-canonical encodings and small-order keys are refused).
bool ed25519_verify(std::span<const std::uint8_t> public_key, std::span<const std::uint8_t> message,
                    std::span<const std::uint8_t> signature);

// The failure texts.
inline constexpr const char* kInvalidKey = "la clé de signature des mises à jour est invalide";
inline constexpr const char* kMalformedSignature = "la signature de la mise à jour est illisible";
inline constexpr const char* kUnknownAlgorithm = "l’algorithme de signature de la mise à jour est inconnu";
inline constexpr const char* kOtherKey = "la signature de la mise à jour provient d’une autre clé";
inline constexpr const char* kBadSignature = "la signature de la mise à jour est invalide";
inline constexpr const char* kBadTrustedComment =
    "le commentaire de confiance de la signature de la mise à jour est invalide";

}  // namespace vorameline::updates::minisign
