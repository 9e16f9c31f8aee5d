/*
 * Encodes the resource file's fixed header and the layout arithmetic used by the reader and the
 * writer: chunk counts, sealed lengths, offsets and the expected file length. The offset and
 * length functions report 64-bit overflow as nullopt instead of wrapping. It also builds the
 * binding bytes that tie each sealed piece to a label and a copy identity, and it checks opaque
 * file names.
 */
#include "media_crypto/resource_format.h"

#include <algorithm>

namespace vorameline::media_crypto {

namespace {

void put_le(std::uint8_t* out, std::uint64_t value, int bytes) {
  // Byte i gets bits 8i to 8i+7, so the lowest byte comes first.
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint64_t get_le(const std::uint8_t* in, int bytes) {
  std::uint64_t value = 0;
  // Reads from the last byte down, shifting left each time, so in[0] ends up lowest: {4, 3, 2, 1}
  // gives 0x01020304.
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

void append_field(std::vector<std::uint8_t>& out, std::string_view field) {
  std::uint8_t length[8];
  // The 8-byte length prefix keeps field boundaries fixed, so ("ab", "c") and ("a", "bc") encode
  // differently.
  put_le(length, field.size(), 8);
  out.insert(out.end(), length, length + 8);
  out.insert(out.end(), field.begin(), field.end());
}
}  // namespace

std::array<std::uint8_t, kHeaderBytes> encode_header(const Header& header) {
  // Zero-initialized, although every one of the 44 bytes is then written: 8 magic, 4, 8 and 8 size
  // bytes, and 16 nonce bytes.
  std::array<std::uint8_t, kHeaderBytes> bytes{};
  std::copy(kMagic.begin(), kMagic.end(), bytes.begin());
  put_le(bytes.data() + 8, header.chunk_size, 4);
  put_le(bytes.data() + 12, header.plaintext_size, 8);
  put_le(bytes.data() + 20, header.chunk_count, 8);
  std::copy(header.nonce_prefix.begin(), header.nonce_prefix.end(), bytes.begin() + 28);
  return bytes;
}

std::optional<Header> decode_header(std::span<const std::uint8_t, kHeaderBytes> bytes) {
  // Only the magic is checked here; the other fields are returned as stored.
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return std::nullopt;
  Header header;
  header.chunk_size = static_cast<std::uint32_t>(get_le(bytes.data() + 8, 4));
  header.plaintext_size = get_le(bytes.data() + 12, 8);
  header.chunk_count = get_le(bytes.data() + 20, 8);
  std::copy_n(bytes.begin() + 28, 16, header.nonce_prefix.begin());
  return header;
}

std::uint64_t chunk_count(std::uint64_t plaintext_size, std::uint32_t chunk_size) {
  // Rounds up: 17 bytes in 16-byte chunks is 1 + 1 = 2, and 48 bytes is exactly 3. chunk_size must
  // not be 0.
  return plaintext_size / chunk_size + (plaintext_size % chunk_size != 0 ? 1 : 0);
}

std::uint64_t sealed_chunk_length(std::uint64_t plaintext_size, std::uint32_t chunk_size, std::uint64_t index) {
  std::uint64_t remainder = plaintext_size % chunk_size;
  bool last = index + 1 == chunk_count(plaintext_size, chunk_size);
  // Only the last chunk can be short. For 40 bytes in 16-byte chunks, index 2 has remainder 8,
  // giving 24 bytes; an exact multiple gives a full 32-byte last chunk.
  return (last && remainder != 0 ? remainder : chunk_size) + 16;
}

std::optional<std::uint64_t> chunk_offset(std::uint32_t chunk_size, std::uint64_t index) {
  std::uint64_t stride = std::uint64_t{chunk_size} + 16;  // cannot overflow: chunk size is 32 bits
  std::uint64_t offset = 0;
  // Both the product and the added header length are checked. For chunk size 16, index 3 gives 3 ×
  // 32 + 44 = 140.
  if (__builtin_mul_overflow(index, stride, &offset) || __builtin_add_overflow(offset, kHeaderBytes, &offset))
    return std::nullopt;
  return offset;
}

std::optional<std::uint64_t> expected_file_length(std::uint64_t plaintext_size, std::uint32_t chunk_size) {
  std::uint64_t tags = 0, length = 0;
  // 40 bytes in 16-byte chunks: 3 × 16 tags = 48, plus 40, plus 44 gives 132.
  if (__builtin_mul_overflow(chunk_count(plaintext_size, chunk_size), std::uint64_t{16}, &tags) ||
      __builtin_add_overflow(plaintext_size, tags, &length) || __builtin_add_overflow(length, kHeaderBytes, &length))
    return std::nullopt;
  return length;
}

std::vector<std::uint8_t> binding(std::string_view label, const CopyIdentity& identity) {
  std::vector<std::uint8_t> out(kBindingDomain.begin(), kBindingDomain.end());
  // Reserves the domain, five 8-byte length prefixes and the five field texts.
  out.reserve(kBindingDomain.size() + 5 * 8 + label.size() + identity.account_id.size() +
              identity.resource_id.size() + identity.opaque_name.size() + identity.version.size());
  for (std::string_view field :
       {label, std::string_view(identity.account_id), std::string_view(identity.resource_id),
        std::string_view(identity.opaque_name), std::string_view(identity.version)})
    append_field(out, field);
  return out;
}

bool is_opaque_file_name(std::string_view name) {
  // The length check (64 + 5 = 69) runs first, so the 64-digit range read below stays inside the
  // string.
  if (name.size() != kOpaqueHexDigits + kOpaqueSuffix.size() || !name.ends_with(kOpaqueSuffix)) return false;
  return std::all_of(name.begin(), name.begin() + kOpaqueHexDigits,
                     [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}


}  // namespace vorameline::media_crypto
