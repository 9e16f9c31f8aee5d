#pragma once
// The encrypted resource file, shared by the writer and the reader (see resource_format.md).
//
//   header, 44 bytes, little-endian:
//     magic "VMRSC001" (8) | chunk size u32 | plaintext size u64 | chunk count u64 | nonce prefix (16)
//   then chunk i at 44 + i × (chunk size + 16): the sealed segment i (ciphertext + 16-byte tag);
//   the last chunk is (size mod chunk size) + 16 bytes when that remainder is not 0.
//
// Every sealed piece is bound to its place by the resource binding: domain label, then for
// label, account id, resource id, opaque file name, version: length (u64 LE) and bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/hex.h"

namespace vorameline::media_crypto {

inline constexpr std::string_view kMagic = "VMRSC001";
inline constexpr std::size_t kHeaderBytes = 44;
inline constexpr std::string_view kBindingDomain = "vorameline.resource.v1";  // 22 bytes
inline constexpr std::string_view kKeyLabel = "wrapped-key1";                 // 12 bytes
inline constexpr std::string_view kChunkLabel = "media-chunk.v1";             // 14 bytes
inline constexpr std::string_view kFormatName = "vorameline-resource-v1";
static_assert(kBindingDomain.size() == 22 && kKeyLabel.size() == 12 && kChunkLabel.size() == 14);

struct Header {
  std::uint32_t chunk_size = 0;
  std::uint64_t plaintext_size = 0;
  std::uint64_t chunk_count = 0;
  std::array<std::uint8_t, 16> nonce_prefix{};
};

std::array<std::uint8_t, kHeaderBytes> encode_header(const Header& header);
// nullopt when the magic is wrong.
std::optional<Header> decode_header(std::span<const std::uint8_t, kHeaderBytes> bytes);

// Plaintext size ÷ chunk size rounded up (chunk size > 0).
std::uint64_t chunk_count(std::uint64_t plaintext_size, std::uint32_t chunk_size);
// Sealed length of chunk `index` (index < count).
std::uint64_t sealed_chunk_length(std::uint64_t plaintext_size, std::uint32_t chunk_size, std::uint64_t index);
// 44 + i × (chunk size + 16); nullopt on overflow.
std::optional<std::uint64_t> chunk_offset(std::uint32_t chunk_size, std::uint64_t index);
// 44 + size + 16 × count; nullopt on overflow.
std::optional<std::uint64_t> expected_file_length(std::uint64_t plaintext_size, std::uint32_t chunk_size);

// What a stored copy is bound to.
struct CopyIdentity {
  std::string account_id, resource_id, opaque_name, version;
};
std::vector<std::uint8_t> binding(std::string_view label, const CopyIdentity& identity);

// "<64 lower-case hex>.pres": exactly 69 characters, lower-case hex digits only.
inline constexpr std::string_view kOpaqueSuffix = ".pres";
inline constexpr std::size_t kOpaqueHexDigits = 64;
bool is_opaque_file_name(std::string_view name);

using platform::from_hex;
using platform::to_hex;

}  // namespace vorameline::media_crypto
