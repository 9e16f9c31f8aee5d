/*
 * Splits a plaintext into segments of segment_size bytes and seals each one alone, with its own
 * nonce and associated data. Both values are made by appending the segment index as eight
 * little-endian bytes, to the caller's 16-byte prefix and to the caller's context. open_segment
 * rebuilds the same two values from the index it is given, so a segment opens only at the position
 * it was sealed for. seal and open from aead.h do the cipher work.
 */
#include "media_crypto/segment_cipher.h"

#include <algorithm>

#include "media_crypto/aead.h"

namespace vorameline::media_crypto {

namespace {
// Writes value as exactly eight bytes, lowest first; out must have room for all eight. For 258 it
// writes 2, 1 and six zeros.
void append_u64_le(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
}  // namespace

std::array<std::uint8_t, 24> segment_nonce(std::span<const std::uint8_t, 16> nonce_prefix, std::uint64_t index) {
  std::array<std::uint8_t, 24> nonce{};
  std::copy(nonce_prefix.begin(), nonce_prefix.end(), nonce.begin());
  append_u64_le(nonce.data() + 16, index);
  return nonce;
}

Bytes segment_associated_data(std::span<const std::uint8_t> context, std::uint64_t index) {
  Bytes aad(context.size() + 8);
  std::copy(context.begin(), context.end(), aad.begin());
  append_u64_le(aad.data() + context.size(), index);
  return aad;
}

std::expected<std::vector<Bytes>, std::string> seal_segments(std::span<const std::uint8_t> plaintext,
                                                             std::size_t segment_size,
                                                             std::span<const std::uint8_t> context,
                                                             std::span<const std::uint8_t> key,
                                                             std::span<const std::uint8_t, 16> nonce_prefix) {
  // Zero is refused before the key is checked, because the loop would never advance. With both
  // arguments wrong, this is the error returned.
  if (segment_size == 0) return std::unexpected(std::string(kSegmentSizeZero));
  if (key.size() != kKeyBytes) return std::unexpected(std::string(kKeyNot32Bytes));
  // A fixed-extent span needs exactly kKeyBytes bytes behind the pointer, which the size check
  // just above guarantees.
  std::span<const std::uint8_t, kKeyBytes> fixed_key(key.data(), kKeyBytes);

  std::vector<Bytes> sealed;
  // One slot per full segment plus one for a short tail: 33 bytes cut in tens reserve 33/10 + 1 =
  // 4.
  sealed.reserve(plaintext.size() / segment_size + 1);
  for (std::size_t start = 0, index = 0; start < plaintext.size(); start += segment_size, ++index) {
    // The last segment takes whatever remains, so it may be shorter: from start 30 of 33 it holds
    // 3 bytes.
    auto segment = plaintext.subspan(start, std::min(segment_size, plaintext.size() - start));
    // Each sealed piece is the segment's length plus kTagBytes, the room seal writes the
    // ciphertext and the tag into.
    Bytes piece(segment.size() + kTagBytes);
    if (!seal(fixed_key, segment_nonce(nonce_prefix, index), segment_associated_data(context, index), segment, piece))
      return std::unexpected(std::string(kSegmentSealFailed));
    sealed.push_back(std::move(piece));
  }
  return sealed;
}

std::expected<Bytes, std::string> open_segment(const std::vector<Bytes>& sealed, std::size_t index,
                                               std::span<const std::uint8_t> context, std::span<const std::uint8_t> key,
                                               std::span<const std::uint8_t, 16> nonce_prefix) {
  if (key.size() != kKeyBytes) return std::unexpected(std::string(kKeyNot32Bytes));
  // An index past the end is reported as missing rather than altered; on an empty list that
  // includes index 0.
  if (index >= sealed.size()) return std::unexpected(std::string(kSegmentMissing));
  const Bytes& piece = sealed[index];
  // A piece shorter than a tag cannot be authentic, and the subtraction below would wrap, so it is
  // reported as altered without calling open.
  if (piece.size() < kTagBytes) return std::unexpected(std::string(kSegmentAltered));
  Bytes plaintext(piece.size() - kTagBytes);
  if (!open(std::span<const std::uint8_t, kKeyBytes>(key.data(), kKeyBytes), segment_nonce(nonce_prefix, index),
            segment_associated_data(context, index), piece, plaintext))
    return std::unexpected(std::string(kSegmentAltered));
  return plaintext;
}

}  // namespace vorameline::media_crypto
