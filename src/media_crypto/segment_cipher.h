#pragma once
// A plaintext cut into fixed-size segments, each sealed alone so that any one can be opened
// without the others. Segment i: nonce = 16-byte prefix + i (u64 LE), associated data =
// context + i (u64 LE). In memory only; the resource file layer builds on the same rule.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace vorameline::media_crypto {

inline constexpr const char* kSegmentSizeZero = "la taille des segments doit être supérieure à zéro";
inline constexpr const char* kKeyNot32Bytes = "la clé doit contenir exactement 32 octets";
inline constexpr const char* kSegmentMissing = "le segment demandé n’existe pas";
inline constexpr const char* kSegmentAltered = "le segment est altéré ou la clé est incorrecte";
// Only when the cipher library itself fails (never for valid arguments).
inline constexpr const char* kSegmentSealFailed = "le chiffrement du segment a échoué";

using Bytes = std::vector<std::uint8_t>;

// The 24-byte nonce and the associated data of segment `index`.
std::array<std::uint8_t, 24> segment_nonce(std::span<const std::uint8_t, 16> nonce_prefix, std::uint64_t index);
Bytes segment_associated_data(std::span<const std::uint8_t> context, std::uint64_t index);

std::expected<std::vector<Bytes>, std::string> seal_segments(std::span<const std::uint8_t> plaintext,
                                                             std::size_t segment_size,
                                                             std::span<const std::uint8_t> context,
                                                             std::span<const std::uint8_t> key,
                                                             std::span<const std::uint8_t, 16> nonce_prefix);

std::expected<Bytes, std::string> open_segment(const std::vector<Bytes>& sealed, std::size_t index,
                                               std::span<const std::uint8_t> context, std::span<const std::uint8_t> key,
                                               std::span<const std::uint8_t, 16> nonce_prefix);

}  // namespace vorameline::media_crypto
