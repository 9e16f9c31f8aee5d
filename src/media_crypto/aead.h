#pragma once
// XChaCha20-Poly1305 (24-byte nonce, 16-byte tag): a sealed piece is the ciphertext followed by
// the tag. Two engines compute the same function: libsodium's own construction, and
// libsodium's HChaCha20 feeding OpenSSL's ChaCha20-Poly1305 (faster here). `seal`/`open` use
// the faster one; the other stays for cross-checks and benchmarks.

#include <cstddef>
#include <cstdint>
#include <span>

namespace vorameline::media_crypto {

inline constexpr std::size_t kKeyBytes = 32;
inline constexpr std::size_t kNonceBytes = 24;
inline constexpr std::size_t kTagBytes = 16;

enum class AeadEngine { openssl, libsodium };

// Writes plaintext.size() + 16 bytes to `sealed` (which must be exactly that long).
// `plaintext` and `sealed` may not overlap. False only on an internal failure.
bool seal(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
          std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> plaintext,
          std::span<std::uint8_t> sealed, AeadEngine engine = AeadEngine::openssl);

// Checks the tag before releasing anything: on success writes sealed.size() - 16 bytes to
// `plaintext` (exactly that long); on failure (tag mismatch, sealed shorter than 16 bytes)
// returns false and leaves `plaintext` zeroed. `plaintext` may start at the same address as
// `sealed` (opening in place); any other overlap is not allowed.
bool open(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kNonceBytes> nonce,
          std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> sealed,
          std::span<std::uint8_t> plaintext, AeadEngine engine = AeadEngine::openssl);

// ChaCha20-Poly1305 with a 12-byte nonce: the inner step of the OpenSSL engine, open so that it
// can be checked against vectors of its own. Same conventions as seal/open above.
inline constexpr std::size_t kIetfNonceBytes = 12;
bool seal_ietf(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
               std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> plaintext,
               std::span<std::uint8_t> sealed);
bool open_ietf(std::span<const std::uint8_t, kKeyBytes> key, std::span<const std::uint8_t, kIetfNonceBytes> nonce,
               std::span<const std::uint8_t> associated_data, std::span<const std::uint8_t> sealed,
               std::span<std::uint8_t> plaintext);

}  // namespace vorameline::media_crypto
